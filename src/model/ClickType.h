/*
 * Declares the kinds of click with their text and JSON conversions, which CursorClick.cpp defines.
 */
#pragma once
// The kind of a recorded click.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class ClickType { leftClick, rightClick, doubleClick };

// Reading searches this list, so a new kind must be added here and the count raised.
inline constexpr std::array<ClickType, 3> kAllClickTypes { ClickType::leftClick,
    ClickType::rightClick, ClickType::doubleClick };

std::string_view rawValue(ClickType type);
std::optional<ClickType> clickTypeFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, ClickType type);
void from_json(const nlohmann::json& json, ClickType& type);

} // namespace qv
