#pragma once
// The system's own console lines: one line to standard output, whole, even when several
// threads print at once.

#include <string_view>

namespace qv::platform {

void consoleLine(std::string_view line);

} // namespace qv::platform
