/*
 * Prints a number with two decimals, so 2.5 gives 2.50.
 */
#include "editing/TrimmerText.h"

#include <cstdio>

namespace qv::trimmerText {

std::string twoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace qv::trimmerText
