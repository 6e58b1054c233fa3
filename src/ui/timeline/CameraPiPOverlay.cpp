#include "ui/timeline/CameraPiPOverlay.h"

#include "export/CanvasLayout.h"
#include "export/CompositorGeometry.h"
#include "platform/playback/Player.h"
#include "platform/playback/VideoFrame.h"
#include "ui/trimmer/CanvasPainting.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::ui {
namespace {

CameraExportSettings exportSettings(const CameraPiPOverlay::Input& input)
{
    CameraExportSettings settings;
    settings.centerNormalized = input.centerNormalized;
    settings.widthFraction = input.widthFraction;
    settings.shape = input.shape;
    return settings;
}

// The full-size box's width and height, as the export makes it.
QSizeF baseSize(QSizeF container, const CameraPiPOverlay::Input& input)
{
    const platform::Rect box = CompositorGeometry::cameraFrame(
        { container.width(), container.height() }, exportSettings(input), input.naturalSize, 1);
    return { box.width, box.height };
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
    // The export's frame, its origin at the bottom left.
    const platform::Rect frame = CompositorGeometry::cameraFrame(
        { w, h }, exportSettings(input), input.naturalSize, input.overlayScale);
    return { frame.x, h - frame.y - frame.height, frame.width, frame.height };
}

double CameraPiPOverlay::cornerRadius(QSizeF picture, CameraShape shape)
{
    return CompositorGeometry::limitedRadius(
        CompositorGeometry::cameraCornerRadius(picture.width(), picture.height(), shape),
        picture.width(), picture.height());
}

platform::Point CameraPiPOverlay::centerFor(QRectF picture, QSizeF container, const Input& input)
{
    const QSizeF base = baseSize(container, input);
    const double cx = centerAlong(picture.left(), picture.width(), base.width(), container.width());
    // The export anchors its frame from the bottom edge up.
    const double bottom = container.height() - picture.bottom();
    const double cyUp = centerAlong(bottom, picture.height(), base.height(), container.height());
    return { std::clamp(cx / container.width(), 0.0, 1.0),
        std::clamp((container.height() - cyUp) / container.height(), 0.0, 1.0) };
}

QRectF CameraPiPOverlay::currentRect(QSizeF container) const
{
    if (m_drag && m_drag->moved)
        return m_drag->rect;
    return pictureRect(container, m_input);
}

void CameraPiPOverlay::paint(QPainter& painter, QSizeF container, double pixelsPerPoint)
{
    const QRectF picture = currentRect(container);
    if (picture.isEmpty())
        return;
    const double k = pixelsPerPoint;
    const auto frame = m_camera ? m_camera->latestFrame() : nullptr;
    const platform::Size cameraSize = frame
        ? platform::Size { double(frame->width()), double(frame->height()) }
        : m_input.naturalSize;
    const CanvasLayout::Camera camera = CanvasLayout::cameraIn(
        { picture.x() * k, picture.y() * k, picture.width() * k, picture.height() * k }, cameraSize,
        m_input.shape, m_input.shadowOpacity, m_input.shadowRadius, container.height() * k);
    if (camera.shadow) {
        // Made for the picture's place to a fraction of a pixel; kept while it stays.
        const auto& s = *camera.shadow;
        const QRectF at(s.frame.x, s.frame.y, s.frame.width, s.frame.height);
        if (at != m_shadowFor || s.radius != m_shadowRadius || s.opacity != m_shadowOpacity
            || s.blur != m_shadowBlur) {
            m_shadow = CompositorKernels::cameraShadow(
                at, s.radius, s.opacity, s.blur, s.offsetY, s.circle);
            m_shadowFor = at;
            m_shadowRadius = s.radius;
            m_shadowOpacity = s.opacity;
            m_shadowBlur = s.blur;
        }
        canvasPainting::layShadow(painter, m_shadow, {});
    }
    canvasPainting::drawPicture(
        painter, frame, camera.frame, camera.source, camera.frame, camera.radius, camera.circle);
    if (!isPressed())
        return;
    // Pressed: an outline over the picture says it is held.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    const QRectF drawn(camera.frame.x, camera.frame.y, camera.frame.width, camera.frame.height);
    if (camera.circle)
        outline.addEllipse(drawn);
    else
        outline.addRoundedRect(drawn, camera.radius, camera.radius);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 2.5 * k));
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
