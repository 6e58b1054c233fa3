/*
 * Brings zoom segments into their permitted ranges, answers questions about the time they cover,
 * and converts them and their mode to and from JSON. The constructor clamps its numbers and
 * enforces the shortest length. The JSON reader assigns the fields directly and reapplies just two
 * of those rules: the focus point's limits and cursor following for automatic segments.
 */
#include "model/ZoomSegment.h"

#include "model/ModelJson.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Limits to lo..hi; a NaN from a broken caller becomes the lower bound rather than passing through.
double limited(double value, double lo, double hi)
{
    // Without this test a NaN would come out as the upper bound, because std::min returns its
    // first argument when the comparison fails: a NaN zoom level would become 3 instead of 1.
    if (std::isnan(value))
        return lo;
    return std::max(lo, std::min(hi, value));
}

std::optional<platform::Point> limitedFocus(const std::optional<platform::Point>& point)
{
    // No focus point stays no focus point; it must not turn into the corner 0, 0, which is a valid
    // focus.
    if (!point)
        return std::nullopt;
    return platform::Point { limited(point->x, 0, 1), limited(point->y, 0, 1) };
}

constexpr std::array<ZoomSegmentMode, 2> kModes = kAllZoomSegmentModes;

} // namespace

std::string_view rawValue(ZoomSegmentMode mode)
{
    // Whatever is not automatic is written as "manual", so a new mode needs its own case here.
    return mode == ZoomSegmentMode::automatic ? "auto" : "manual";
}

std::optional<ZoomSegmentMode> zoomSegmentModeFromRawValue(std::string_view text)
{
    return json::enumFromRawValue(text, kModes);
}

void to_json(nlohmann::json& json, ZoomSegmentMode mode)
{
    json = std::string(rawValue(mode));
}

void from_json(const nlohmann::json& json, ZoomSegmentMode& mode)
{
    mode = json::readEnum(json, kModes);
}

// Members are initialised in the order of their declaration, so endTime can build on the startTime
// already cleaned of NaN. A start of 10 with an end of 10.2 or 7 ends at 10.5; a NaN start with an
// end of 4 gives 0 to 4.
ZoomSegment::ZoomSegment(double startTime_, double endTime_, double zoomLevel_, double easeIn_,
    double easeOut_, EasingFunction easing_, double panSmoothing_, double deadZone_,
    ZoomSegmentMode mode_, std::optional<platform::Point> focusPoint_, bool followCursor_,
    std::optional<std::string> autoReason_, std::optional<std::string> attentionKind_, Uuid id_)
    : id(id_)
    , startTime(std::isnan(startTime_) ? 0.0 : startTime_)
    , endTime(std::isnan(endTime_) ? startTime + kMinimumDuration
                                   : std::max(endTime_, startTime + kMinimumDuration))
    , zoomLevel(limited(zoomLevel_, 1, 3))
    , easeIn(limited(easeIn_, 0.05, 2))
    , easeOut(limited(easeOut_, 0.05, 2))
    , easing(easing_)
    , panSmoothing(limited(panSmoothing_, 0, 1))
    , deadZone(limited(deadZone_, 0, 0.3))
    , mode(mode_)
    , focusPoint(limitedFocus(focusPoint_))
    , followCursor(followCursor_ || mode_ == ZoomSegmentMode::automatic)
    , autoReason(std::move(autoReason_))
    , attentionKind(std::move(attentionKind_))
{
}

ZoomSegment::TimeRange ZoomSegment::easeInRange() const
{
    // Cut off at the start of the recording: a segment starting at 0.3 with an ease of 0.8 gives 0
    // to 0.3, shorter than easeIn.
    return { std::max(0.0, startTime - easeIn), startTime };
}

bool ZoomSegment::contains(double time) const
{
    // Both ends count. With a start of 5, an end of 8 and eases of 0.5, the times 4.5 to 8.5 are
    // inside.
    return std::max(0.0, startTime - easeIn) <= time && time <= endTime + easeOut;
}

void to_json(nlohmann::json& json, const ZoomSegment& segment)
{
    json = nlohmann::json::object();
    json::put(json, "id", segment.id);
    json::put(json, "startTime", segment.startTime);
    json::put(json, "endTime", segment.endTime);
    json::put(json, "zoomLevel", segment.zoomLevel);
    json::put(json, "easeIn", segment.easeIn);
    json::put(json, "easeOut", segment.easeOut);
    json::put(json, "easing", segment.easing);
    json::put(json, "panSmoothing", segment.panSmoothing);
    json::put(json, "deadZone", segment.deadZone);
    json::put(json, "mode", segment.mode);
    json::putOptional(json, "focusPoint", segment.focusPoint);
    json::put(json, "followCursor", segment.followCursor);
    json::putOptional(json, "autoReason", segment.autoReason);
    json::putOptional(json, "attentionKind", segment.attentionKind);
}

void from_json(const nlohmann::json& json, ZoomSegment& segment)
{
    json::expectObject(json);
    segment.id = json::required<Uuid>(json, "id");
    segment.startTime = json::required<double>(json, "startTime");
    segment.endTime = json::required<double>(json, "endTime");
    segment.zoomLevel = json::required<double>(json, "zoomLevel");
    segment.easeIn = json::required<double>(json, "easeIn");
    segment.easeOut = json::required<double>(json, "easeOut");
    segment.easing = json::required<EasingFunction>(json, "easing");
    segment.panSmoothing
        = json::optional<double>(json, "panSmoothing").value_or(ZoomSegment::kDefaultPanSmoothing);
    segment.deadZone
        = json::optional<double>(json, "deadZone").value_or(ZoomSegment::kDefaultDeadZone);
    segment.mode = json::optional<ZoomSegmentMode>(json, "mode").value_or(ZoomSegmentMode::manual);
    // A stored x of 1.2 becomes 1 here.
    segment.focusPoint = limitedFocus(json::optional<platform::Point>(json, "focusPoint"));
    // Uses the mode just read, so it must come after it. An automatic segment follows the cursor
    // even when the stored value is false.
    segment.followCursor = json::optional<bool>(json, "followCursor").value_or(false)
        || segment.mode == ZoomSegmentMode::automatic;
    segment.autoReason = json::optional<std::string>(json, "autoReason");
    segment.attentionKind = json::optional<std::string>(json, "attentionKind");
}

} // namespace qv
