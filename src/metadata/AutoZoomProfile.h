#pragma once
// The automatic zoom profile carried in the analysis options. No step of the analysis reads
// it; only `balanced` has values. A plain value: any thread.

#include <optional>
#include <string_view>

namespace qv {

enum class AutoZoomProfile { conservative, balanced, cinematic };

std::string_view rawValue(AutoZoomProfile profile);
// The case whose raw value equals `text` exactly (letter case included), else nothing.
std::optional<AutoZoomProfile> autoZoomProfileFromRawValue(std::string_view text);

} // namespace qv
