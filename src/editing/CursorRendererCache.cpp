/*
 * Keeps one cursor renderer and decides on each request whether it still fits the data. renderer()
 * compares the settings, revision, counts and end times with those stored at the last build, then
 * either counts a hit or builds anew and stores the new values. Clearing drops the renderer, and a
 * missing renderer alone forces the next build. A returned reference lasts until the next rebuild
 * or clear.
 */
#include "editing/CursorRendererCache.h"

#include "services/PerformanceProfiler.h"

namespace qv {

namespace {
const std::string& recreateMetric()
{
    static const std::string name = "cursorRenderer.recreate";
    return name;
}
const std::string& cacheHitMetric()
{
    static const std::string name = "cursorRenderer.cacheHit";
    return name;
}
} // namespace

CursorRendererCache::CursorRendererCache()
    : CursorRendererCache(PerformanceProfiler::shared(), &std::chrono::steady_clock::now)
{
}

// The first access time is read through m_clock, so m_clock must stay declared before
// m_lastAccessTime in the class.
CursorRendererCache::CursorRendererCache(PerformanceProfiler& profiler, Clock clock)
    : m_profiler(profiler)
    , m_clock(std::move(clock))
    , m_lastAccessTime(m_clock())
{
}

const CursorOverlayRenderer& CursorRendererCache::renderer(const CursorOverlayData& data)
{
    m_lastAccessTime = m_clock();
    const auto& positions = data.cursorPositions;
    const auto& clicks = data.clickEvents;
    // Empty arrays give 0; an array whose single entry is at time 0 still differs from an empty
    // one by its count.
    const double firstPosition = positions.empty() ? 0 : positions.front().timestamp;
    const double lastPosition = positions.empty() ? 0 : positions.back().timestamp;
    const double firstClick = clicks.empty() ? 0 : clicks.front().timestamp;
    const double lastClick = clicks.empty() ? 0 : clicks.back().timestamp;

    // A fingerprint, not a walk over the arrays: the revision says when the arrays themselves
    // were replaced, the counts and end times catch a caller that forgot to bump it.
    const bool rebuild = !m_renderer || !m_cachedSettings || *m_cachedSettings != data.settings
        || m_dataRevision != data.dataRevision || m_positionsCount != positions.size()
        || m_clicksCount != clicks.size() || m_firstPositionTimestamp != firstPosition
        || m_lastPositionTimestamp != lastPosition || m_firstClickTimestamp != firstClick
        || m_lastClickTimestamp != lastClick;
    if (!rebuild) {
        m_profiler.increment(cacheHitMetric());
        return *m_renderer;
    }
    m_profiler.increment(recreateMetric());
    // The new renderer is complete before the old one is released, and the fingerprint is stored
    // after that, so an exception while building leaves the old pair intact.
    m_renderer
        = std::make_unique<CursorOverlayRenderer>(data.settings, positions, clicks, m_profiler);
    m_cachedSettings = data.settings;
    m_dataRevision = data.dataRevision;
    m_positionsCount = positions.size();
    m_clicksCount = clicks.size();
    m_firstPositionTimestamp = firstPosition;
    m_lastPositionTimestamp = lastPosition;
    m_firstClickTimestamp = firstClick;
    m_lastClickTimestamp = lastClick;
    return *m_renderer;
}

void CursorRendererCache::clearCache()
{
    m_renderer.reset();
    m_cachedSettings.reset();
    m_positionsCount = 0;
    m_clicksCount = 0;
    m_firstClickTimestamp = 0;
    m_lastClickTimestamp = 0;
}

void CursorRendererCache::clearIfStale()
{
    // Exactly 60 seconds still keeps the renderer. Asking here does not count as an access, so
    // repeated checks do not extend its life.
    if (m_clock() - m_lastAccessTime <= std::chrono::seconds(60))
        return;
    m_renderer.reset();
    m_cachedSettings.reset();
    m_positionsCount = 0;
    m_clicksCount = 0;
}

} // namespace qv
