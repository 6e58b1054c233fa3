#pragma once
// One segment of the studio editor's timeline: a stretch of the source movie (start and
// duration as exact media times) and whether the export keeps it. Equal when the identifier,
// the stretch and the flag agree. A plain value: any thread.

#include "model/Uuid.h"
#include "platform/core/MediaTime.h"

namespace qv::ui {

struct TimelineSegment {
    struct TimeRange {
        platform::MediaTime start;
        platform::MediaTime duration;

        platform::MediaTime end() const { return start + duration; }
        bool operator==(const TimeRange&) const = default;
    };

    explicit TimelineSegment(TimeRange range, bool active = true, Uuid identifier = Uuid::create())
        : id(identifier)
        , timeRange(range)
        , isActive(active)
    {
    }

    Uuid id;
    TimeRange timeRange;
    bool isActive = true;

    double startTime() const { return timeRange.start.seconds(); }
    double endTime() const { return timeRange.end().seconds(); }
    double duration() const { return timeRange.duration.seconds(); }

    bool operator==(const TimelineSegment&) const = default;
};

} // namespace qv::ui
