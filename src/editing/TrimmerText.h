#pragma once
// Numbers in the trimmer's console lines with two decimals ("%.2f"); the shortest form is
// platform::shortestDecimal. Pure: any thread.

#include <string>

namespace qv::trimmerText {

std::string twoDecimals(double value);

} // namespace qv::trimmerText
