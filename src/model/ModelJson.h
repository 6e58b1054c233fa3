#pragma once
// Reading and writing the JSON forms of the studio model's records. Every record has hand-written
// `to_json`/`from_json` functions built from these helpers, so that required fields, optional
// fields and unknown keys behave as the record demands and every failure becomes a
// ModelJsonError naming the field. Shared forms: a point or a size is `[a, b]`, a rectangle
// `[[x, y], [width, height]]`, an identifier its 36-character text, an enumeration its raw text.
// Encode with write() or encodeDocument(), not `nlohmann::json j = record;`: nlohmann's
// converting constructor leaks what it built when a record's to_json throws.
// Free functions without state: any thread.

#include "model/ModelJsonError.h"
#include "model/Uuid.h"
#include "platform/core/Geometry.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv::json {

using Json = nlohmann::json;

template <class T> struct IsVector : std::false_type {
};
template <class T> struct IsVector<std::vector<T>> : std::true_type {
};

// --- reading ---------------------------------------------------------------------------------

void expectObject(const Json& value);
double readDouble(const Json& value);
bool readBool(const Json& value);
std::int64_t readInteger(const Json& value);
std::string readString(const Json& value);
platform::Point readPoint(const Json& value);
platform::Size readSize(const Json& value);
platform::Rect readRect(const Json& value);
Uuid readUuid(const Json& value);
std::filesystem::path readFileUrl(const Json& value);
std::chrono::system_clock::time_point readReferenceDate(const Json& value);

template <class T> T read(const Json& value);

template <class T> std::vector<T> readArray(const Json& value)
{
    if (!value.is_array())
        throw ModelJsonError({}, "expected an array");
    std::vector<T> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            items.push_back(read<T>(value[i]));
        } catch (const ModelJsonError& error) {
            throw error.withOuterField("[" + std::to_string(i) + "]");
        }
    }
    return items;
}

template <class T> T read(const Json& value)
{
    if constexpr (std::is_same_v<T, double>)
        return readDouble(value);
    else if constexpr (std::is_same_v<T, bool>)
        return readBool(value);
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return readInteger(value);
    else if constexpr (std::is_same_v<T, std::string>)
        return readString(value);
    else if constexpr (std::is_same_v<T, platform::Point>)
        return readPoint(value);
    else if constexpr (std::is_same_v<T, platform::Size>)
        return readSize(value);
    else if constexpr (std::is_same_v<T, platform::Rect>)
        return readRect(value);
    else if constexpr (std::is_same_v<T, Uuid>)
        return readUuid(value);
    else if constexpr (std::is_same_v<T, std::filesystem::path>)
        return readFileUrl(value);
    else if constexpr (std::is_same_v<T, std::chrono::system_clock::time_point>)
        return readReferenceDate(value);
    else if constexpr (IsVector<T>::value)
        return readArray<typename T::value_type>(value);
    else {
        T result {};
        from_json(value, result); // the record's or enumeration's own reader, found by ADL
        return result;
    }
}

// The value under a key that must be there (null counts as missing).
template <class T> T required(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end())
        throw ModelJsonError(key, "is missing");
    if (it->is_null())
        throw ModelJsonError(key, "must not be null");
    try {
        return read<T>(*it);
    } catch (const ModelJsonError& error) {
        throw error.withOuterField(key);
    }
}

// The value under a key that may be missing or null; a present value must be well formed.
template <class T> std::optional<T> optional(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    try {
        return read<T>(*it);
    } catch (const ModelJsonError& error) {
        throw error.withOuterField(key);
    }
}

template <class E, std::size_t N> E readEnum(const Json& value, const std::array<E, N>& cases)
{
    if (!value.is_string())
        throw ModelJsonError({}, "expected a string");
    const auto& text = value.get_ref<const std::string&>();
    for (E candidate : cases) {
        if (rawValue(candidate) == text)
            return candidate;
    }
    std::string allowed;
    for (E candidate : cases)
        allowed += (allowed.empty() ? "\"" : ", \"") + std::string(rawValue(candidate)) + "\"";
    throw ModelJsonError({}, "unknown value (expected one of " + allowed + ")");
}

template <class E, std::size_t N>
std::optional<E> enumFromRawValue(std::string_view text, const std::array<E, N>& cases)
{
    for (E candidate : cases) {
        if (rawValue(candidate) == text)
            return candidate;
    }
    return std::nullopt;
}

// --- writing ---------------------------------------------------------------------------------

// A JSON number; a value that is infinite or not a number cannot be written.
Json number(double value);
Json point(const platform::Point& value);
Json size(const platform::Size& value);
Json rect(const platform::Rect& value);
Json fileUrl(const std::filesystem::path& value);
Json referenceDate(std::chrono::system_clock::time_point value);

template <class T> Json write(const T& value)
{
    if constexpr (std::is_same_v<T, double>)
        return number(value);
    else if constexpr (
        std::is_same_v<T,
            bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::string>)
        return Json(value);
    else if constexpr (std::is_same_v<T, platform::Point>)
        return point(value);
    else if constexpr (std::is_same_v<T, platform::Size>)
        return size(value);
    else if constexpr (std::is_same_v<T, platform::Rect>)
        return rect(value);
    else if constexpr (std::is_same_v<T, Uuid>)
        return Json(value.toString());
    else if constexpr (std::is_same_v<T, std::filesystem::path>)
        return fileUrl(value);
    else if constexpr (std::is_same_v<T, std::chrono::system_clock::time_point>)
        return referenceDate(value);
    else if constexpr (IsVector<T>::value) {
        Json array = Json::array();
        for (std::size_t i = 0; i < value.size(); ++i) {
            try {
                array.push_back(write(value[i]));
            } catch (const ModelJsonError& error) {
                throw error.withOuterField("[" + std::to_string(i) + "]");
            }
        }
        return array;
    } else {
        Json result;
        to_json(result, value); // found by ADL
        return result;
    }
}

template <class T> void put(Json& object, const char* key, const T& value)
{
    try {
        object[key] = write(value);
    } catch (const ModelJsonError& error) {
        throw error.withOuterField(key);
    }
}

// Leaves the key out when the value is absent; no null is written.
template <class T> void putOptional(Json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        put(object, key, *value);
}

// --- documents -------------------------------------------------------------------------------

constexpr int kMaxNestingDepth = 64;

// Parses a whole document. Text larger than `maxBytes`, nested deeper than `maxDepth`, not
// valid JSON or not valid UTF-8 fails with an error naming `fileName`.
Json parseDocument(std::string_view text, const std::string& fileName, std::size_t maxBytes,
    int maxDepth = kMaxNestingDepth);

// Reads a file of at most `maxBytes` bytes; a missing, unreadable or larger file fails.
std::string readFile(const std::filesystem::path& file, std::size_t maxBytes);

// Indented, one member per line, keys sorted at every level, forward slashes escaped.
std::string dumpPretty(const Json& document);
// No whitespace; forward slashes escaped.
std::string dumpCompact(const Json& document);

template <class T>
T decodeDocument(std::string_view text, const std::string& fileName, std::size_t maxBytes)
{
    Json document = parseDocument(text, fileName, maxBytes);
    try {
        return read<T>(document);
    } catch (const ModelJsonError& error) {
        throw error.withFile(fileName);
    }
}

template <class T> Json encodeDocument(const T& value, const std::string& fileName)
{
    try {
        return write(value);
    } catch (const ModelJsonError& error) {
        throw error.withFile(fileName);
    }
}

} // namespace qv::json
