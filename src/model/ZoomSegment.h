#pragma once
// The editor's unit of zoom: from `startTime` to `endTime` the picture is enlarged by
// `zoomLevel`, eased in before the start and out after the end, looking at a fixed focus point
// or following the cursor. The constructor brings every value into its range (a NaN start is 0, a
// NaN end makes the shortest segment); reading JSON refuses numbers that are not finite, fills
// seven optional keys with defaults but leaves the other values as stored; assigning a field
// applies no rule. A plain value: any thread.

#include "model/EasingFunction.h"
#include "model/Uuid.h"
#include "model/ZoomSegmentMode.h"
#include "platform/core/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace qv {

struct ZoomSegment {
    static constexpr double kMinimumDuration = 0.5; // shortest segment, seconds
    static constexpr double kDefaultDuration = 3.0; // length of a new segment, seconds
    static constexpr double kDefaultPanSmoothing = 0.75;
    static constexpr double kDefaultDeadZone = 0.06;

    // A closed range of seconds.
    struct TimeRange {
        double lower = 0;
        double upper = 0;
        bool operator==(const TimeRange&) const = default;
    };

    Uuid id = Uuid::create();
    double startTime = 0; // start of the full zoom (end of the ease in)
    double endTime = kMinimumDuration; // end of the full zoom (start of the ease out)
    double zoomLevel = 2.0; // 1 to 3
    double easeIn = 0.8; // 0.05 to 2 seconds
    double easeOut = 0.8; // 0.05 to 2 seconds
    EasingFunction easing = EasingFunction::easeInOut;
    double panSmoothing = kDefaultPanSmoothing; // 0 to 1
    double deadZone = kDefaultDeadZone; // 0 to 0.3, a fraction of the view
    ZoomSegmentMode mode = ZoomSegmentMode::manual;
    std::optional<platform::Point> focusPoint; // normalised, origin top left
    bool followCursor = false; // always true for automatic segments
    std::optional<std::string> autoReason;
    std::optional<std::string> attentionKind;

    ZoomSegment() = default;
    ZoomSegment(double startTime, double endTime, double zoomLevel = 2.0, double easeIn = 0.8,
        double easeOut = 0.8, EasingFunction easing = EasingFunction::easeInOut,
        double panSmoothing = kDefaultPanSmoothing, double deadZone = kDefaultDeadZone,
        ZoomSegmentMode mode = ZoomSegmentMode::manual,
        std::optional<platform::Point> focusPoint = std::nullopt, bool followCursor = false,
        std::optional<std::string> autoReason = std::nullopt,
        std::optional<std::string> attentionKind = std::nullopt, Uuid id = Uuid::create());

    double duration() const { return endTime - startTime; }
    TimeRange easeInRange() const;
    TimeRange bodyRange() const { return { startTime, endTime }; }
    TimeRange easeOutRange() const { return { endTime, endTime + easeOut }; }
    // Ease in, full zoom and ease out together.
    bool contains(double time) const;
    // The full zoom only.
    bool bodyContains(double time) const { return startTime <= time && time <= endTime; }
    // Only the full-zoom stretches count; segments that merely touch do not overlap.
    bool overlaps(const ZoomSegment& other) const
    {
        return startTime < other.endTime && other.startTime < endTime;
    }

    bool operator==(const ZoomSegment&) const = default;
};

void to_json(nlohmann::json& json, const ZoomSegment& segment);
void from_json(const nlohmann::json& json, ZoomSegment& segment);

} // namespace qv
