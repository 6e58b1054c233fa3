/*
 * Ties each background choice to two fixed texts, one for storage and one for display. Reading a
 * stored text back walks the list of all types and compares raw values, so rawValue is the single
 * source for both directions. A new type therefore needs an entry in the enum, in the list with
 * its size, and in both switches.
 */
#pragma once
// Background behind the capture, stored in the settings by its raw text.

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class BackgroundType {
    wallpaper,
    clear,
    black,
    white,
    gray,
    yellow,
    orange,
    green,
    blue,
    red,
    custom
};

// A type left out of this list could still be written by rawValue, but backgroundTypeFromRawValue
// would not find it again.
inline constexpr std::array<BackgroundType, 11> kAllBackgroundTypes {
    BackgroundType::wallpaper,
    BackgroundType::clear,
    BackgroundType::black,
    BackgroundType::white,
    BackgroundType::gray,
    BackgroundType::yellow,
    BackgroundType::orange,
    BackgroundType::green,
    BackgroundType::blue,
    BackgroundType::red,
    BackgroundType::custom,
};

// These texts are the stored form: changing one makes settings saved with the old text unreadable
// as that type.
constexpr std::string_view rawValue(BackgroundType type)
{
    switch (type) {
    case BackgroundType::wallpaper:
        return "wallpaper";
    case BackgroundType::clear:
        return "clear";
    case BackgroundType::black:
        return "black";
    case BackgroundType::white:
        return "white";
    case BackgroundType::gray:
        return "gray";
    case BackgroundType::yellow:
        return "yellow";
    case BackgroundType::orange:
        return "orange";
    case BackgroundType::green:
        return "green";
    case BackgroundType::blue:
        return "blue";
    case BackgroundType::red:
        return "red";
    case BackgroundType::custom:
        return "custom";
    }
    return {};
}

// The match is exact, including case: "gray" gives the gray type, while "Gray", its display name,
// gives nullopt.
constexpr std::optional<BackgroundType> backgroundTypeFromRawValue(std::string_view raw)
{
    for (BackgroundType type : kAllBackgroundTypes)
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

// The raw value with its first letter capitalised.
constexpr std::string_view displayName(BackgroundType type)
{
    switch (type) {
    case BackgroundType::wallpaper:
        return "Wallpaper";
    case BackgroundType::clear:
        return "Clear";
    case BackgroundType::black:
        return "Black";
    case BackgroundType::white:
        return "White";
    case BackgroundType::gray:
        return "Gray";
    case BackgroundType::yellow:
        return "Yellow";
    case BackgroundType::orange:
        return "Orange";
    case BackgroundType::green:
        return "Green";
    case BackgroundType::blue:
        return "Blue";
    case BackgroundType::red:
        return "Red";
    case BackgroundType::custom:
        return "Custom";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return {};
}

} // namespace qv
