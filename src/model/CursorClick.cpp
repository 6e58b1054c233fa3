/*
 * Converts click kinds to and from text, and whole clicks to and from JSON objects. The kind is
 * stored as the text from rawValue rather than as a number, so reordering the enumerators leaves
 * saved clicks valid, but changing a text does not.
 */
#include "model/CursorClick.h"

#include "model/ModelJson.h"

namespace qv {

std::string_view rawValue(ClickType type)
{
    switch (type) {
    case ClickType::leftClick:
        return "leftClick";
    case ClickType::rightClick:
        return "rightClick";
    case ClickType::doubleClick:
        return "doubleClick";
    }
    // Only a value outside the enumerators gets here; it is written as a left click.
    return "leftClick";
}

std::optional<ClickType> clickTypeFromRawValue(std::string_view text)
{
    return json::enumFromRawValue(text, kAllClickTypes);
}

void to_json(nlohmann::json& json, ClickType type)
{
    json = std::string(rawValue(type));
}

void from_json(const nlohmann::json& json, ClickType& type)
{
    type = json::readEnum(json, kAllClickTypes);
}

void to_json(nlohmann::json& json, const CursorClick& click)
{
    json = nlohmann::json::object();
    json::put(json, "id", click.id);
    json::put(json, "timestamp", click.timestamp);
    json::put(json, "position", click.position);
    json::put(json, "clickType", click.clickType);
}

void from_json(const nlohmann::json& json, CursorClick& click)
{
    json::expectObject(json);
    // The id is replaced by the stored one, so a click keeps its identity across saving and
    // loading.
    click.id = json::required<Uuid>(json, "id");
    click.timestamp = json::required<double>(json, "timestamp");
    click.position = json::required<platform::Point>(json, "position");
    click.clickType = json::required<ClickType>(json, "clickType");
}

} // namespace qv
