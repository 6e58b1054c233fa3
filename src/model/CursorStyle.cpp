/*
 * Maps each cursor look to its stored text and its label, and finds a look again by comparing a
 * text with rawValue over the case list, so both directions share one table of texts.
 */
#include "model/CursorStyle.h"

#include "model/ModelJson.h"

namespace qv {

std::string_view rawValue(CursorStyle style)
{
    switch (style) {
    case CursorStyle::circle:
        return "circle";
    case CursorStyle::arrow:
        return "arrow";
    case CursorStyle::pointer:
        return "pointer";
    case CursorStyle::custom:
        return "custom";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "circle";
}

std::string_view displayName(CursorStyle style)
{
    switch (style) {
    case CursorStyle::circle:
        return "Circle";
    case CursorStyle::arrow:
        return "Arrow";
    case CursorStyle::pointer:
        return "Pointer";
    case CursorStyle::custom:
        return "Custom";
    }
    return "Circle";
}

std::optional<CursorStyle> cursorStyleFromRawValue(std::string_view text)
{
    return json::enumFromRawValue(text, kAllCursorStyles);
}

void to_json(nlohmann::json& json, CursorStyle style)
{
    json = std::string(rawValue(style));
}

void from_json(const nlohmann::json& json, CursorStyle& style)
{
    style = json::readEnum(json, kAllCursorStyles);
}

} // namespace qv
