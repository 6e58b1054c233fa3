/*
 * Turns a recording's zoom data into one affine transform per 1/60 s frame. The three appliers
 * share a pattern: sort a copy of the input, walk the frames in rising time and write each
 * transform to the layer; empty input leaves the layer untouched. A keyframe state can be computed
 * for a lone time, while the segment camera and the event track carry state from frame to frame
 * and so must be stepped in order. Keyframes and events both end in centredZoomTransform().
 */
#include "export/ExportZoom.h"

#include "editing/ZoomCameraEngine.h"
#include "editing/ZoomCameraOptions.h"
#include "export/StageMinMax.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// Items with equal keys keep their given order, and the caller's span is left as it was.
template <class T, class Key> std::vector<T> sortedBy(std::span<const T> items, Key key)
{
    std::vector<T> sorted(items.begin(), items.end());
    std::stable_sort(
        sorted.begin(), sorted.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    return sorted;
}

} // namespace

std::int64_t ExportZoom::frameCount(double duration)
{
    const double frames = duration * 60;
    // 2^63 is the first double past the 64-bit range.
    if (!std::isfinite(frames) || frames < 0 || frames >= 9223372036854775808.0)
        return 0;
    // Converting NaN or an out-of-range double to an integer is undefined in C++, hence the test
    // first; 1.51 s gives 90.6 and so 90 frames.
    return static_cast<std::int64_t>(frames);
}

double ExportZoom::clamp01(double x)
{
    return maxOf(0, minOf(1, x));
}

// Two cubic halves meet at 0.5: x = 0.25 gives 0.0625 and x = 0.75 gives 0.9375. Input outside
// 0...1 holds the end values.
double ExportZoom::cubicEaseInOut(double x)
{
    const double p = maxOf(0, minOf(1, x));
    return p < 0.5 ? 4 * p * p * p : 1 - std::pow(-2 * p + 2, 3) / 2;
}

platform::Point ExportZoom::convertBLToTL(platform::Point p)
{
    return { clamp01(p.x), clamp01(1 - p.y) };
}

AffineTransform ExportZoom::zoomTransform(
    platform::Point center, double scale, platform::Size renderSize)
{
    const double cx = clamp01(center.x), cy = clamp01(center.y);
    AffineTransform t;
    t.a = scale;
    t.d = scale;
    // Solves scale × centre + tx = middle of the render: centre 0.25 at scale 2 in a width of 1920
    // gives 960 - 960 = 0, so pixel 480 lands on 960.
    t.tx = renderSize.width / 2 - cx * renderSize.width * scale;
    t.ty = renderSize.height / 2 - cy * renderSize.height * scale;
    return t;
}

AffineTransform ExportZoom::centredZoomTransform(
    const ZoomState& zoom, platform::Size renderSize, platform::Size sourceSize)
{
    const double W = renderSize.width, H = renderSize.height;
    const double ox = (W - sourceSize.width) / 2, oy = (H - sourceSize.height) / 2;
    AffineTransform t;
    t.tx = ox;
    t.ty = oy;
    const double s = zoom.scale;
    if (!zoom.isZoomed() || !std::isfinite(s))
        return t;
    double px = ox + clamp01(zoom.center.x) * sourceSize.width;
    double py = oy + clamp01(zoom.center.y) * sourceSize.height;
    // Half the window that stays visible at this scale, in render coordinates. With W = 1920, a
    // 1600-wide screen, s = 2 and centre x = 0, px starts at 160 and is held at 480, so tx is (160
    // - 480) × 2 + 960 = 320.
    const double hx = W / (2 * s), hy = H / (2 * s);
    px = maxOf(hx, minOf(W - hx, px));
    py = maxOf(hy, minOf(H - hy, py));
    t.a = s;
    t.d = s;
    t.tx = (ox - px) * s + W / 2;
    t.ty = (oy - py) * s + H / 2;
    return t;
}

std::optional<platform::Point> ExportZoom::cursorPoint(double x, std::span<const CursorPosition> P)
{
    if (P.empty())
        return std::nullopt;
    // The last sample at or before x; a bisection when the samples are in time order (as the
    // recorder writes them), a scan otherwise.
    const bool ordered = std::is_sorted(P.begin(), P.end(),
        [](const CursorPosition& a, const CursorPosition& b) { return a.timestamp < b.timestamp; });
    std::optional<std::size_t> last;
    if (ordered) {
        auto after = std::upper_bound(P.begin(), P.end(), x,
            [](double t, const CursorPosition& p) { return t < p.timestamp; });
        if (after != P.begin())
            last = static_cast<std::size_t>(std::prev(after) - P.begin());
    } else {
        for (std::size_t i = 0; i < P.size(); ++i)
            if (P[i].timestamp <= x)
                last = i;
    }
    if (!last)
        return platform::Point { clamp01(P[0].position.x), clamp01(P[0].position.y) };
    const CursorPosition& a = P[*last];
    if (*last + 1 < P.size()) {
        const CursorPosition& b = P[*last + 1];
        const double d = b.timestamp - a.timestamp;
        // b lies after x, so u stays within 0...1: samples at 1.0 and 1.5 with x = 1.1 give 0.2. A
        // tiny gap is not divided by; a's own position is used.
        if (d > 0.001) {
            const double u = (x - a.timestamp) / d;
            return platform::Point { clamp01(lerp(a.position.x, b.position.x, u)),
                clamp01(lerp(a.position.y, b.position.y, u)) };
        }
    }
    return platform::Point { clamp01(a.position.x), clamp01(a.position.y) };
}

ZoomState ExportZoom::segmentedKeyframeState(
    double t, std::span<const ZoomKeyframe> K, std::span<const CursorPosition> cursorPositions)
{
    if (K.empty())
        return {};
    // The first keyframe is reached by easing from no zoom at the picture's middle. For a keyframe
    // at 3 s with level 2 and easeIn 1, t = 2.5 gives e = 0.5 and a scale of 1.5.
    if (t <= K[0].time) {
        const ZoomKeyframe& k = K[0];
        const double start = maxOf(0, k.time - k.easeIn);
        const double length = maxOf(0.0001, k.easeIn);
        const double e = cubicEaseInOut(clamp01((t - start) / length));
        // The cursor is read at the keyframe's time, not at t, so the aim stays fixed throughout
        // the ease.
        const platform::Point g = cursorPoint(k.time, cursorPositions).value_or(k.center);
        return { lerp(1, k.level, e), { lerp(0.5, g.x, e), lerp(0.5, g.y, e) } };
    }
    // With keyframes at 1 s and 3 s, t = 2 stops at j = 1 and blends 0 with 1; t = 4 runs j to 2,
    // so next falls back to prev and the last level holds.
    std::size_t j = 0;
    while (j < K.size() && K[j].time <= t)
        ++j;
    const std::size_t prev = j > 0 ? j - 1 : 0;
    const std::size_t next = j < K.size() ? j : prev;
    if (prev == next)
        return { K[prev].level, cursorPoint(t, cursorPositions).value_or(K[prev].center) };
    const ZoomKeyframe& a = K[prev];
    const ZoomKeyframe& b = K[next];
    const double length = maxOf(0.0001, b.time - a.time);
    const double e = cubicEaseInOut(clamp01((t - a.time) / length));
    const platform::Point center = cursorPoint(t, cursorPositions)
                                       .value_or(platform::Point { lerp(a.center.x, b.center.x, e),
                                           lerp(a.center.y, b.center.y, e) });
    return { lerp(a.level, b.level, e), center };
}

void ExportZoom::applyZoomSegments(VideoLayerInstruction& layer,
    std::span<const ZoomSegment> segments, std::span<const CursorPosition> cursorPositions,
    double duration, platform::Size renderSize, std::optional<platform::Size> originalSize)
{
    if (segments.empty())
        return;
    const auto sorted = sortedBy(segments, [](const ZoomSegment& s) { return s.startTime; });
    const std::int64_t N = frameCount(duration);
    const platform::Size S = originalSize.value_or(renderSize);
    const double ox = (renderSize.width - S.width) / 2;
    const double oy = (renderSize.height - S.height) / 2;
    ZoomCameraEngine engine;
    const ZoomCameraOptions options = ZoomCameraOptions::forExport();
    for (std::int64_t i = 0; i < N; ++i) {
        const double t = frameTime(i);
        AffineTransform T = engine.evaluate(t, sorted, cursorPositions, S, options).transform;
        // The engine is given the screen's own size S, so its result is shifted by the margins to
        // land in the render.
        if (ox != 0 || oy != 0) {
            T.tx += ox;
            T.ty += oy;
        }
        layer.setTransform(T, t);
    }
}

void ExportZoom::applyZoomKeyframes(VideoLayerInstruction& layer,
    std::span<const ZoomKeyframe> keyframes, std::span<const CursorPosition> cursorPositions,
    double duration, platform::Size renderSize, std::optional<platform::Size> sourceSize)
{
    if (keyframes.empty())
        return;
    const auto sorted = sortedBy(keyframes, [](const ZoomKeyframe& k) { return k.time; });
    const std::int64_t N = frameCount(duration);
    const platform::Size S = sourceSize.value_or(renderSize);
    for (std::int64_t i = 0; i < N; ++i) {
        const double t = frameTime(i);
        layer.setTransform(
            centredZoomTransform(segmentedKeyframeState(t, sorted, cursorPositions), renderSize, S),
            t);
    }
}

void ExportZoom::applyZoomInstructions(VideoLayerInstruction& layer,
    std::span<const ZoomEvent> events, double duration, platform::Size renderSize,
    std::optional<platform::Size> sourceSize)
{
    if (events.empty())
        return;
    const std::int64_t N = frameCount(duration);
    const platform::Size S = sourceSize.value_or(renderSize);
    EventZoomTrack track(events);
    for (std::int64_t i = 0; i < N; ++i) {
        const double t = frameTime(i);
        layer.setTransform(centredZoomTransform(track.step(t), renderSize, S), t);
    }
}

EventZoomTrack::EventZoomTrack(std::span<const ZoomEvent> events)
    : m_events(std::make_shared<const std::vector<ZoomEvent>>(
        sortedBy(events, [](const ZoomEvent& e) { return e.timestamp; })))
{
}

double EventZoomTrack::nextChange() const
{
    if (m_running)
        return -std::numeric_limits<double>::infinity();
    return m_next < m_events->size() ? (*m_events)[m_next].timestamp
                                     : std::numeric_limits<double>::infinity();
}

ZoomState EventZoomTrack::step(double t)
{
    // One event at most per call: of two events due on the same frame, the second starts on the
    // next step, from wherever the first has brought the state.
    if (m_next < m_events->size() && (*m_events)[m_next].timestamp <= t) {
        const ZoomEvent& event = (*m_events)[m_next];
        m_start = m_current;
        m_target = { event.level, ExportZoom::convertBLToTL(event.position) };
        // Counted from the frame that picks the event up: an event at 1.005 s starts at frame 61,
        // about 1.017 s, and still gets its full duration.
        m_transitionStart = t;
        m_transitionLength = event.duration;
        m_running = true;
        ++m_next;
    }
    if (m_running) {
        const double elapsed = t - m_transitionStart;
        // A zero duration fails this test at once, so the target is taken directly and nothing is
        // divided by zero.
        if (elapsed < m_transitionLength) {
            const double p = elapsed / m_transitionLength;
            const double e = p < 0.5 ? 4 * p * p * p : 1 - std::pow(-2 * p + 2, 3) / 2;
            m_current.scale = m_start.scale + (m_target.scale - m_start.scale) * e;
            m_current.center.x = m_start.center.x + (m_target.center.x - m_start.center.x) * e;
            m_current.center.y = m_start.center.y + (m_target.center.y - m_start.center.y) * e;
        } else {
            m_current = m_target;
            m_running = false;
        }
    }
    return m_current;
}

} // namespace qv
