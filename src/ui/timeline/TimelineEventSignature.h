#pragma once
// Stands for a list of recorded zoom events or camera keyframes when the timeline decides
// whether to draw its tracks again: the count and the first and last times (0 for an empty
// list). Two lists of the same length with the same ends sign alike, whatever lies between.
// A plain value: any thread.

#include "model/CameraKeyframe.h"
#include "model/ZoomEvent.h"

#include <vector>

namespace qv::ui {

struct TimelineEventSignature {
    long long count = 0;
    double firstTime = 0;
    double lastTime = 0;

    TimelineEventSignature() = default;
    explicit TimelineEventSignature(const std::vector<ZoomEvent>& events)
        : TimelineEventSignature(events, &ZoomEvent::timestamp)
    {
    }
    explicit TimelineEventSignature(const std::vector<CameraKeyframe>& keyframes)
        : TimelineEventSignature(keyframes, &CameraKeyframe::timestamp)
    {
    }

    bool operator==(const TimelineEventSignature&) const = default;

private:
    template <class T>
    TimelineEventSignature(const std::vector<T>& list, double T::*time)
        : count(static_cast<long long>(list.size()))
        , firstTime(list.empty() ? 0 : list.front().*time)
        , lastTime(list.empty() ? 0 : list.back().*time)
    {
    }
};

} // namespace qv::ui
