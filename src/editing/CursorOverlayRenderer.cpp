/*
 * Turns recorded pointer samples and clicks into the cursor's position, size, velocity and motion
 * blur at a requested time. Construction drops non-finite times, sorts both inputs and merges the
 * clicks into the position series as anchors, keeping their microsecond keys as pinned.
 * cursorState() then reads that prepared series, smoothed or raw depending on the smoothing
 * setting, and derives velocity, blur, visibility and the click shrink from it, timing the lookups
 * with the profiler. Positions are fractions of the picture, 0 to 1 on both axes.
 */
#include "editing/CursorOverlayRenderer.h"

#include "services/PerformanceProfiler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// Built once: the profiler takes its names by reference, and these do not fit a short string.
const std::string& smoothedPositionMetric()
{
    static const std::string name = "cursor.smoothedPosition";
    return name;
}
const std::string& rawPositionMetric()
{
    static const std::string name = "cursor.rawPosition";
    return name;
}
const std::string& velocityMetric()
{
    static const std::string name = "cursor.velocity";
    return name;
}
const std::string& clickAnimationMetric()
{
    static const std::string name = "cursor.clickAnim";
    return name;
}

template <typename Record> bool byTimeThenId(const Record& a, const Record& b)
{
    return a.timestamp < b.timestamp || (a.timestamp == b.timestamp && a.id < b.id);
}

// Finite times only, in time order; equal times by identifier, so that which of two records
// sharing a microsecond survives never depends on the order they were given in.
template <typename Record> std::vector<Record> sortedByTime(std::span<const Record> records)
{
    std::vector<Record> sorted;
    sorted.reserve(records.size());
    for (const Record& record : records) {
        // A NaN time would break the strict ordering std::sort relies on, and an infinite one
        // would leave interpolation with an infinite gap.
        if (std::isfinite(record.timestamp))
            sorted.push_back(record);
    }
    if (!std::is_sorted(sorted.begin(), sorted.end(), byTimeThenId<Record>))
        std::sort(sorted.begin(), sorted.end(), byTimeThenId<Record>);
    return sorted;
}

} // namespace

CursorOverlayRenderer::CursorOverlayRenderer(const CursorOverlaySettings& settings,
    std::span<const CursorPosition> cursorPositions, std::span<const CursorClick> clickEvents)
    : CursorOverlayRenderer(settings, cursorPositions, clickEvents, PerformanceProfiler::shared())
{
}

CursorOverlayRenderer::CursorOverlayRenderer(const CursorOverlaySettings& settings,
    std::span<const CursorPosition> cursorPositions, std::span<const CursorClick> clickEvents,
    PerformanceProfiler& profiler)
    : m_settings(settings)
    , m_profiler(profiler)
{
    const std::vector<CursorPosition> samples = sortedByTime(cursorPositions);
    // Sorted before the merge, which walks it in step with the samples, and kept because
    // clickAnimationScale() bisects it.
    m_clickEvents = sortedByTime(clickEvents);
    MergedSamples merged = mergeClickAnchors(samples, m_clickEvents);
    m_cursorPositions = std::move(merged.positions);
    m_pinnedTimestampKeys = std::move(merged.pinnedTimestampKeys);
}

CursorOverlayRenderer::MergedSamples CursorOverlayRenderer::mergeClickAnchors(
    std::span<const CursorPosition> sortedSamples, std::span<const CursorClick> sortedClicks)
{
    // Both inputs are in time order, so their keys are too: one merge pass, samples before
    // clicks within a key, and the last entry of each key is the one kept. Keys order the
    // result, so equal keys can never be left side by side by a comparison.
    MergedSamples merged;
    merged.positions.reserve(sortedSamples.size() + sortedClicks.size());
    std::int64_t lastKey = 0;
    std::size_t i = 0, j = 0;
    while (i < sortedSamples.size() || j < sortedClicks.size()) {
        // The order of the tests guards both indexes: with the clicks used up a sample must
        // remain, and with the samples used up the click is taken. On equal keys the sample goes
        // first, so a click at 1.0000002 s replaces a sample at 1.0 s, both having key 1000000.
        const bool takeSample = j == sortedClicks.size()
            || (i < sortedSamples.size()
                && timestampKey(sortedSamples[i].timestamp)
                    <= timestampKey(sortedClicks[j].timestamp));
        CursorPosition entry;
        std::int64_t key;
        if (takeSample) {
            entry = sortedSamples[i++];
            key = timestampKey(entry.timestamp);
        } else {
            const CursorClick& click = sortedClicks[j++];
            entry = CursorPosition(click.timestamp, click.position, click.id);
            key = timestampKey(click.timestamp);
            // Clicks arrive in key order, so comparing with the last key is enough to keep the
            // list ascending and free of duplicates.
            if (merged.pinnedTimestampKeys.empty() || merged.pinnedTimestampKeys.back() != key)
                merged.pinnedTimestampKeys.push_back(key);
        }
        // The emptiness test matters because lastKey starts at 0, which is also the key of a
        // record at time zero.
        if (!merged.positions.empty() && key == lastKey)
            merged.positions.back() = entry;
        else
            merged.positions.push_back(entry);
        lastKey = key;
    }
    return merged;
}

// Rounds seconds to whole microseconds: 1.0000006 becomes 1000001. Values outside the 64-bit range
// are clamped first, since llround has no defined result for them.
std::int64_t CursorOverlayRenderer::timestampKey(double time)
{
    if (std::isnan(time))
        return 0;
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    const double micros = time * 1'000'000;
    if (micros >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (micros <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return std::llround(micros);
}

CursorState CursorOverlayRenderer::cursorState(double time) const
{
    // Clicks were merged into this series too, so a recording with clicks but no samples still
    // gets a cursor.
    if (m_cursorPositions.empty())
        return CursorState::hidden();
    const platform::Point position = m_settings.smoothing > 0
        ? m_profiler.measure(smoothedPositionMetric(), [&] { return smoothedPosition(time); })
        : m_profiler.measure(rawPositionMetric(), [&] { return rawPosition(time); });
    const platform::Point velocity
        = m_profiler.measure(velocityMetric(), [&] { return calculateVelocity(time); });
    const double blur = calculateMotionBlurAmount(velocity);
    const bool visible = isPositionVisible(position);
    const double click
        = m_profiler.measure(clickAnimationMetric(), [&] { return clickAnimationScale(time); });
    return CursorState(position, m_settings.scale * click, visible, velocity, blur);
}

platform::Point CursorOverlayRenderer::rawPosition(double time) const
{
    return interpolatePosition(time, m_cursorPositions);
}

platform::Point CursorOverlayRenderer::smoothedPosition(double time) const
{
    return interpolatePosition(time, smoothedPositions());
}

platform::Point CursorOverlayRenderer::interpolatePosition(
    double time, std::span<const CursorPosition> samples) const
{
    // Without samples the answer is the centre of the picture. Times outside the series hold its
    // first or last position, with no extrapolation.
    if (samples.empty())
        return { 0.5, 0.5 };
    if (time <= samples.front().timestamp)
        return samples.front().position;
    if (time >= samples.back().timestamp)
        return samples.back().position;
    // The loop keeps samples[lo] at or before the time and samples[hi] after it, until the two are
    // neighbours. The end checks above guarantee at least two samples here.
    std::size_t lo = 0, hi = samples.size() - 1;
    while (lo + 1 < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (samples[mid].timestamp > time)
            hi = mid;
        else
            lo = mid;
    }
    const double gap = samples[hi].timestamp - samples[lo].timestamp;
    // Samples a tenth of a millisecond apart or less are not blended, which also keeps the
    // division below away from zero.
    if (gap <= 0.0001)
        return samples[lo].position;
    const double u = (time - samples[lo].timestamp) / gap;
    return { lerp(samples[lo].position.x, samples[hi].position.x, u),
        lerp(samples[lo].position.y, samples[hi].position.y, u) };
}

// Central difference over 1/30 s, in picture widths and heights per second: x going from 0.50 to
// 0.52 gives 0.6. Near either end one lookup is clamped, which lowers the result.
platform::Point CursorOverlayRenderer::calculateVelocity(double time) const
{
    constexpr double kHalfStep = 1.0 / 60;
    const bool smoothed = m_settings.smoothing > 0;
    const platform::Point p1
        = smoothed ? smoothedPosition(time - kHalfStep) : rawPosition(time - kHalfStep);
    const platform::Point p2
        = smoothed ? smoothedPosition(time + kHalfStep) : rawPosition(time + kHalfStep);
    return { (p2.x - p1.x) / (1.0 / 30), (p2.y - p1.y) / (1.0 / 30) };
}

double CursorOverlayRenderer::calculateMotionBlurAmount(platform::Point velocity) const
{
    if (!m_settings.motionBlurEnabled)
        return 0;
    const double speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    const double threshold = m_settings.motionBlurThreshold;
    if (!(threshold < speed))
        return 0;
    // Rises from 0 at the threshold to 1 at three times it; with a threshold of 1, a speed of 2
    // gives 0.5, squared to 0.25 of the intensity. A zero threshold divides to infinity, which the
    // next test caps at 1.
    double r = (speed - threshold) / (2 * threshold);
    if (!(r < 1))
        r = 1;
    return r * r * m_settings.motionBlurIntensity;
}

double CursorOverlayRenderer::clickAnimationScale(double time) const
{
    // The most recent click at or before the time, by bisection over the sorted clicks.
    const auto after = std::upper_bound(m_clickEvents.begin(), m_clickEvents.end(), time,
        [](double t, const CursorClick& click) { return t < click.timestamp; });
    if (after == m_clickEvents.begin())
        return 1;
    const double elapsed = time - std::prev(after)->timestamp;
    if (elapsed < 0 || elapsed > 0.5)
        return 1;
    // The cursor is smallest, at 0.75, 0.15 s after the click and back to full size at 0.5 s. A
    // newer click restarts the curve.
    return 1 - 0.25 * smoothShrinkEase(elapsed / 0.5);
}

double CursorOverlayRenderer::smoothShrinkEase(double p) const
{
    if (!(p > 0) || p >= 1)
        return 0;
    // Quick shrink, slower return. Both branches meet at 1 when p is 0.3; p of 0.15 and 0.65 each
    // give 0.75.
    if (p < 0.3) {
        const double u = p / 0.3;
        return u * (2 - u);
    }
    const double w = (p - 0.3) / 0.7;
    return 1 - w * w;
}

bool CursorOverlayRenderer::isPositionVisible(platform::Point p) const
{
    return 0 <= p.x && p.x <= 1 && 0 <= p.y && p.y <= 1;
}

double CursorOverlayRenderer::smoothingAlpha(double dt, double halfLife) const
{
    // The share of the remaining distance covered in dt: half after one half-life, three quarters
    // after two, whatever the step size.
    return 1 - std::pow(0.5, dt / halfLife);
}

double CursorOverlayRenderer::cinematicEase(double t) const
{
    const double c = std::clamp(t, 0.0, 1.0);
    // Two mirrored fifth-power halves meeting at 0.5: an input of 0.25 gives 0.015625 and 0.75
    // gives 0.984375.
    if (c < 0.5)
        return 16 * c * c * c * c * c;
    const double f = 2 - 2 * c;
    return 1 - f * f * f * f * f / 2;
}

} // namespace qv
