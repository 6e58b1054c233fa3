#pragma once
// The stretch of the recording the trimmer's timeline shows: the recording's duration and the
// visible window, in seconds, kept consistent with each other, and the mapping between times
// and x positions in a track of a given width. Every track of the timeline reads one copy.
//
// After construction, normalized(), setDuration(), fitToDuration(), zoom() and pan(): the
// duration is finite and above 0, or exactly 0 (with the window 0…0.3); otherwise
// 0 ≤ visibleStart < visibleEnd ≤ duration and the window is the whole recording or a stretch
// of at least 0.3 s. Equality is exact in all three fields. A plain value: any thread.

#include <optional>

namespace qv::ui {

class TimelineViewport {
public:
    static constexpr double kMinimumVisibleDuration = 0.3;

    // A lone start or end is ignored: the window is then the whole recording.
    TimelineViewport(double duration = 0, std::optional<double> visibleStart = std::nullopt,
        std::optional<double> visibleEnd = std::nullopt);

    double duration = 0;
    double visibleStart = 0;
    double visibleEnd = kMinimumVisibleDuration;

    // The window's length, never below 0.3 s (also for a recording shorter than that).
    double visibleDuration() const;
    bool isShowingFullDuration() const;

    TimelineViewport normalized(std::optional<double> duration = std::nullopt) const;
    // Keeps the window where it is as far as the new duration allows.
    void setDuration(double duration);
    void fitToDuration(std::optional<double> duration = std::nullopt);
    // Moves the window by `seconds`, stopping at the recording's ends; with the whole
    // recording visible it stays (or becomes) the whole recording.
    void pan(double seconds);
    // Divides the window's length by `factor` (above 1 zooms in) around `anchorTime`, which
    // keeps its place in the window unless an end of the recording pushes it.
    void zoom(double factor, double anchorTime);

    // x of a time (clamped into the recording, not the window) in a track `width` wide.
    double timeToX(double time, double width) const;
    // The time under x, within the window and the recording.
    double xToTime(double x, double width) const;

    struct Span {
        double x = 0;
        double width = 0;
        bool operator==(const Span&) const = default;
    };
    // The visible part of start…end as a left edge and a width; nothing when none shows.
    std::optional<Span> visibleIntersection(double start, double end, double width) const;

    bool operator==(const TimelineViewport&) const = default;

private:
    static double validDuration(double duration);
    void normalizeInPlace();
    double clampedTime(double time) const;
};

} // namespace qv::ui
