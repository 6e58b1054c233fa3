/*
 * Keeps a time window inside a recording's duration and converts between times and x positions.
 * The constructor and the methods that change the duration or zoom write their fields first and
 * then call normalizeInPlace, which repairs whatever combination they left. The fields are public,
 * so a caller that writes them directly must call normalized() to get the same guarantees. The
 * conversions change nothing and take the track's width on each call.
 */
#include "ui/timeline/TimelineViewport.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {
namespace {

// Lower bound first: with low above high the result is high.
double clampTo(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

TimelineViewport::TimelineViewport(
    double duration_, std::optional<double> start, std::optional<double> end)
    : duration(validDuration(duration_))
{
    if (start && end) {
        visibleStart = *start;
        visibleEnd = *end;
    } else {
        visibleStart = 0;
        visibleEnd = duration;
    }
    normalizeInPlace();
}

double TimelineViewport::validDuration(double value)
{
    // NaN, infinity, zero and negative values all become 0, which stands for no recording.
    return std::isfinite(value) && value > 0 ? value : 0;
}

double TimelineViewport::visibleDuration() const
{
    const double span = visibleEnd - visibleStart;
    return std::isnan(span) ? kMinimumVisibleDuration : std::max(kMinimumVisibleDuration, span);
}

bool TimelineViewport::isShowingFullDuration() const
{
    return std::abs(visibleStart) < 0.0001 && std::abs(visibleEnd - duration) < 0.0001;
}

TimelineViewport TimelineViewport::normalized(std::optional<double> newDuration) const
{
    TimelineViewport copy = *this;
    if (newDuration)
        copy.duration = validDuration(*newDuration);
    copy.normalizeInPlace();
    return copy;
}

void TimelineViewport::setDuration(double newDuration)
{
    duration = validDuration(newDuration);
    normalizeInPlace();
}

void TimelineViewport::fitToDuration(std::optional<double> newDuration)
{
    if (newDuration)
        duration = validDuration(*newDuration);
    visibleStart = 0;
    visibleEnd = duration;
    normalizeInPlace();
}

void TimelineViewport::normalizeInPlace()
{
    if (!(duration > 0) || !std::isfinite(duration)) {
        duration = 0;
        visibleStart = 0;
        visibleEnd = kMinimumVisibleDuration;
        return;
    }
    const double longest = std::max(duration, kMinimumVisibleDuration);
    double span = visibleEnd - visibleStart;
    // An empty, reversed or non-finite window gives no usable length, so the whole duration is
    // taken.
    if (!std::isfinite(span) || span <= 0)
        span = duration;
    // With a duration of 10, a window of 9.9 to 10 grows to 0.3 s, and the start is then pulled
    // back to 9.7 so that the end stays at 10.
    span = clampTo(span, kMinimumVisibleDuration, longest);
    // A recording of 0.2 s ends here with the window 0 to 0.2, though visibleDuration still
    // reports 0.3.
    if (duration <= span) {
        visibleStart = 0;
        visibleEnd = duration;
        return;
    }
    // A start that is no number falls back to the recording's start.
    const double start = std::isnan(visibleStart) ? 0 : visibleStart;
    visibleStart = clampTo(start, 0, std::max(0.0, duration - span));
    visibleEnd = visibleStart + span;
}

void TimelineViewport::pan(double seconds)
{
    if (!(duration > 0) || visibleDuration() >= duration) {
        fitToDuration();
        return;
    }
    if (!std::isfinite(seconds))
        return;
    // The length is taken before the start moves, so that stopping at an end shifts the window
    // without shrinking it.
    const double span = visibleDuration();
    visibleStart = clampTo(visibleStart + seconds, 0, std::max(0.0, duration - span));
    visibleEnd = visibleStart + span;
}

void TimelineViewport::zoom(double factor, double anchorTime)
{
    if (!(duration > 0) || !std::isfinite(factor) || factor <= 0)
        return;
    const double longest = std::max(duration, kMinimumVisibleDuration);
    const double current = clampTo(visibleDuration(), kMinimumVisibleDuration, longest);
    const double next = clampTo(current / factor, kMinimumVisibleDuration, longest);
    const double anchor = clampedTime(anchorTime);
    // The anchor's share of the window is kept. For a window of 10 to 30, factor 2 and anchor 15,
    // the share is 0.25 and the new window 12.5 to 22.5. An anchor outside the window counts as
    // lying on its nearer edge.
    const double ratio = clampTo((anchor - visibleStart) / current, 0, 1);
    visibleStart = anchor - next * ratio;
    visibleEnd = visibleStart + next;
    normalizeInPlace();
}

double TimelineViewport::clampedTime(double time) const
{
    // A time that is no number counts as the start.
    return clampTo(std::isnan(time) ? 0 : time, 0, duration);
}

double TimelineViewport::timeToX(double time, double width) const
{
    if (!(width > 0))
        return 0;
    // Times outside the window give positions outside the track: with a window of 10 to 20 and a
    // width of 200, time 5 lands at -100.
    return (clampedTime(time) - visibleStart) / visibleDuration() * width;
}

double TimelineViewport::xToTime(double x, double width) const
{
    if (!(width > 0))
        return visibleStart;
    const double ratio = clampTo(std::isnan(x) ? 0 : x / width, 0, 1);
    // The second clamp matters for recordings under 0.3 s, where the right edge would otherwise
    // give a time past the end.
    return clampedTime(visibleStart + ratio * visibleDuration());
}

std::optional<TimelineViewport::Span> TimelineViewport::visibleIntersection(
    double start, double end, double width) const
{
    if (!(width > 0))
        return std::nullopt;
    const double from = std::max(start, visibleStart);
    const double to = std::min(end, visibleEnd);
    // Stretches that only touch the window and NaN bounds both fail this test. For a window of 10
    // to 20 and a width of 200, the stretch 5 to 15 gives x 0 and width 100.
    if (!(from < to))
        return std::nullopt;
    const double x1 = timeToX(from, width);
    const double x2 = timeToX(to, width);
    return Span { x1, std::max(0.0, x2 - x1) };
}

} // namespace qv::ui
