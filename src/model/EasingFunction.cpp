/*
 * Converts easing names to and from their stored text; both readers compare with rawValue, so a
 * new curve needs a case there and an entry in kAllEasingFunctions.
 */
#include "model/EasingFunction.h"

#include "model/ModelJson.h"

namespace qv {

std::string_view rawValue(EasingFunction easing)
{
    switch (easing) {
    case EasingFunction::linear:
        return "linear";
    case EasingFunction::easeInOut:
        return "easeInOut";
    case EasingFunction::easeIn:
        return "easeIn";
    case EasingFunction::easeOut:
        return "easeOut";
    }
    // A value outside the enumeration is written as easeInOut, not linear.
    return "easeInOut";
}

std::optional<EasingFunction> easingFunctionFromRawValue(std::string_view text)
{
    return json::enumFromRawValue(text, kAllEasingFunctions);
}

void to_json(nlohmann::json& json, EasingFunction easing)
{
    json = std::string(rawValue(easing));
}

void from_json(const nlohmann::json& json, EasingFunction& easing)
{
    easing = json::readEnum(json, kAllEasingFunctions);
}

} // namespace qv
