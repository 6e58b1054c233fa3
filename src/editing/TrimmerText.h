#pragma once
// Numbers in the trimmer's console lines: a double in its shortest form that reads back as the
// same value, with at least one digit after the point ("30.0", "12.5"), and "%.2f".
// Pure: any thread.

#include <string>

namespace qv::trimmerText {

std::string shortest(double value);
std::string twoDecimals(double value);

} // namespace qv::trimmerText
