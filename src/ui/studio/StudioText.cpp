/*
 * Turns times in seconds into text, as a plain number or as minutes and seconds.
 */
#include "ui/studio/StudioText.h"

#include "export/ConsoleText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace qv::ui::studioText {

std::string seconds(double value)
{
    return ConsoleText::number(value);
}

std::string formatTime(double seconds)
{
    // The limit lies below 2^63, about 9.22e18, so the cast cannot overflow. 75.9 becomes 75, then
    // "1:15".
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18)
        return "0:00";
    const auto whole = static_cast<std::int64_t>(seconds); // truncates toward zero
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
        static_cast<long long>(whole % 60));
    return text;
}

} // namespace qv::ui::studioText
