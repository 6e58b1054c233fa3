#include "export/ConsoleText.h"

#include <charconv>
#include <cmath>

namespace qv {

std::string ConsoleText::number(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

std::string ConsoleText::size(platform::Size size)
{
    return "(" + number(size.width) + ", " + number(size.height) + ")";
}

std::string ConsoleText::rect(const platform::Rect& rect)
{
    return "(" + number(rect.x) + ", " + number(rect.y) + ", " + number(rect.width) + ", "
        + number(rect.height) + ")";
}

} // namespace qv
