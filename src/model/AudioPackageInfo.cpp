/*
 * Converts the audio package record to and from JSON text. encode and decode hand the document
 * helpers the file name, and the work on each member is done in to_json and from_json. Volumes
 * take their own path through the float helpers, which keep the text short and check the range.
 */
#include "model/AudioPackageInfo.h"

#include "model/Constants.h"
#include "model/ModelJson.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// A float written as the shortest decimal that reads back as the same float (0.8, not
// 0.800000011920929), the way the volumes were typed.
json::Json floatNumber(float value)
{
    if (!std::isfinite(value))
        throw ModelJsonError({}, "number is not finite");
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Reading the short text back as a double is what keeps it short: 0.8f gives "0.8" and then
    // the double 0.8, while a direct cast would give 0.800000011920929.
    double widened = 0;
    std::from_chars(buffer, result.ptr, widened);
    return json::number(widened);
}

float readFloat(const json::Json& value)
{
    double number = json::readDouble(value);
    // Checked before the cast, because converting a double beyond the float range is undefined.
    if (std::abs(number) > std::numeric_limits<float>::max())
        throw ModelJsonError({}, "number does not fit a 32-bit float");
    return static_cast<float>(number);
}

float requiredFloat(const json::Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw ModelJsonError(key, "is missing");
    // readFloat does not know which member it reads, so the key is added to its error here.
    try {
        return readFloat(*it);
    } catch (const ModelJsonError& error) {
        throw error.withOuterField(key);
    }
}

const std::string kFileName(Constants::audioPackageInfoFile);

} // namespace

void to_json(nlohmann::json& j, const AudioPackageInfo& info)
{
    j = json::Json::object();
    json::put(j, "format", info.format);
    json::put(j, "encoder", info.encoder);
    json::put(j, "exportMP3", info.exportMP3);
    // floatNumber reports its error without a field, so the member's name is added on the way out.
    try {
        j["sysVol"] = floatNumber(info.sysVol);
    } catch (const ModelJsonError& error) {
        throw error.withOuterField("sysVol");
    }
    try {
        j["micVol"] = floatNumber(info.micVol);
    } catch (const ModelJsonError& error) {
        throw error.withOuterField("micVol");
    }
}

void from_json(const nlohmann::json& j, AudioPackageInfo& info)
{
    json::expectObject(j);
    info.format = json::required<std::string>(j, "format");
    info.encoder = json::required<std::string>(j, "encoder");
    info.exportMP3 = json::required<bool>(j, "exportMP3");
    info.sysVol = requiredFloat(j, "sysVol");
    info.micVol = requiredFloat(j, "micVol");
}

std::string AudioPackageInfo::encode() const
{
    return json::dumpCompact(json::encodeDocument(*this, kFileName));
}

AudioPackageInfo AudioPackageInfo::decode(std::string_view text)
{
    return json::decodeDocument<AudioPackageInfo>(text, kFileName, kMaxFileBytes);
}

} // namespace qv
