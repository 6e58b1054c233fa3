#pragma once
// The look of the custom cursor shown live while recording. Stored as its raw text (the
// "cursorStyle" setting); readers of a stored text that is no raw value fall back to `circle`.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class CursorStyle { circle, arrow, pointer, custom };

inline constexpr std::array<CursorStyle, 4> kAllCursorStyles { CursorStyle::circle,
    CursorStyle::arrow, CursorStyle::pointer, CursorStyle::custom };

std::string_view rawValue(CursorStyle style);
std::string_view displayName(CursorStyle style);
// Exact match only: "Circle" is no raw value.
std::optional<CursorStyle> cursorStyleFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, CursorStyle style);
void from_json(const nlohmann::json& json, CursorStyle& style);

} // namespace qv
