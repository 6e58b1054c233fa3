#include "editing/TrimmerText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qv::trimmerText {

std::string shortest(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    std::string result(text, end);
    if (result.find_first_of(".e") == std::string::npos)
        result += ".0";
    return result;
}

std::string twoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace qv::trimmerText
