#pragma once
// The editor preview's zoom: a lazily built cache of the model's sorted zoom segments and its
// cursor samples, evaluated with the model's own zoom camera engine and the preview options
// (springs on while the video plays and nobody scrubs). The trimmer model owns one and calls
// invalidate() after every zoom segment edit and after loading the metadata; nothing else
// rebuilds the cache. Also the static routines that smooth recorded cursor samples toward the
// clusters where the cursor dwells.
//
// Thread: the main thread, with the model; the static routines touch no shared state and may
// run anywhere.

#include "editing/ZoomCameraEngine.h"
#include "editing/ZoomCameraFrame.h"
#include "editing/ZoomPreviewSource.h"
#include "editing/ZoomSegmentCache.h"
#include "model/CursorPosition.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"

#include <optional>
#include <span>
#include <vector>

namespace qv {

class PreviewZoomState {
public:
    struct ZoomState {
        double scale = 1;
        platform::Point center { 0.5, 0.5 };
        bool operator==(const ZoomState&) const = default;
    };

    // `source` (the owning model) outlives this object.
    explicit PreviewZoomState(const ZoomPreviewSource& source);

    // The frame at `time` for a preview of `renderSize`, its transform in that size's pixels.
    ZoomCameraFrame zoomCameraFrame(double time, platform::Size renderSize, bool isPlaying = false);
    // Scale and centre at `time`, evaluated at 1000 × 1000 without springs.
    ZoomState segmentZoomStateCached(double time);

    // Drops the cache and resets the engine (after an edit of the segments or a metadata load).
    void invalidate();
    // Drops the cache only; the engine keeps its follow memory and springs.
    void dropCache();

    bool hasCache() const { return m_cache.has_value(); }
    const ZoomCameraEngine& engine() const { return m_engine; }

    // A fresh engine's scale and centre at `time`: nothing carries over between calls.
    static ZoomState segmentZoomState(double time, std::span<const ZoomSegment> segments,
        std::span<const CursorPosition> cursorPositions = {});

    // One output sample per input sample, same timestamps: pulled toward the cluster where the
    // cursor dwells, then through a speed-dependent exponential filter. The input comes back
    // unchanged for fewer than 2 samples or a pan smoothing of 0 or less.
    static std::vector<CursorPosition> smoothCursorPositions(
        std::span<const CursorPosition> positions, const ZoomSegment& segment);
    // An exponential filter over the samples; fewer than 3 come back unchanged.
    static std::vector<CursorPosition> applySecondPassSmoothing(
        std::span<const CursorPosition> positions, double halfLife);
    // Helpers of smoothCursorPositions: the centres of the clusters within `radius`, each sample
    // joining the first cluster whose running centre is near enough; the nearest centre (ties:
    // the lower index; 0 for none).
    static std::vector<platform::Point> focusClusters(
        std::span<const CursorPosition> positions, double radius);
    static std::size_t nearestClusterIndex(
        platform::Point point, std::span<const platform::Point> centers);

    // 1 − 0.5^(dt / halfLife) limited to 0...1; exactly 1 for a half-life of 0 or less.
    static double smoothingAlpha(double dt, double halfLife);
    static double distance(platform::Point a, platform::Point b);
    static double zoomLerp(double a, double b, double t) { return a + (b - a) * t; }
    static double zoomClamp01(double x);
    static double easeOutQuad(double t) { return 1 - (1 - t) * (1 - t); }

private:
    const ZoomSegmentCache& buildZoomSegmentCacheIfNeeded();

    const ZoomPreviewSource& m_source;
    std::optional<ZoomSegmentCache> m_cache;
    ZoomCameraEngine m_engine;
};

} // namespace qv
