/*
 * Maps each cursor speed to its stored text and to two smoothing numbers, and reads it back from
 * text or JSON. Both numbers fall as the speed rises, and a value outside the enumerators gets the
 * text and numbers of quick throughout.
 */
#include "model/CursorAnimationSpeed.h"

#include "model/ModelJson.h"

namespace qv {

std::string_view rawValue(CursorAnimationSpeed speed)
{
    switch (speed) {
    case CursorAnimationSpeed::slow:
        return "Slow";
    case CursorAnimationSpeed::mellow:
        return "Mellow";
    case CursorAnimationSpeed::quick:
        return "Quick";
    case CursorAnimationSpeed::rapid:
        return "Rapid";
    }
    return "Quick";
}

// A shorter half-life catches up sooner: at 0.06 s, half the distance is left after 0.06 s and a
// quarter after 0.12 s.
double halfLife(CursorAnimationSpeed speed)
{
    switch (speed) {
    case CursorAnimationSpeed::slow:
        return 0.2;
    case CursorAnimationSpeed::mellow:
        return 0.12;
    case CursorAnimationSpeed::quick:
        return 0.06;
    case CursorAnimationSpeed::rapid:
        return 0.02;
    }
    // Must stay equal to the quick case, as must the fallbacks of the other two switches.
    return 0.06;
}

double easingStrength(CursorAnimationSpeed speed)
{
    switch (speed) {
    case CursorAnimationSpeed::slow:
        return 3.0;
    case CursorAnimationSpeed::mellow:
        return 2.0;
    case CursorAnimationSpeed::quick:
        return 1.5;
    case CursorAnimationSpeed::rapid:
        return 1.0;
    }
    return 1.5;
}

std::optional<CursorAnimationSpeed> cursorAnimationSpeedFromRawValue(std::string_view text)
{
    return json::enumFromRawValue(text, kAllCursorAnimationSpeeds);
}

void to_json(nlohmann::json& json, CursorAnimationSpeed speed)
{
    json = std::string(rawValue(speed));
}

void from_json(const nlohmann::json& json, CursorAnimationSpeed& speed)
{
    speed = json::readEnum(json, kAllCursorAnimationSpeeds);
}

} // namespace qv
