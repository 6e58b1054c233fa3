#pragma once
// The editor preview's cursor renderer, kept while its inputs stay the same: rebuilt when the
// settings change, when the data's revision changes (the trimmer's model moves it on whenever
// it replaces the metadata, see VideoTrimmerViewModel::cursorOverlayData()), or when the counts or
// end timestamps of the data differ. Each trimmer window owns its own cache, so two windows over
// different recordings never rebuild each other's renderer. Counts "cursorRenderer.recreate" and
// "cursorRenderer.cacheHit".
//
// Thread: the main thread, with the preview; no lock.

#include "editing/CursorOverlayRenderer.h"
#include "model/CursorClick.h"
#include "model/CursorOverlaySettings.h"
#include "model/CursorPosition.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace qv {

class PerformanceProfiler;

// What a renderer is built from.
struct CursorOverlayData {
    CursorOverlaySettings settings;
    std::span<const CursorPosition> cursorPositions;
    std::span<const CursorClick> clickEvents;
    // The identity of the arrays: the owner bumps it whenever it replaces them.
    std::uint64_t dataRevision = 0;
};

class CursorRendererCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    CursorRendererCache();
    // `clock` is read for the last access time (tests pass their own).
    CursorRendererCache(PerformanceProfiler& profiler, Clock clock);

    // The renderer for `data`, built anew when its inputs differ from the cached one's.
    const CursorOverlayRenderer& renderer(const CursorOverlayData& data);

    // Drops the renderer (the trimmer window calls it when it disappears).
    void clearCache();
    // Drops the renderer when it was last asked for more than 60 seconds ago.
    void clearIfStale();

    bool hasRenderer() const { return m_renderer != nullptr; }

private:
    PerformanceProfiler& m_profiler;
    Clock m_clock;
    std::unique_ptr<CursorOverlayRenderer> m_renderer;
    std::optional<CursorOverlaySettings> m_cachedSettings;
    std::uint64_t m_dataRevision = 0;
    std::size_t m_positionsCount = 0;
    std::size_t m_clicksCount = 0;
    double m_firstPositionTimestamp = 0;
    double m_lastPositionTimestamp = 0;
    double m_firstClickTimestamp = 0;
    double m_lastClickTimestamp = 0;
    std::chrono::steady_clock::time_point m_lastAccessTime;
};

} // namespace qv
