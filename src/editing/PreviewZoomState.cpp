/*
 * Evaluates the preview's zoom camera at a given time and offers smoothing passes for cursor
 * tracks. Camera queries first build a segment cache from the source if none is held, then hand
 * its segments and positions to one engine kept between calls. The static functions use none of
 * that state: the track smoother groups positions into clusters, follows one cluster at a time as
 * an anchor, and filters the result with half-life blends.
 */
#include "editing/PreviewZoomState.h"

#include <algorithm>
#include <cmath>

namespace qv {

PreviewZoomState::PreviewZoomState(const ZoomPreviewSource& source)
    : m_source(source)
{
}

const ZoomSegmentCache& PreviewZoomState::buildZoomSegmentCacheIfNeeded()
{
    // Nothing checks whether the segments or the metadata changed since: the model invalidates.
    if (!m_cache)
        m_cache = ZoomSegmentCache::build(m_source.zoomSegments(), m_source.metadata());
    // The reference points into the held cache, so don't use it after invalidate() or dropCache().
    return *m_cache;
}

ZoomCameraFrame PreviewZoomState::zoomCameraFrame(
    double time, platform::Size renderSize, bool isPlaying)
{
    ZoomCameraOptions options = ZoomCameraOptions::preview();
    // Spring smoothing is on only during real playback; a paused or scrubbed preview is evaluated
    // without it.
    options.useSpringSmoothing = isPlaying && !m_source.isScrubbing();
    const ZoomSegmentCache& cache = buildZoomSegmentCacheIfNeeded();
    return m_engine.evaluate(time, cache.segments, cache.globalPositions, renderSize, options);
}

PreviewZoomState::ZoomState PreviewZoomState::segmentZoomStateCached(double time)
{
    const ZoomSegmentCache& cache = buildZoomSegmentCacheIfNeeded();
    // Goes through the same engine as zoomCameraFrame(), but with a fixed square render size and
    // the preview options unchanged.
    const ZoomCameraFrame frame = m_engine.evaluate(
        time, cache.segments, cache.globalPositions, { 1000, 1000 }, ZoomCameraOptions::preview());
    return { frame.scale, frame.center };
}

void PreviewZoomState::invalidate()
{
    // Both go together, so the next query starts with new segments and a reset engine.
    m_cache.reset();
    m_engine.reset();
}

void PreviewZoomState::dropCache()
{
    // Unlike invalidate(), this leaves the engine's state as it is while the segments are rebuilt
    // on the next query.
    m_cache.reset();
}

PreviewZoomState::ZoomState PreviewZoomState::segmentZoomState(double time,
    std::span<const ZoomSegment> segments, std::span<const CursorPosition> cursorPositions)
{
    // A new engine for each call, so the result doesn't depend on earlier queries.
    ZoomCameraEngine engine;
    const ZoomCameraFrame frame = engine.evaluate(
        time, segments, cursorPositions, { 1000, 1000 }, ZoomCameraOptions::preview());
    return { frame.scale, frame.center };
}

std::vector<CursorPosition> PreviewZoomState::smoothCursorPositions(
    std::span<const CursorPosition> positions, const ZoomSegment& segment)
{
    if (positions.size() < 2 || !(segment.panSmoothing > 0))
        return { positions.begin(), positions.end() };

    // Smoothing of 0.5 gives a half-life of 0.165 s. A dead zone of 0.1 gives a switch radius of
    // 0.135, a cluster radius of 0.16 and a base dwell of 0.3 s.
    const double halfLife = 0.03 + 0.27 * segment.panSmoothing;
    const double r = std::max(0.0001, segment.deadZone);
    const double switchRadius = 1.35 * r;
    const double clusterRadius = std::max(0.05, 1.6 * r);
    const double dwellBase = std::max(0.12, std::min(0.5, 3 * r));
    const std::vector<platform::Point> clusters = focusClusters(positions, clusterRadius);

    const CursorPosition& first = positions.front();
    std::size_t anchor = nearestClusterIndex(first.position, clusters);
    constexpr std::size_t kNoAnchor = static_cast<std::size_t>(-1);
    std::size_t pending = kNoAnchor;
    double pendingSince = first.timestamp;
    platform::Point anchored = first.position;
    platform::Point output = first.position;
    double lastTime = first.timestamp;
    platform::Point lastRaw = first.position;

    std::vector<CursorPosition> result;
    result.reserve(positions.size());
    result.push_back(first);
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const double t = positions[i].timestamp;
        const platform::Point q = positions[i].position;
        // The 1 ms floor keeps the speed finite when timestamps repeat or run backwards.
        const double dt = std::max(0.001, t - lastTime);
        const double speed = distance(q, lastRaw) / dt;
        const double speedShare = std::min(1.0, speed / 0.35);

        const double d = distance(q, clusters[anchor]);
        const std::size_t nearest = nearestClusterIndex(q, clusters);
        // The anchor holds while the cursor is within the switch radius or still nearest to it,
        // and any pending move is dropped. This keeps the output from flipping between
        // neighbouring clusters.
        if (d < switchRadius || nearest == anchor) {
            pending = kNoAnchor;
        } else if (pending == nearest) {
            // Fast motion shortens the wait by up to 60%: a base of 0.3 s falls to 0.12 s at a
            // speed of 0.35 or more.
            const double requiredDwell = std::max(0.06, dwellBase * (1 - 0.6 * speedShare));
            if (t - pendingSince >= requiredDwell) {
                anchor = nearest;
                pending = kNoAnchor;
            }
        } else {
            // A new candidate restarts the dwell, so only an unbroken stay near one cluster moves
            // the anchor.
            pending = nearest;
            pendingSince = t;
        }

        platform::Point target = clusters[anchor];
        const double vx = q.x - target.x, vy = q.y - target.y;
        const double length = std::sqrt(vx * vx + vy * vy);
        if (length > 0.0001) {
            // Leans the target from the anchor towards the cursor by 18% of the offset, capped at
            // 0.45 r. With r = 0.1, an offset of 0.1 pulls 0.018, and the cap of 0.045 is reached
            // at 0.25.
            const double pull = std::min(0.18 * length, 0.45 * r);
            target = { target.x + vx / length * pull, target.y + vy / length * pull };
        }

        const double alpha = smoothingAlpha(dt, std::max(0.02, 0.55 * halfLife));
        anchored = { zoomLerp(anchored.x, target.x, alpha), zoomLerp(anchored.y, target.y, alpha) };
        // The second filter follows the first one's output, and its half-life shrinks to as little
        // as 40% at speed, so the lag drops when the cursor moves quickly.
        const double secondHalfLife = std::max(0.015, halfLife * (1 - 0.6 * speedShare));
        const double alpha2 = smoothingAlpha(dt, secondHalfLife);
        output = { zoomLerp(output.x, anchored.x, alpha2), zoomLerp(output.y, anchored.y, alpha2) };

        result.push_back(CursorPosition(t, output));
        lastTime = t;
        lastRaw = q;
    }
    return result;
}

std::vector<platform::Point> PreviewZoomState::focusClusters(
    std::span<const CursorPosition> positions, double radius)
{
    std::vector<platform::Point> centers;
    // With fewer than three samples each becomes its own centre, duplicates included; an empty
    // track gives no centres.
    if (positions.size() < 3 || !(radius > 0)) {
        for (const CursorPosition& sample : positions)
            centers.push_back(sample.position);
        return centers;
    }
    std::vector<double> counts;
    for (const CursorPosition& sample : positions) {
        const platform::Point p = sample.position;
        // Takes the first centre in range, not the nearest, so the clusters depend on sample
        // order.
        const auto near = std::find_if(centers.begin(), centers.end(),
            [&](platform::Point c) { return distance(c, p) <= radius; });
        if (near == centers.end()) {
            centers.push_back(p);
            counts.push_back(1);
            continue;
        }
        // Running mean, with the count raised only after both axes have used it: a centre at 0.30
        // from two samples, joined by 0.36, moves to 0.32.
        double& count = counts[static_cast<std::size_t>(near - centers.begin())];
        *near = { (near->x * count + p.x) / (count + 1), (near->y * count + p.y) / (count + 1) };
        count += 1;
    }
    return centers;
}

std::size_t PreviewZoomState::nearestClusterIndex(
    platform::Point point, std::span<const platform::Point> centers)
{
    std::size_t best = 0;
    double bestDistance = 0;
    for (std::size_t i = 0; i < centers.size(); ++i) {
        const double d = distance(point, centers[i]);
        // The strict comparison gives ties to the lower index. An empty list returns 0, so callers
        // must make sure there is a centre before indexing.
        if (i == 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<CursorPosition> PreviewZoomState::applySecondPassSmoothing(
    std::span<const CursorPosition> positions, double halfLife)
{
    if (positions.size() < 3)
        return { positions.begin(), positions.end() };
    std::vector<CursorPosition> result;
    result.reserve(positions.size());
    result.push_back(positions.front());
    platform::Point running = positions.front().position;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        // Uses the same 1 ms floor as the first pass, so a repeated timestamp still moves the
        // average slightly.
        const double dt = std::max(0.001, positions[i].timestamp - positions[i - 1].timestamp);
        const double alpha = smoothingAlpha(dt, halfLife);
        const platform::Point q = positions[i].position;
        running = { zoomLerp(running.x, q.x, alpha), zoomLerp(running.y, q.y, alpha) };
        result.push_back(CursorPosition(positions[i].timestamp, running));
    }
    return result;
}

double PreviewZoomState::smoothingAlpha(double dt, double halfLife)
{
    // A zero, negative or NaN half-life means no smoothing: the blend lands on the target at once.
    if (!(halfLife > 0))
        return 1;
    // The share of the remaining gap closed in dt: 0.5 after one half-life, 0.75 after two. This
    // keeps the result largely independent of the sampling rate.
    return std::max(0.0, std::min(1.0, 1 - std::pow(0.5, dt / halfLife)));
}

double PreviewZoomState::distance(platform::Point a, platform::Point b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

double PreviewZoomState::zoomClamp01(double x)
{
    // NaN comes out as 1, because std::min keeps its first argument when the comparison fails.
    return std::max(0.0, std::min(1.0, x));
}

} // namespace qv
