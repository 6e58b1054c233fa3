#pragma once
// Texts made from numbers, dates and durations for console lines, file names and displays, and
// the application's translated texts. Thread: any.

#include <chrono>
#include <string>
#include <string_view>

namespace qv::platform {

// The shortest decimal that reads back as the same double, with at least one digit after the
// point, in plain digits from 1e-4 up to 1e16 and with an exponent outside: 120 -> "120.0",
// 0.1 -> "0.1", 1000000 -> "1000000.0", 1e-05 -> "1e-05", 1e21 -> "1e+21"; "nan", "inf" and
// "-inf" otherwise.
std::string shortestDecimal(double value);
// The same form for a number computed from decimal values (a frame from a centre and a width
// fraction), rounded first to `significantDigits` significant digits, which leaves out the
// binary arithmetic's last bits: 1632 + 211.2 - 422.4 -> "1420.8", not "1420.8000000000002".
std::string shortestDecimal(double value, int significantDigits);
// "true" or "false", as the console lines print a flag.
inline const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// The date in local time as "y-MM-dd HH.mm.ss" (year unpadded, dots between the time's parts).
std::string formattedForFilename(std::chrono::system_clock::time_point date);
// Seconds as minutes and seconds, both two digits at least: 65 -> "01:05", 3725 -> "62:05";
// "00:00" for a value that is no finite number.
std::string formattedDuration(double seconds);
// The application's translation of a text; the text itself when there is none.
std::string local(std::string_view text);

} // namespace qv::platform
