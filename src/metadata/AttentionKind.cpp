/*
 * Converts attention kinds to their raw and display texts, and raw texts back to kinds, through
 * one table indexed by the enum's numeric value.
 */
#include "metadata/AttentionKind.h"

#include <array>
#include <utility>

namespace qv {

namespace {

// Rows must follow the enum's declaration order: dwell has value 6 and reads row 6. A kind
// appended to the enum without a row here would index past the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kKinds { {
    { "click", "click" },
    { "doubleClick", "double click" },
    { "rightClick", "right click" },
    { "textFieldClick", "text field click" },
    { "dropdownOpen", "dropdown open" },
    { "textSelection", "text selection" },
    { "dwell", "dwell" },
    { "repeatedActivity", "repeated activity" },
    { "legacyZoomEvent", "legacy zoom" },
} };

} // namespace

std::string_view rawValue(AttentionKind kind)
{
    return kKinds[static_cast<std::size_t>(kind)].first;
}

std::string_view displayName(AttentionKind kind)
{
    return kKinds[static_cast<std::size_t>(kind)].second;
}

std::optional<AttentionKind> attentionKindFromRawValue(std::string_view text)
{
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i].first == text)
            return static_cast<AttentionKind>(i);
    return std::nullopt;
}

} // namespace qv
