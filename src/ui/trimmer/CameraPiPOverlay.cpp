/*
 * Paints the camera player's latest frame over the preview. Each paint() works out the geometry
 * afresh from the stored input and the container's size, so a new input shows at the next paint.
 * The pointer handlers return false, which leaves the events to the preview.
 */
#include "ui/trimmer/CameraPiPOverlay.h"

#include "export/CompositorGeometry.h"
#include "platform/playback/Player.h"
#include "ui/style/PlayerVideoWidget.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qv::ui {

CameraPiPOverlay::CameraPiPOverlay(std::shared_ptr<platform::Player> cameraPlayer, QObject* parent)
    : QObject(parent)
    , m_camera(std::move(cameraPlayer))
{
}

QRectF CameraPiPOverlay::pictureRect(QSizeF container, const Input& input)
{
    const double w = container.width(), h = container.height();
    if (w <= 0 || h <= 0)
        return {};
    // In a container 1000 wide a fraction of 0.22 gives 220; in one 300 wide a fraction of 0.1
    // gives 30, raised to 80.
    const double bw = std::max(80.0, w * std::clamp(input.widthFraction, 0.1, 0.5));
    const bool square = input.shape == CameraShape::squircle || input.shape == CameraShape::circle;
    const double bh = bw * (square ? 1.0 : 0.5625);
    const double dw = bw * input.overlayScale, dh = bh * input.overlayScale;
    const double px = input.centerNormalized.x * w, py = input.centerNormalized.y * h;
    const double left = px - bw / 2, right = px + bw / 2;
    const double top = py - bh / 2, bottom = py + bh / 2;
    // The shrunk picture keeps the edge nearer to the container's side. With w 1000, centre 0.85,
    // bw 200 and scale 0.5, left is 750 and right 950; 750 is not below the 50 left over, so x is
    // 950 - 100 = 850 and the right edge stays put. A tie goes to the right or bottom edge.
    const double x = left < w - right ? left : right - dw;
    const double y = top < h - bottom ? top : bottom - dh;
    return { x, y, dw, dh };
}

double CameraPiPOverlay::cornerRadius(QSizeF picture, CameraShape shape)
{
    return CompositorGeometry::cameraCornerRadius(picture.width(), picture.height(), shape);
}

void CameraPiPOverlay::paint(QPainter& painter, QSizeF container)
{
    const QRectF picture = pictureRect(container, m_input);
    if (picture.isEmpty())
        return;
    const double r = cornerRadius(picture.size(), m_input.shape);
    QPainterPath outline;
    if (m_input.shape == CameraShape::circle)
        outline.addEllipse(picture);
    else
        outline.addRoundedRect(picture, r, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(outline, Qt::IntersectClip);
    // The dark fill shows wherever the frame leaves part of the shape uncovered.
    painter.fillRect(picture, QColor(20, 20, 20));
    PlayerVideoWidget::paintFrame(painter, picture, m_camera->latestFrame(), true);
    painter.restore();
    // The first restore() has dropped the clip, so the outer half of the border's stroke is not
    // cut off.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.6f), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

bool CameraPiPOverlay::mousePress(QPointF, QSizeF)
{
    return false;
}

bool CameraPiPOverlay::mouseMove(QPointF, QSizeF)
{
    return false;
}

bool CameraPiPOverlay::mouseRelease(QPointF, QSizeF)
{
    return false;
}

} // namespace qv::ui
