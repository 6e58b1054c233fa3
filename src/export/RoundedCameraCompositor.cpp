#include "export/RoundedCameraCompositor.h"

#include "editing/CursorSpritePainter.h"
#include "editing/ZoomCameraOptions.h"
#include "export/ConsoleText.h"
#include "model/CursorOverlayGeometry.h"
#include "platform/core/Console.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

QRectF qRect(const platform::Rect& r)
{
    return QRectF(r.x, r.y, r.width, r.height);
}

int evenPixels(double value)
{
    if (!std::isfinite(value) || value < 2)
        return 2;
    return static_cast<int>(std::min(2 * std::llround(value / 2), 32768LL));
}

std::string trackList(std::span<const std::int32_t> ids)
{
    std::string text = "[";
    for (std::size_t i = 0; i < ids.size(); ++i)
        text += (i ? ", " : "") + std::to_string(ids[i]);
    return text + "]";
}

std::pair<QPoint, QPointF> splitPixel(double x, double y)
{
    const double fx = std::floor(x), fy = std::floor(y);
    return { QPoint(static_cast<int>(fx), static_cast<int>(fy)), QPointF(x - fx, y - fy) };
}

bool usablePoint(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y) && std::abs(x) < 1e8 && std::abs(y) < 1e8;
}

} // namespace

RoundedCameraCompositor::RoundedCameraCompositor(RoundedCameraCompositorSettings settings,
    platform::Size renderSize, OverlayTimeMapping overlayTime)
    : m_settings(std::move(settings))
    , m_renderSize(renderSize)
    , m_outputSize(outputSizeFor(renderSize))
    , m_overlayTime(std::move(overlayTime))
{
    m_sortedKeyframes = m_settings.zoomKeyframes;
    std::stable_sort(m_sortedKeyframes.begin(), m_sortedKeyframes.end(),
        [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.time < b.time; });
    auto black = std::make_shared<QImage>(m_outputSize, QImage::Format_RGB32);
    black->fill(Qt::black);
    m_black = std::move(black);
}

RoundedCameraCompositor::~RoundedCameraCompositor() = default;

QSize RoundedCameraCompositor::outputSizeFor(platform::Size renderSize)
{
    return QSize(evenPixels(renderSize.width), evenPixels(renderSize.height));
}

platform::Rect RoundedCameraCompositor::topLeft(const platform::Rect& r) const
{
    return { r.x, m_renderSize.height - r.y - r.height, r.width, r.height };
}

const CursorOverlayRenderer& RoundedCameraCompositor::cursorRenderer()
{
    if (!m_cursorRenderer)
        m_cursorRenderer = std::make_unique<CursorOverlayRenderer>(
            m_settings.cursorOverlaySettings, m_settings.cursorPositions, m_settings.clickEvents);
    return *m_cursorRenderer;
}

ZoomState RoundedCameraCompositor::screenZoomState(double sourceTime)
{
    if (!m_settings.zoomSegments.empty()) {
        const ZoomCameraFrame frame = m_zoomCamera.evaluate(sourceTime, m_settings.zoomSegments,
            m_settings.cursorPositions, m_renderSize, ZoomCameraOptions::forExport());
        return { frame.scale, frame.center };
    }
    m_zoomCamera.reset();
    if (!m_sortedKeyframes.empty())
        return ExportZoom::segmentedKeyframeState(
            sourceTime, m_sortedKeyframes, m_settings.cursorPositions);
    if (!m_settings.zoomEvents.empty()) {
        // The events are stepped frame by frame; a time that goes back starts them again.
        if (!m_eventZoom || sourceTime < m_lastEventTime)
            m_eventZoom.emplace(m_settings.zoomEvents);
        m_lastEventTime = sourceTime;
        return m_eventZoom->step(sourceTime);
    }
    return {};
}

void RoundedCameraCompositor::printFrameDiagnostics(double t,
    std::span<const std::int32_t> trackIDs, const SourcePicture& screen,
    const SourcePicture& camera) const
{
    char line[96];
    std::snprintf(line, sizeof line, "%.3f", t);
    platform::consoleLine(
        "🎬 Compositor: " + std::to_string(trackIDs.size()) + " tracks at t=" + line + "s");
    platform::consoleLine("   renderSize=" + ConsoleText::size(m_renderSize)
        + ", camNaturalSize=" + ConsoleText::size(m_settings.cameraNaturalSize));
    platform::consoleLine("   trackIDs: " + trackList(trackIDs));
    platform::consoleLine("   cameraSettings: center=("
        + ConsoleText::number(m_settings.cameraSettings.centerNormalized.x) + ", "
        + ConsoleText::number(m_settings.cameraSettings.centerNormalized.y)
        + ") width=" + ConsoleText::number(m_settings.cameraSettings.widthFraction));
    for (std::size_t i = 0; i < trackIDs.size(); ++i) {
        const SourcePicture& picture = i == 0 ? screen : camera;
        if (picture.isNull())
            platform::consoleLine("   ❌ No frame for trackID=" + std::to_string(trackIDs[i])
                + " (index=" + std::to_string(i) + ")");
        else
            platform::consoleLine(
                std::string(i == 0 ? "   ✅ Screen frame: trackID=" : "   ✅ Camera frame: trackID=")
                + std::to_string(trackIDs[i]) + ", size="
                + ConsoleText::size({ double(picture.width()), double(picture.height()) }));
    }
    platform::consoleLine("   🎨 Background settings:");
    platform::consoleLine(
        "      backgroundEnabled: " + ConsoleText::boolean(m_settings.backgroundEnabled));
    platform::consoleLine(
        "      backgroundSettings: " + ConsoleText::background(m_settings.backgroundSettings));
    platform::consoleLine("      videoPadding: " + ConsoleText::number(m_settings.videoPadding));
    platform::consoleLine(
        "      videoCornerRadius: " + ConsoleText::number(m_settings.videoCornerRadius));
    platform::consoleLine("      verticalStack: " + ConsoleText::boolean(m_settings.verticalStack));
    if (m_settings.backgroundSettings)
        platform::consoleLine("   ✅ Creating background image with settings: "
            + std::string(rawValue(m_settings.backgroundSettings->type)));
    else
        platform::consoleLine("   ⚠️ No background settings, using black");
}

CompositorFramePlan RoundedCameraCompositor::plan(std::int64_t index, double time,
    const SourcePicture& screen, const SourcePicture& camera,
    std::span<const std::int32_t> trackIDs)
{
    if (time < 0.1)
        printFrameDiagnostics(time, trackIDs, screen, camera);
    CompositorFramePlan plan;
    plan.index = index;
    plan.time = time;
    plan.outputSize = m_outputSize;
    plan.screen = screen;
    plan.camera = camera;
    plan.canvas = m_settings.backgroundSettings
        ? m_background.canvas(*m_settings.backgroundSettings,
            { double(m_outputSize.width()), double(m_outputSize.height()) })
        : m_black;
    const double sourceTime = m_overlayTime.sourceTime(time);
    if (screen.isNull()) {
        plan.layout = CompositorFramePlan::Layout::canvasOnly;
    } else if (m_settings.verticalStack && !camera.isNull()) {
        plan.layout = CompositorFramePlan::Layout::verticalStack;
        planVerticalStack(plan, sourceTime);
    } else {
        plan.layout = CompositorFramePlan::Layout::standard;
        planStandard(plan, sourceTime);
        if (!camera.isNull())
            plan.cameraOverlay = cameraOverlay(
                time, sourceTime, { double(camera.width()), double(camera.height()) });
    }
    return plan;
}

void RoundedCameraCompositor::planStandard(CompositorFramePlan& plan, double sourceTime)
{
    const platform::Size sourceSize { double(plan.screen.width()), double(plan.screen.height()) };
    const ZoomState zoom = screenZoomState(sourceTime);
    const ScaleTransform Z = CompositorGeometry::zoomTransform(zoom, m_renderSize);
    const double H = m_renderSize.height;
    // The zoom in top-left coordinates: the same scale, the offset turned over.
    plan.shadowScale = Z.scale;
    plan.shadowOffset = QPointF(Z.tx, H * (1 - Z.scale) - Z.ty);

    const auto padded = m_settings.backgroundEnabled
        ? CompositorGeometry::paddedScreen(
            m_renderSize, sourceSize, m_settings.videoPadding, m_settings.videoCornerRadius)
        : std::nullopt;
    if (padded) {
        plan.screenRect = qRect(topLeft(Z.map(padded->frame)));
        plan.screenRadius = padded->cornerRadius * Z.scale;
        const ScreenShadowKey key { topLeft(padded->frame), padded->cornerRadius };
        if (!m_screenShadow || m_screenShadowKey != key) {
            const double k = H / 1080;
            m_screenShadow = std::make_shared<const CompositorKernels::Shadow>(
                CompositorKernels::screenShadow(qRect(key.frame), key.radius,
                    m_settings.screenShadowOpacity, m_settings.screenShadowRadius * k,
                    m_settings.screenShadowOffsetY * k, m_outputSize));
            m_screenShadowKey = key;
        }
        plan.screenShadow = m_screenShadow;
    } else {
        plan.screenRect
            = qRect(topLeft(Z.map(CompositorGeometry::centredScreen(m_renderSize, sourceSize))));
        plan.screenRadius = 0;
    }
    if (m_settings.cursorOverlaySettings.enabled)
        plan.cursor = standardCursor(sourceTime, zoom, sourceSize);
}

std::optional<CompositorFramePlan::Cursor> RoundedCameraCompositor::standardCursor(
    double sourceTime, const ZoomState& zoom, platform::Size sourceSize)
{
    const CursorState state = cursorRenderer().cursorState(sourceTime);
    if (!state.isVisible)
        return std::nullopt;
    const platform::Rect content = CompositorGeometry::cursorContentRect(
        m_renderSize, m_settings.backgroundEnabled, m_settings.videoPadding, sourceSize);
    const platform::Point h = CursorOverlayGeometry::imageHotspotPoint(state.position, content);
    const platform::Point zoomed
        = CursorOverlayGeometry::applyZoom(h, zoom.scale, zoom.center, m_renderSize);
    const double x = zoomed.x, y = m_renderSize.height - zoomed.y;
    if (!usablePoint(x, y))
        return std::nullopt;
    const auto [pixel, fraction] = splitPixel(x, y);
    const auto layers = CursorSpritePainter::exportLayers(m_sprites, fraction,
        m_renderSize.height / 1080, state.scale, state.motionBlurAmount, state.motionBlurAngle());
    return CompositorFramePlan::Cursor { layers.cursor, layers.shadow, pixel };
}

std::optional<CompositorFramePlan::Camera> RoundedCameraCompositor::cameraOverlay(
    double time, double sourceTime, platform::Size cameraSize)
{
    const CameraExportSettings& camera = m_settings.cameraSettings;
    const double s = CompositorGeometry::cameraScaleAtTime(
        sourceTime, m_settings.zoomSegments, camera.shrinkFactor);
    const platform::Rect frame
        = CompositorGeometry::cameraFrame(m_renderSize, camera, m_settings.cameraNaturalSize, s);
    if (!(frame.width > 0) || !(frame.height > 0) || !std::isfinite(frame.x)
        || !std::isfinite(frame.y))
        return std::nullopt;
    const double radius = CompositorGeometry::limitedRadius(
        CompositorGeometry::cameraCornerRadius(frame.width, frame.height, camera.shape),
        frame.width, frame.height);

    CompositorFramePlan::Camera overlay;
    overlay.frame = qRect(topLeft(frame));
    overlay.radius = radius;
    overlay.circle = camera.shape == CameraShape::circle;
    const double iw = std::max(1.0, cameraSize.width), ih = std::max(1.0, cameraSize.height);
    if (camera.shape == CameraShape::squircle || camera.shape == CameraShape::circle) {
        const double k = std::max(frame.width / iw, frame.height / ih);
        const double sw = frame.width / k, sh = frame.height / k;
        overlay.source = QRectF((iw - sw) / 2, (ih - sh) / 2, sw, sh);
    } else {
        overlay.source = QRectF(0, 0, iw, ih);
    }

    // The shadow is made first, its lines with it; the camera's own lines follow.
    overlay.shadow = cameraShadow(overlay.frame, radius, overlay.circle);
    if (time < 0.1) {
        platform::consoleLine("📷 Camera shape: " + std::string(rawValue(camera.shape)));
        platform::consoleLine("   cameraFrame: " + ConsoleText::rect(frame));
        platform::consoleLine("   cornerRadius: " + ConsoleText::computed(radius));
        platform::consoleLine(
            "   cameraShadowOpacity: " + ConsoleText::number(m_settings.cameraShadowOpacity));
        platform::consoleLine(
            "   cameraShadowRadius: " + ConsoleText::number(m_settings.cameraShadowRadius));
    }
    return overlay;
}

std::shared_ptr<const CompositorKernels::Shadow> RoundedCameraCompositor::cameraShadow(
    const QRectF& frame, double radius, bool circle)
{
    const double opacity = m_settings.cameraShadowOpacity;
    if (!(opacity > 0)) {
        platform::consoleLine("⚠️ Camera shadow skipped: opacity is 0");
        return nullptr;
    }
    platform::consoleLine("🎨 Creating camera shadow: opacity=" + ConsoleText::number(opacity)
        + ", radius=" + ConsoleText::number(m_settings.cameraShadowRadius));
    const double k = m_renderSize.height / 1080;
    auto cached = std::find_if(m_cameraShadows.begin(), m_cameraShadows.end(),
        [&](const CameraShadowEntry& e) { return e.frame == frame && e.radius == radius; });
    if (cached == m_cameraShadows.end()) {
        if (m_cameraShadows.size() >= 8)
            m_cameraShadows.erase(m_cameraShadows.begin());
        m_cameraShadows.push_back({ frame, radius,
            std::make_shared<const CompositorKernels::Shadow>(CompositorKernels::cameraShadow(
                frame, radius, opacity, m_settings.cameraShadowRadius * k, 8 * k, circle)) });
        cached = std::prev(m_cameraShadows.end());
    }
    platform::consoleLine("   shadowImage extent after creation: "
        + ConsoleText::rect(
            { 0, 0, std::trunc(m_renderSize.width), std::trunc(m_renderSize.height) }));
    return cached->shadow;
}

void RoundedCameraCompositor::planVerticalStack(CompositorFramePlan& plan, double sourceTime)
{
    const auto panes = CompositorGeometry::verticalStackPanes(m_renderSize);
    plan.paneRadius = panes.cornerRadius;
    const platform::Size cameraSize { double(plan.camera.width()), double(plan.camera.height()) };
    const platform::Rect cameraPane = topLeft(panes.camera);
    plan.cameraPane = { qRect(cameraPane),
        qRect(CompositorGeometry::placement(cameraSize, cameraPane, ImageFillMode::aspectFill)),
        QRectF(plan.camera.rect()) };

    // The screen pane shows the magnified part of the screen: the window the zoom sees, its
    // centre held inside the picture.
    const double w = plan.screen.width(), h = plan.screen.height();
    const ZoomState zoom = screenZoomState(sourceTime);
    platform::Rect window(0, 0, w, h);
    if (zoom.isZoomed() && std::isfinite(zoom.scale)) {
        const double half = 1 / (2 * zoom.scale);
        const double cx = std::clamp(zoom.center.x, half, 1 - half);
        const double cy = std::clamp(zoom.center.y, half, 1 - half);
        window = { (cx - half) * w, (cy - half) * h, w / zoom.scale, h / zoom.scale };
    }
    const platform::Rect screenPane = topLeft(panes.screen);
    const platform::Rect target
        = CompositorGeometry::placement(window.size(), screenPane, ImageFillMode::aspectFill);
    plan.screenPane = { qRect(screenPane), qRect(target), qRect(window) };

    if (!m_settings.cursorOverlaySettings.enabled)
        return;
    const CursorState state = cursorRenderer().cursorState(sourceTime);
    if (!state.isVisible)
        return;
    const double k = target.width / window.width;
    const double mx = target.x + (state.position.x * w - window.x) * k;
    const double my = target.y + (state.position.y * h - window.y) * k;
    const double f = CursorOverlayGeometry::cursorFrameSize(m_renderSize.height, state.scale, 1920);
    if (!usablePoint(mx, my) || mx < screenPane.minX() - f || mx > screenPane.maxX() + f
        || my < screenPane.minY() - f || my > screenPane.maxY() + f)
        return;
    const auto [pixel, fraction] = splitPixel(mx, my);
    const SpriteBuffer& arrow = m_sprites.exportArrow(f / CursorSpriteCache::kExportDesignSize);
    plan.cursor
        = CompositorFramePlan::Cursor { arrow.shifted(fraction.x(), fraction.y()), {}, pixel };
}

} // namespace qv
