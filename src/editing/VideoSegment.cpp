/*
 * Writes a segment's start and end as minutes and seconds, such as 1:05 - 2:10.
 */
#include "editing/VideoSegment.h"

#include <cmath>
#include <cstdio>

namespace qv {

namespace {
std::string minutesAndSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return "0:00";
    // Rounded before the split, so 59.6 gives 1:00 and not 0:60; −0.3 rounds to 0 and gets no
    // minus.
    const long long whole = std::llround(std::fabs(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld:%02lld", seconds < 0 && whole > 0 ? "-" : "",
        whole / 60, whole % 60);
    return text;
}
} // namespace

std::string VideoSegment::formattedTimeRange() const
{
    return minutesAndSeconds(startTimeInSeconds()) + " - " + minutesAndSeconds(endTimeInSeconds());
}

} // namespace qv
