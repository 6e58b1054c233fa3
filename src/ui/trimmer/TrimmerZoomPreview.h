#pragma once
// The camera picture's shrink at a time, and moving the zoom centre of the selected zoom segment
// or keyframe to a dropped point. (The preview draws the export's zoom: CanvasTimeline.)
//
// The shrink eases in before each zoom segment over the ramp it really has (a segment that starts
// earlier than its ease-in ramps from 0 over its start time, not over the whole ease-in), holds
// the shrink factor during the segment and eases back out after it; the first segment in stored
// order whose window holds the time decides.
//
// Thread: main (the model's).

#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"

#include <QObject>

#include <span>

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class TrimmerSelection;

namespace trimmerZoom {

inline constexpr double kCacheWindow = 0.033; // seconds
inline constexpr double kEaseFloor = 0.0001; // seconds

// Quintic ease in and out of `p` limited to 0...1.
double cinematicEase(double p);
double clampUnit(double v);
// The picture-in-picture scale at `time`, between `shrinkFactor` and 1.
double computePipScale(double time, std::span<const ZoomSegment> segments, double shrinkFactor);
// Moves the selected segment's focus (cursor following off, manual), else the selected (or last)
// keyframe's centre, which becomes the selected keyframe.
void updateZoomCenterNormalized(
    VideoTrimmerViewModel& model, TrimmerSelection& selection, platform::Point point);

} // namespace trimmerZoom

// `computePipScale` cached for kCacheWindow around the last computed time; a computed value is
// stored one turn of the main loop later, as the profiler's counts say.
class PipScaleCache : public QObject {
public:
    using QObject::QObject;
    double pipScale(double time, std::span<const ZoomSegment> segments, double shrinkFactor);
    double cachedPipScale() const { return m_cachedPipScale; }
    double lastPipScaleTime() const { return m_lastPipScaleTime; }

private:
    double m_cachedPipScale = 1.0;
    double m_lastPipScaleTime = -1.0;
};

} // namespace qv::ui
