#pragma once
// Texts made from dates and durations for file names and displays, and the application's
// translated texts. Thread: any.

#include <chrono>
#include <string>
#include <string_view>

namespace qv::platform {

// The date in local time as "y-MM-dd HH.mm.ss" (year unpadded, dots between the time's parts).
std::string formattedForFilename(std::chrono::system_clock::time_point date);
// Seconds as minutes and seconds, both two digits at least: 65 -> "01:05", 3725 -> "62:05";
// "00:00" for a value that is no finite number.
std::string formattedDuration(double seconds);
// The application's translation of a text; the text itself when there is none.
std::string local(std::string_view text);

} // namespace qv::platform
