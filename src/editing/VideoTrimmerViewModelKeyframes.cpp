// The older keyframe zoom: editing the keyframes, re-anchoring them on the cursor, and the
// preview's keyframe zoom (a quintic ease, unlike the export's cubic).

#include "editing/TrimmerText.h"

#include "editing/Interpolation.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

using platform::consoleLine;
using platform::Point;

namespace {
// The argument order matters for NaN: std::min(1.0, x) then yields 1.0, so the result is 1 and
// stays within range.
double clamp01(double x)
{
    return std::max(0.0, std::min(1.0, x));
}
Point clamped(Point p)
{
    return { clamp01(p.x), clamp01(p.y) };
}
// Compares times only. With std::stable_sort, keyframes of equal time keep their list order, so a
// newly added one comes after those already there.
bool byTime(const ZoomKeyframe& a, const ZoomKeyframe& b)
{
    return a.time < b.time;
}

// The cursor at `u`: interpolated between a sample and the next one more than 1 ms later,
// else the sample itself; the first sample before any; each coordinate within 0...1.
std::optional<Point> cursorCenter(
    double u, const std::optional<std::vector<CursorPosition>>& samples)
{
    if (!samples || samples->empty())
        return std::nullopt;
    const std::vector<CursorPosition>& s = *samples;
    std::optional<size_t> last;
    // The scan runs to the end and keeps the last match, so the samples are expected in time
    // order.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].timestamp <= u)
            last = i;
    }
    if (!last)
        return clamped(s.front().position);
    const CursorPosition& a = s[*last];
    // The minimum gap keeps the division below away from zero when two samples share a timestamp.
    // With samples at 1.0 s (x 0.2) and 1.5 s (x 0.6), u = 1.25 gives t = 0.5 and x = 0.4.
    if (*last + 1 < s.size() && s[*last + 1].timestamp - a.timestamp > 0.001) {
        const CursorPosition& b = s[*last + 1];
        const double t = (u - a.timestamp) / (b.timestamp - a.timestamp);
        return clamped(
            { lerp(a.position.x, b.position.x, t), lerp(a.position.y, b.position.y, t) });
    }
    return clamped(a.position);
}
} // namespace

void VideoTrimmerViewModel::addZoomKeyframe(double time, std::optional<Point> center, double level)
{
    // A centre passed in is used unclamped; an inferred one is already within 0...1. Without
    // cursor samples the zoom goes to the middle.
    Point c = center ? *center : inferCursorCenter(time).value_or(Point { 0.5, 0.5 });
    std::vector<ZoomKeyframe> list = m_zoomKeyframes;
    list.emplace_back(time, c, level);
    // Published twice: first with the new keyframe at the end, then sorted. The first call copies
    // the list because it is still needed.
    setZoomKeyframes(list);
    std::stable_sort(list.begin(), list.end(), byTime);
    setZoomKeyframes(std::move(list));
    syncMetadataZoomKeyframes();
    using trimmerText::twoDecimals;
    consoleLine("🔍 Added zoom keyframe: time=" + twoDecimals(time) + "s center=(" + twoDecimals(c.x)
        + ", " + twoDecimals(c.y) + ") level=" + platform::shortestDecimal(level) + "x");
    consoleLine("   Total keyframes: " + std::to_string(m_zoomKeyframes.size()));
    for (size_t i = 0; i < m_zoomKeyframes.size(); ++i) {
        const ZoomKeyframe& k = m_zoomKeyframes[i];
        consoleLine("   [" + std::to_string(i) + "] t=" + twoDecimals(k.time) + "s center=("
            + twoDecimals(k.center.x) + ", " + twoDecimals(k.center.y) + ")");
    }
}

void VideoTrimmerViewModel::updateZoomKeyframe(const ZoomKeyframe& keyframe)
{
    auto it = std::find_if(m_zoomKeyframes.begin(), m_zoomKeyframes.end(),
        [&](const ZoomKeyframe& k) { return k.id == keyframe.id; });
    if (it == m_zoomKeyframes.end())
        return;
    std::vector<ZoomKeyframe> list = m_zoomKeyframes;
    list[static_cast<size_t>(it - m_zoomKeyframes.begin())] = keyframe;
    // The edit may have moved the keyframe past a neighbour, and previewSegmentedKeyframeState()
    // needs them in time order.
    std::stable_sort(list.begin(), list.end(), byTime);
    setZoomKeyframes(std::move(list));
    syncMetadataZoomKeyframes();
}

// Unlike updateZoomKeyframe(), an unknown id still publishes the unchanged list and syncs the
// metadata.
void VideoTrimmerViewModel::deleteZoomKeyframe(const Uuid& id)
{
    std::vector<ZoomKeyframe> list = m_zoomKeyframes;
    std::erase_if(list, [&](const ZoomKeyframe& k) { return k.id == id; });
    setZoomKeyframes(std::move(list));
    syncMetadataZoomKeyframes();
}

void VideoTrimmerViewModel::syncMetadataZoomKeyframes()
{
    if (!m_metadata)
        return;
    // The metadata is changed in place, so the two signals are sent by hand instead of through
    // write(). The cursor revision stays as it is, since the cursor samples are untouched.
    emit objectWillChange();
    m_metadata->zoomKeyframes = m_zoomKeyframes;
    emit metadataChanged();
}

std::optional<Point> VideoTrimmerViewModel::inferCursorCenter(double time) const
{
    if (!m_metadata || m_metadata->cursorPositions.empty())
        return std::nullopt;
    const auto& samples = m_metadata->cursorPositions;
    // Takes the last sample at or before the time without interpolating, unlike cursorCenter(). A
    // time before the first sample gets the first one.
    const CursorPosition* chosen = &samples.front();
    for (const CursorPosition& s : samples) {
        if (s.timestamp <= time)
            chosen = &s;
    }
    return clamped(chosen->position);
}

std::vector<ZoomKeyframe> VideoTrimmerViewModel::previewReanchoredKeyframes() const
{
    if (!m_metadata)
        return m_zoomKeyframes;
    return computeReanchoredKeyframes(
        m_zoomKeyframes, m_metadata->cursorPositions, m_metadata->zoomEvents);
}

// Picks the centre from the sample at or before the keyframe, else the first sample, else the
// nearest zoom event. With neither samples nor events the keyframe comes back unchanged. The loop
// works on copies, so the stored keyframes are not altered.
std::vector<ZoomKeyframe> VideoTrimmerViewModel::computeReanchoredKeyframes(
    const std::vector<ZoomKeyframe>& keyframes, const std::vector<CursorPosition>& cursorPositions,
    const std::vector<ZoomEvent>& fallbackEvents)
{
    std::vector<ZoomKeyframe> result;
    result.reserve(keyframes.size());
    for (ZoomKeyframe k : keyframes) {
        const CursorPosition* atOrBefore = nullptr;
        for (const CursorPosition& s : cursorPositions) {
            if (s.timestamp <= k.time)
                atOrBefore = &s;
        }
        if (atOrBefore) {
            k.center = clamped(atOrBefore->position);
        } else if (!cursorPositions.empty()) {
            k.center = clamped(cursorPositions.front().position);
        } else if (!fallbackEvents.empty()) {
            const ZoomEvent* nearest = &fallbackEvents.front();
            for (const ZoomEvent& e : fallbackEvents) {
                // The strict comparison leaves a tie with the event listed first: for a keyframe
                // at 3 s and events at 2 s and 4 s, in that order, the one at 2 s wins.
                if (std::fabs(e.timestamp - k.time) < std::fabs(nearest->timestamp - k.time))
                    nearest = &e;
            }
            // Only an event's position has its y turned over, so 0.2 becomes 0.8. This branch also
            // replaces the level and both eases, which the cursor branches keep.
            k.center = { clamp01(nearest->position.x), clamp01(1 - nearest->position.y) };
            k.level = nearest->level;
            k.easeIn = nearest->duration;
            k.easeOut = nearest->duration;
        }
        result.push_back(k);
    }
    return result;
}

double VideoTrimmerViewModel::previewCubicEaseInOut(double t)
{
    // Both halves meet at 0.5: 16 * 0.5^5 = 0.5 and 1 - 1^5 / 2 = 0.5. An input of 0.25 gives
    // about 0.016, and 0.75 about 0.984.
    const double x = clamp01(t);
    if (x < 0.5)
        return 16 * std::pow(x, 5);
    return 1 - std::pow(2 - 2 * x, 5) / 2;
}

// Needs the keyframes in time order. The state is a ramp up to the first keyframe, an eased blend
// between neighbours, and a hold after the last; an empty list gives no zoom, centred.
VideoTrimmerViewModel::KeyframeState VideoTrimmerViewModel::previewSegmentedKeyframeState(
    double time, const std::vector<ZoomKeyframe>& keyframes,
    const std::optional<std::vector<CursorPosition>>& cursorPositions)
{
    if (keyframes.empty())
        return {};
    const ZoomKeyframe& first = keyframes.front();
    if (time <= first.time) {
        // For a first keyframe at 2 s with an easeIn of 0.5 and level 2, the ramp starts at 1.5 s;
        // at 1.75 s e is 0.5 and the scale 1.5.
        const double rampStart = std::max(0.0, first.time - first.easeIn);
        const double p = clamp01((time - rampStart) / std::max(0.0001, first.easeIn));
        const double e = previewCubicEaseInOut(p);
        // The cursor is read at the keyframe's time, not at `time`, so the ramp heads for one
        // fixed point. Past the first keyframe the centre follows the cursor instead.
        const Point target = cursorCenter(first.time, cursorPositions).value_or(first.center);
        return { lerp(1, first.level, e), { lerp(0.5, target.x, e), lerp(0.5, target.y, e) } };
    }
    size_t i = 0;
    while (i < keyframes.size() && keyframes[i].time <= time)
        ++i;
    const size_t prev = i > 0 ? i - 1 : 0;
    const size_t next = i < keyframes.size() ? i : prev;
    const ZoomKeyframe& a = keyframes[prev];
    // Past the last keyframe its level is held; nothing here eases back to 1.
    if (next == prev)
        return { a.level, cursorCenter(time, cursorPositions).value_or(a.center) };
    const ZoomKeyframe& b = keyframes[next];
    // From level 1 at 2 s to level 3 at 4 s, time 3 gives p = 0.5 and level 2. The floor bounds
    // the divisor for keyframes very close together.
    const double p = clamp01((time - a.time) / std::max(0.0001, b.time - a.time));
    const double e = previewCubicEaseInOut(p);
    const Point center
        = cursorCenter(time, cursorPositions)
              .value_or(Point { lerp(a.center.x, b.center.x, e), lerp(a.center.y, b.center.y, e) });
    return { lerp(a.level, b.level, e), center };
}

QTransform VideoTrimmerViewModel::zoomPreviewTransform(
    Point center, double scale, platform::Size viewSize)
{
    if (scale <= 1.001)
        return {};
    const double w = viewSize.width, h = viewSize.height;
    // Half the visible part as a fraction of the picture: 0.25 at scale 2. Keeping the centre that
    // far from each edge stops the view from showing anything beyond the picture. A centre x of
    // 0.1 becomes 0.25, which makes the horizontal shift 0 and puts the left edges together.
    const double hx = (w / scale / 2) / w;
    const double hy = (h / scale / 2) / h;
    const double cx = clamp01(std::max(hx, std::min(1 - hx, center.x)));
    const double cy = clamp01(std::max(hy, std::min(1 - hy, center.y)));
    // Scale first, then move the picture point at the centre to the middle of the view.
    return QTransform(scale, 0, 0, scale, w / 2 - cx * w * scale, h / 2 - cy * h * scale);
}

} // namespace qv
