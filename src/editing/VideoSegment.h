#pragma once
// One cut segment of the trimmer's cut mode: a stretch of the movie's timeline, kept unless
// marked for deletion. A time equal to `endTime` belongs to the next segment. Equal when the
// identifier, both times and the mark agree; the identifier is always new. A plain value: any
// thread.

#include "model/Uuid.h"
#include "platform/core/MediaTime.h"

#include <string>

namespace qv {

struct VideoSegment {
    VideoSegment(platform::MediaTime startTime_, platform::MediaTime endTime_,
        bool isMarkedForDeletion_ = false)
        : startTime(startTime_)
        , endTime(endTime_)
        , isMarkedForDeletion(isMarkedForDeletion_)
    {
    }

    const Uuid& id() const { return m_id; }
    platform::MediaTime startTime;
    platform::MediaTime endTime;
    bool isMarkedForDeletion = false;

    bool isActive() const { return !isMarkedForDeletion; }
    void setIsActive(bool active) { isMarkedForDeletion = !active; }
    platform::MediaTime duration() const { return endTime - startTime; }
    double durationInSeconds() const { return duration().seconds(); }
    double startTimeInSeconds() const { return startTime.seconds(); }
    double endTimeInSeconds() const { return endTime.seconds(); }
    // "1:05 - 2:05": whole minutes (never hours) and two-digit seconds, each side rounded to
    // the nearest second; "0:00" for a side that is no finite time.
    std::string formattedTimeRange() const;

    bool operator==(const VideoSegment&) const = default;

private:
    Uuid m_id = Uuid::create();
};

} // namespace qv
