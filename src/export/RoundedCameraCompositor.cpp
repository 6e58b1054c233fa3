/*
 * Turns one output time and its source pictures into a drawing plan. plan() stores the pictures
 * and the canvas, maps the output time to recording time, steps the zoom, asks CanvasLayout for
 * the geometry and lets planStandard or planVerticalStack fill in the rest. Shadows are kept here
 * and handed out through shared pointers, so a plan drawn later still holds its own shadow after a
 * cache has dropped it. Frames are meant to come in time order, because the zoom carries state
 * from one to the next.
 */
#include "export/RoundedCameraCompositor.h"

#include "editing/CursorSpritePainter.h"
#include "export/ConsoleText.h"
#include "platform/core/Console.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

QRectF qRect(const platform::Rect& r)
{
    return QRectF(r.x, r.y, r.width, r.height);
}

// Halves, rounds and doubles, so the result is even: 1081 gives 540.5, then 541, then 1082. NaN,
// infinities and values below 2 give 2, and the result is capped at 32768.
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

// Splits a position into a whole pixel and a remainder from 0 up to 1. floor rather than a cast
// keeps the remainder from going negative left of or above the origin: -0.25 becomes pixel -1 and
// fraction 0.75.
std::pair<QPoint, QPointF> splitPixel(double x, double y)
{
    const double fx = std::floor(x), fy = std::floor(y);
    return { QPoint(static_cast<int>(fx), static_cast<int>(fy)), QPointF(x - fx, y - fy) };
}

// A part of a picture given in fractions of it, in its pixels.
QRectF pixelsOf(const platform::Rect& part, const SourcePicture& picture)
{
    // A part with x 0.25 and width 0.5 of a 1920 pixel wide picture starts at 480 and is 960 wide.
    const double w = picture.width(), h = picture.height();
    return QRectF(part.x * w, part.y * h, part.width * w, part.height * h);
}

} // namespace

// The zoom is built from the member m_settings, not from the parameter, which has been moved from
// by then. This needs m_settings to be declared before m_zoom, since members are initialized in
// declaration order.
RoundedCameraCompositor::RoundedCameraCompositor(RoundedCameraCompositorSettings settings,
    platform::Size renderSize, OverlayTimeMapping overlayTime)
    : m_settings(std::move(settings))
    , m_renderSize(renderSize)
    , m_outputSize(outputSizeFor(renderSize))
    , m_overlayTime(std::move(overlayTime))
    , m_zoom(m_settings, renderSize)
{
    // Only a look without a background draws on black: an output-size picture otherwise unused.
    if (!m_settings.backgroundSettings) {
        auto black = std::make_shared<QImage>(m_outputSize, QImage::Format_RGB32);
        black->fill(Qt::black);
        m_black = std::move(black);
    }
}

// Declaring the destructor suppresses the implicit moves and the unique_ptr member rules out
// copies, so a compositor stays where it was made. m_zoom relies on that, because it keeps a
// pointer to m_settings.
RoundedCameraCompositor::~RoundedCameraCompositor() = default;

QSize RoundedCameraCompositor::outputSizeFor(platform::Size renderSize)
{
    return QSize(evenPixels(renderSize.width), evenPixels(renderSize.height));
}

// Builds the renderer on the first call and returns the same one afterwards. plan() passes this as
// a callback, so an export whose layout never asks for the cursor does not build it.
const CursorOverlayRenderer& RoundedCameraCompositor::cursorRenderer()
{
    if (!m_cursorRenderer)
        m_cursorRenderer = std::make_unique<CursorOverlayRenderer>(
            m_settings.cursorOverlaySettings, m_settings.cursorPositions, m_settings.clickEvents);
    return *m_cursorRenderer;
}

// Takes the first track id as the screen's and each later one as the camera's, so the caller must
// list the screen first. With no ids the per-track lines are left out and the settings are still
// printed.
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
    // Limits the console output to the start of the export: at 30 frames a second the times 0,
    // 0.033 and 0.067 print, and later frames stay quiet.
    if (time < 0.1)
        printFrameDiagnostics(time, trackIDs, screen, camera);
    CompositorFramePlan plan;
    plan.index = index;
    plan.time = time;
    plan.outputSize = m_outputSize;
    // The pictures must be in the plan before the layout branches below run, because those read
    // the picture sizes from it to turn source fractions into pixels.
    plan.screen = screen;
    plan.camera = camera;
    plan.canvas = m_settings.backgroundSettings
        ? m_background.canvas(*m_settings.backgroundSettings,
            { double(m_outputSize.width()), double(m_outputSize.height()) })
        : m_black;
    // Zoom and cursor data are recorded in the source's time, so they are looked up with this
    // value; the plan itself keeps the output time.
    const double sourceTime = m_overlayTime.sourceTime(time);
    CanvasLayout::Moment moment;
    // Without a screen picture the moment keeps its defaults and the zoom is not stepped for this
    // frame. The camera size stays empty when there is no camera picture, so a missing camera
    // differs from one of size zero.
    if (!screen.isNull()) {
        std::optional<platform::Size> cameraSize;
        if (!camera.isNull())
            cameraSize = platform::Size { double(camera.width()), double(camera.height()) };
        // The zoom is stepped here and nowhere else, once per frame; a second step would advance
        // its state twice.
        moment = CanvasLayout::Moment::at(m_settings, sourceTime,
            platform::Size { double(screen.width()), double(screen.height()) }, cameraSize,
            m_zoom.step(sourceTime),
            [this]() -> const CursorOverlayRenderer& { return cursorRenderer(); });
    }
    const CanvasLayout layout = CanvasLayout::of(m_settings, m_renderSize, moment);
    switch (layout.kind) {
    case CanvasLayout::Kind::canvasOnly:
        plan.layout = CompositorFramePlan::Layout::canvasOnly;
        break;
    case CanvasLayout::Kind::standard:
        plan.layout = CompositorFramePlan::Layout::standard;
        planStandard(plan, layout, time);
        break;
    case CanvasLayout::Kind::verticalStack:
        plan.layout = CompositorFramePlan::Layout::verticalStack;
        planVerticalStack(plan, layout);
        break;
    }
    return plan;
}

// Copies the layout into the plan in output pixels and makes what the layout alone cannot give:
// the screen shadow, the cursor sprites and the camera overlay. Parts missing from the layout stay
// unset in the plan.
void RoundedCameraCompositor::planStandard(
    CompositorFramePlan& plan, const CanvasLayout& layout, double time)
{
    plan.screenRect = qRect(layout.screen);
    plan.screenRadius = layout.screenRadius;
    plan.shadowScale = layout.zoom.scale;
    plan.shadowOffset = QPointF(layout.zoom.tx, layout.zoom.ty);
    // The zoom travels in the plan as scale and offset, apart from the shadow picture. That
    // picture is made again only when its frame or radius differs from the last one. Replacing the
    // pointer leaves earlier plans with the shadow they were given.
    if (const auto& shadow = layout.screenShadow) {
        const ScreenShadowKey key { shadow->frame, shadow->radius };
        if (!m_screenShadow || m_screenShadowKey != key) {
            m_screenShadow = std::make_shared<const CompositorKernels::Shadow>(
                CompositorKernels::screenShadow(qRect(shadow->frame), shadow->radius,
                    shadow->opacity, shadow->blur, shadow->offsetY, m_outputSize));
            m_screenShadowKey = key;
        }
        plan.screenShadow = m_screenShadow;
    }
    if (const auto& cursor = layout.cursor) {
        // The sprites are drawn with the fractional part of the tip already in them and are then
        // placed at a whole pixel, so the cursor can move by less than a pixel. A tip at x 100.25
        // gives pixel 100 and a sprite shifted by 0.25.
        const auto [pixel, fraction] = splitPixel(cursor->tip.x, cursor->tip.y);
        const auto layers
            = CursorSpritePainter::exportLayers(m_sprites, fraction, cursor->outputScale,
                cursor->cursorScale, cursor->motionBlurAmount, cursor->motionBlurAngle);
        plan.cursor = CompositorFramePlan::Cursor { layers.cursor, layers.shadow, pixel };
    }
    // Leaving here also skips cameraShadow and its console lines, so a frame without a camera does
    // not report a skipped shadow.
    if (!layout.camera)
        return;
    const CanvasLayout::Camera& camera = *layout.camera;
    CompositorFramePlan::Camera overlay;
    overlay.frame = qRect(camera.frame);
    overlay.radius = camera.radius;
    overlay.circle = camera.circle;
    overlay.source = pixelsOf(camera.source, plan.camera);
    // The shadow is made first, its lines with it; the camera's own lines follow.
    overlay.shadow = cameraShadow(camera.shadow);
    if (time < 0.1) {
        const platform::Rect& f = camera.frame;
        // The console shows the frame measured from the bottom left, while the layout counts from
        // the top. With a render height of 1080, a frame at y 100 and 200 high is printed at y
        // 780.
        const platform::Rect bottomLeft(
            f.x, m_renderSize.height - f.y - f.height, f.width, f.height);
        platform::consoleLine(
            "📷 Camera shape: " + std::string(rawValue(m_settings.cameraSettings.shape)));
        platform::consoleLine("   cameraFrame: " + ConsoleText::rect(bottomLeft));
        platform::consoleLine("   cornerRadius: " + ConsoleText::computed(camera.radius));
        platform::consoleLine(
            "   cameraShadowOpacity: " + ConsoleText::number(m_settings.cameraShadowOpacity));
        platform::consoleLine(
            "   cameraShadowRadius: " + ConsoleText::number(m_settings.cameraShadowRadius));
    }
    plan.cameraOverlay = overlay;
}

// Looks the shadow up by frame and radius among at most eight kept ones and makes it when it is
// not there. The console lines are printed on a hit as well as on a miss. Returns null when the
// layout has no shadow.
std::shared_ptr<const CompositorKernels::Shadow> RoundedCameraCompositor::cameraShadow(
    const std::optional<CanvasLayout::Shadow>& shadow)
{
    if (!shadow) {
        platform::consoleLine("⚠️ Camera shadow skipped: opacity is 0");
        return nullptr;
    }
    platform::consoleLine(
        "🎨 Creating camera shadow: opacity=" + ConsoleText::number(m_settings.cameraShadowOpacity)
        + ", radius=" + ConsoleText::number(m_settings.cameraShadowRadius));
    const QRectF frame = qRect(shadow->frame);
    auto cached = std::find_if(m_cameraShadows.begin(), m_cameraShadows.end(),
        [&](const CameraShadowEntry& e) { return e.frame == frame && e.radius == shadow->radius; });
    if (cached == m_cameraShadows.end()) {
        // The entry added first goes first; a hit does not move an entry back in the line. The
        // pointer in a plan keeps a dropped shadow alive.
        if (m_cameraShadows.size() >= 8)
            m_cameraShadows.erase(m_cameraShadows.begin());
        m_cameraShadows.push_back({ frame, shadow->radius,
            std::make_shared<const CompositorKernels::Shadow>(CompositorKernels::cameraShadow(frame,
                shadow->radius, shadow->opacity, shadow->blur, shadow->offsetY, shadow->circle)) });
        // push_back may move the entries and the erase above shifts them, so the iterator has to
        // be taken anew.
        cached = std::prev(m_cameraShadows.end());
    }
    platform::consoleLine("   shadowImage extent after creation: "
        + ConsoleText::rect(
            { 0, 0, std::trunc(m_renderSize.width), std::trunc(m_renderSize.height) }));
    return cached->shadow;
}

// Hands over each pane with its target and its source part in picture pixels; both pictures must
// already be in the plan.
void RoundedCameraCompositor::planVerticalStack(
    CompositorFramePlan& plan, const CanvasLayout& layout)
{
    plan.paneRadius = layout.paneRadius;
    plan.cameraPane = { qRect(layout.cameraPane.pane), qRect(layout.cameraPane.target),
        pixelsOf(layout.cameraPane.source, plan.camera) };
    plan.screenPane = { qRect(layout.screenPane.pane), qRect(layout.screenPane.target),
        pixelsOf(layout.screenPane.source, plan.screen) };
    if (const auto& cursor = layout.cursor) {
        const auto [pixel, fraction] = splitPixel(cursor->tip.x, cursor->tip.y);
        // The arrow's wanted size in output pixels, which becomes a factor by division by the
        // design size. An output scale of 1.5 and a cursor scale of 2 give 72. This layout leaves
        // the cursor's shadow layer empty.
        const double f = 24 * cursor->outputScale * cursor->cursorScale;
        const SpriteBuffer& arrow = m_sprites.exportArrow(f / CursorSpriteCache::kExportDesignSize);
        plan.cursor
            = CompositorFramePlan::Cursor { arrow.shifted(fraction.x(), fraction.y()), {}, pixel };
    }
}

} // namespace qv
