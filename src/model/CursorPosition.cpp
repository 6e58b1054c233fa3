/*
 * Converts one cursor sample to and from a JSON object; reading assigns member by member, so a
 * failure part way leaves the earlier members of the target already changed.
 */
#include "model/CursorPosition.h"

#include "model/ModelJson.h"

namespace qv {

void to_json(nlohmann::json& json, const CursorPosition& sample)
{
    json = nlohmann::json::object();
    json::put(json, "id", sample.id);
    json::put(json, "timestamp", sample.timestamp);
    json::put(json, "position", sample.position);
}

void from_json(const nlohmann::json& json, CursorPosition& sample)
{
    json::expectObject(json);
    sample.id = json::required<Uuid>(json, "id");
    sample.timestamp = json::required<double>(json, "timestamp");
    sample.position = json::required<platform::Point>(json, "position");
}

} // namespace qv
