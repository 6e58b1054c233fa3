/*
 * Turns the editor's current time into a drawn cursor. paint() gets a renderer from the renderer
 * cache, asks it for the state, derives size, centre and blur from the container, and hands these
 * to the sprite painter together with the sprite cache. The three static helpers hold the geometry
 * and use no member state.
 */
#include "editing/CursorOverlayView.h"

#include "editing/CursorSpritePainter.h"
#include "model/CursorOverlayGeometry.h"
#include "services/PerformanceProfiler.h"

#include <QPainter>

namespace qv {

namespace {
const std::string& stateMetric()
{
    static const std::string name = "cursorState.compute";
    return name;
}
} // namespace

CursorOverlayView::CursorOverlayView()
    : CursorOverlayView(PerformanceProfiler::shared(), &std::chrono::steady_clock::now)
{
}

CursorOverlayView::CursorOverlayView(
    PerformanceProfiler& profiler, CursorRendererCache::Clock clock)
    : m_profiler(profiler)
    , m_rendererCache(profiler, std::move(clock))
{
}

void CursorOverlayView::paint(QPainter& painter, platform::Size containerSize, const Input& input)
{
    // The renderer reference is used at once inside the measured call, so the timing also covers a
    // rebuild of the renderer and the first smoothing.
    const CursorState state = m_profiler.measure(stateMetric(),
        [&] { return m_rendererCache.renderer(input.data).cursorState(input.currentTime); });
    if (!state.isVisible || !input.data.settings.enabled)
        return;
    const double size = cursorSize(containerSize, state.scale);
    const platform::Point centre
        = cursorPosition(state, containerSize, size, input.sourceVideoSize, input.fitMode);
    // The painter takes the tip, so half the square is taken off the centre again.
    CursorSpritePainter::drawPreviewCursor(painter, m_spriteCache,
        QPointF(centre.x - size / 2, centre.y - size / 2), size, blurStrength(state, containerSize),
        state.motionBlurAngle());
}

void CursorOverlayView::clearCache()
{
    m_rendererCache.clearCache();
    // Assigning a fresh cache also resets its use clock and its rasterisation count.
    m_spriteCache = CursorSpriteCache();
}

double CursorOverlayView::cursorSize(platform::Size containerSize, double scale)
{
    return CursorOverlayGeometry::cursorFrameSize(containerSize.height, scale);
}

platform::Point CursorOverlayView::cursorPosition(const CursorState& state,
    platform::Size containerSize, double cursorSize, std::optional<platform::Size> sourceVideoSize,
    CursorOverlayFitMode fitMode)
{
    const platform::Rect container(0, 0, containerSize.width, containerSize.height);
    const platform::Rect content = sourceVideoSize
        ? CursorOverlayGeometry::fitRect(*sourceVideoSize, container, fitMode)
        : container;
    return CursorOverlayGeometry::viewCenterForHotspot(state.position, content, cursorSize);
}

double CursorOverlayView::blurStrength(const CursorState& state, platform::Size containerSize)
{
    // An amount of 0.5 in a container 540 high gives 0.5 × 20 × 0.5 = 5. The sprite painter
    // ignores strengths up to 0.5, which is an amount of 0.025 at height 1080.
    return state.motionBlurAmount * 20 * (containerSize.height / 1080);
}

} // namespace qv
