#pragma once
// What kind of event drew attention. The raw value (the case name) is what an automatic zoom
// segment stores; the display name is what the analysis writes into its reasons.
// A plain value: any thread.

#include <optional>
#include <string_view>

namespace qv {

enum class AttentionKind {
    click,
    doubleClick,
    rightClick,
    textFieldClick,
    dropdownOpen,
    textSelection,
    dwell,
    repeatedActivity,
    legacyZoomEvent,
};

std::string_view rawValue(AttentionKind kind);
std::string_view displayName(AttentionKind kind);
// The case whose raw value equals `text` exactly, else nothing (display names don't match).
std::optional<AttentionKind> attentionKindFromRawValue(std::string_view text);

} // namespace qv
