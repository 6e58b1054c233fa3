#pragma once
// One cut segment of the trimmer's cut mode: a stretch of the movie, kept unless marked for
// deletion. A plain value: any thread.

#include "model/Uuid.h"

namespace qv {

struct VideoSegment {
    Uuid id = Uuid::create();
    double startTime = 0; // seconds of the movie
    double endTime = 0;
    bool isMarkedForDeletion = false;

    bool isActive() const { return !isMarkedForDeletion; }
    bool operator==(const VideoSegment&) const = default;
};

} // namespace qv
