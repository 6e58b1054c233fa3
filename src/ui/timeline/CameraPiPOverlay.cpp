#include "ui/timeline/CameraPiPOverlay.h"

#include "export/CompositorGeometry.h"
#include "platform/playback/Player.h"
#include "ui/style/PlayerVideoWidget.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::ui {
namespace {

// The full-size box's width and height.
QSizeF baseSize(QSizeF container, const CameraPiPOverlay::Input& input)
{
    const double bw = std::max(80.0, container.width() * std::clamp(input.widthFraction, 0.1, 0.5));
    const bool square = input.shape == CameraShape::squircle || input.shape == CameraShape::circle;
    return { bw, bw * (square ? 1.0 : 0.5625) };
}

// The box's centre along one axis (extent `length`, box `base`, drawn `drawn`) whose anchored
// picture starts closest to `start`: the near edge of the box stays while the picture shrinks,
// the start edge where the box lies strictly nearer the start, else the end edge.
double centerAlong(double start, double drawn, double base, double length)
{
    const double startAnchored = start + base / 2; // valid while nearer the start
    const double endAnchored = start + drawn - base / 2; // valid from the middle on
    const auto placed = [&](double center) {
        const double low = center - base / 2, high = center + base / 2;
        return low < length - high ? low : high - drawn;
    };
    double best = startAnchored;
    for (const double c : { startAnchored, endAnchored, length / 2,
             std::nextafter(length / 2, -std::numeric_limits<double>::infinity()) }) {
        if (std::abs(placed(c) - start) < std::abs(placed(best) - start))
            best = c;
    }
    return best;
}

} // namespace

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
    const QSizeF base = baseSize(container, input);
    const double bw = base.width(), bh = base.height();
    const double dw = bw * input.overlayScale, dh = bh * input.overlayScale;
    const double px = input.centerNormalized.x * w, py = input.centerNormalized.y * h;
    const double left = px - bw / 2, right = px + bw / 2;
    const double top = py - bh / 2, bottom = py + bh / 2;
    const double x = left < w - right ? left : right - dw;
    const double y = top < h - bottom ? top : bottom - dh;
    return { x, y, dw, dh };
}

double CameraPiPOverlay::cornerRadius(QSizeF picture, CameraShape shape)
{
    return CompositorGeometry::cameraCornerRadius(picture.width(), picture.height(), shape);
}

platform::Point CameraPiPOverlay::centerFor(QRectF picture, QSizeF container, const Input& input)
{
    const QSizeF base = baseSize(container, input);
    const double cx = centerAlong(picture.left(), picture.width(), base.width(), container.width());
    const double cy
        = centerAlong(picture.top(), picture.height(), base.height(), container.height());
    return { std::clamp(cx / container.width(), 0.0, 1.0),
        std::clamp(cy / container.height(), 0.0, 1.0) };
}

QRectF CameraPiPOverlay::currentRect(QSizeF container) const
{
    if (m_drag && m_drag->moved)
        return m_drag->rect;
    return pictureRect(container, m_input);
}

void CameraPiPOverlay::paint(QPainter& painter, QSizeF container)
{
    const QRectF picture = currentRect(container);
    if (picture.isEmpty())
        return;
    const bool circle = m_input.shape == CameraShape::circle;
    const double r = cornerRadius(picture.size(), m_input.shape);
    QPainterPath outline;
    if (circle)
        outline.addEllipse(picture);
    else
        outline.addRoundedRect(picture, r, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow: black at 0.3, blurred by 8, four points down.
    const QImage& shadow = m_shadow.image(picture.size(), r, 8, 0.3, circle);
    painter.drawImage(
        picture.topLeft() + QPointF(-m_shadow.margin(), 4 - m_shadow.margin()), shadow);
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.fillRect(picture, QColor(20, 20, 20));
    PlayerVideoWidget::paintFrame(painter, picture, m_camera->latestFrame(), true);
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool highlighted = isPressed();
    painter.setPen(
        QPen(QColor::fromRgbF(1, 1, 1, highlighted ? 0.9f : 0.5f), highlighted ? 2.5 : 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

bool CameraPiPOverlay::mousePress(QPointF at, QSizeF container)
{
    const QRectF picture = pictureRect(container, m_input);
    if (!picture.contains(at))
        return false;
    m_drag = Drag { at, picture, picture, m_input, false };
    return true;
}

bool CameraPiPOverlay::mouseMove(QPointF at, QSizeF container)
{
    if (!m_drag)
        return false;
    if (!m_drag->moved
        && (at - m_drag->pressAt).manhattanLength() < QApplication::startDragDistance())
        return true;
    m_drag->moved = true;
    // The picture follows the pointer and stays inside the preview (pinned to its left or top
    // edge when larger than it).
    const QRectF start = m_drag->startRect;
    const double hw = start.width() / 2, hh = start.height() / 2;
    const QPointF proposed = start.center() + (at - m_drag->pressAt);
    const double cx = std::max(hw, std::min(container.width() - hw, proposed.x()));
    const double cy = std::max(hh, std::min(container.height() - hh, proposed.y()));
    m_drag->rect = QRectF(cx - hw, cy - hh, start.width(), start.height());
    return true;
}

bool CameraPiPOverlay::mouseRelease(QPointF, QSizeF container)
{
    if (!m_drag)
        return false;
    const Drag drag = *m_drag;
    m_drag.reset();
    if (!drag.moved || container.width() <= 0 || container.height() <= 0)
        return true;
    const platform::Point center = centerFor(drag.rect, container, drag.input);
    m_input.centerNormalized = center;
    emit centerChanged(center);
    return true;
}

} // namespace qv::ui
