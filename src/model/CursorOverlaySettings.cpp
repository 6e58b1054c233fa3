/*
 * Builds the cursor overlay settings within fixed ranges and converts them to and from JSON. The
 * ranges are applied only in the constructor; from_json assigns the fields directly, so numbers
 * read from JSON are kept as they stand. Both JSON functions must use the same keys.
 */
#include "model/CursorOverlaySettings.h"

#include "model/ModelJson.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
// Limits to lo..hi; a NaN from a broken caller becomes the lower bound rather than passing through.
double limited(double value, double lo, double hi)
{
    // Must come before the limits: a comparison with NaN is false, so std::min(hi, value) would
    // return hi and the result would be the upper bound. Infinities need no such test and end at
    // the nearer bound.
    if (std::isnan(value))
        return lo;
    return std::max(lo, std::min(hi, value));
}
} // namespace

// Out-of-range numbers are moved to the nearest bound instead of being refused: a scale of 5
// becomes 3, and a click duration of 0 becomes 0.05, so a duration built here is never zero.
// Fields assigned afterwards are not limited again.
CursorOverlaySettings::CursorOverlaySettings(bool enabled_, double scale_, double smoothing_,
    double clickScale_, double clickDuration_, bool hideSystemCursor_, bool motionBlurEnabled_,
    double motionBlurIntensity_, double motionBlurThreshold_, CursorAnimationSpeed animationSpeed_)
    : enabled(enabled_)
    , scale(limited(scale_, 1.0, 3.0))
    , smoothing(limited(smoothing_, 0.0, 1.0))
    , clickScale(limited(clickScale_, 1.0, 2.0))
    , clickDuration(limited(clickDuration_, 0.05, 0.5))
    , hideSystemCursor(hideSystemCursor_)
    , motionBlurEnabled(motionBlurEnabled_)
    , motionBlurIntensity(limited(motionBlurIntensity_, 0.0, 1.0))
    , motionBlurThreshold(limited(motionBlurThreshold_, 0.1, 3.0))
    , animationSpeed(animationSpeed_)
{
}

const CursorOverlaySettings& CursorOverlaySettings::defaultSettings()
{
    // Built on the first call, which C++ makes safe across threads, then shared by all callers;
    // copy it to change a value.
    static const CursorOverlaySettings settings;
    return settings;
}

void to_json(nlohmann::json& json, const CursorOverlaySettings& settings)
{
    // Starting from a new object drops whatever the target held before.
    json = nlohmann::json::object();
    json::put(json, "enabled", settings.enabled);
    json::put(json, "scale", settings.scale);
    json::put(json, "smoothing", settings.smoothing);
    json::put(json, "clickScale", settings.clickScale);
    json::put(json, "clickDuration", settings.clickDuration);
    json::put(json, "hideSystemCursor", settings.hideSystemCursor);
    json::put(json, "motionBlurEnabled", settings.motionBlurEnabled);
    json::put(json, "motionBlurIntensity", settings.motionBlurIntensity);
    json::put(json, "motionBlurThreshold", settings.motionBlurThreshold);
    json::put(json, "animationSpeed", settings.animationSpeed);
}

void from_json(const nlohmann::json& json, CursorOverlaySettings& settings)
{
    json::expectObject(json);
    // Each value goes straight into the caller's object, so if a later read throws, the object
    // holds a mix of new and old settings. Read into a temporary where that matters.
    settings.enabled = json::required<bool>(json, "enabled");
    settings.scale = json::required<double>(json, "scale");
    settings.smoothing = json::required<double>(json, "smoothing");
    settings.clickScale = json::required<double>(json, "clickScale");
    settings.clickDuration = json::required<double>(json, "clickDuration");
    settings.hideSystemCursor = json::required<bool>(json, "hideSystemCursor");
    settings.motionBlurEnabled = json::required<bool>(json, "motionBlurEnabled");
    settings.motionBlurIntensity = json::required<double>(json, "motionBlurIntensity");
    settings.motionBlurThreshold = json::required<double>(json, "motionBlurThreshold");
    settings.animationSpeed = json::required<CursorAnimationSpeed>(json, "animationSpeed");
}

} // namespace qv
