/*
 * Turns doubles, dates and durations into strings through fixed stack buffers, and looks up
 * translations through Qt. The two-argument shortestDecimal rounds its value and passes it to the
 * one-argument form, so both print in one style.
 */
#include "platform/core/Formatting.h"

#include <QCoreApplication>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace qv::platform {

std::string shortestDecimal(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // Plain digits from 1e-4 up to 1e16, an exponent outside: 1000000.0, not the shorter
    // 1e+06 that to_chars would pick.
    const double magnitude = std::fabs(value);
    const bool scientific = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16);
    // The longest text is a sign, 17 digits, a point and an exponent such as e-308, 24 characters
    // in all, so to_chars cannot run out of room here.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value,
        scientific ? std::chars_format::scientific : std::chars_format::fixed);
    std::string out(text, result.ptr);
    // The fixed form of a whole number has no point: 120 arrives as "120" and leaves as "120.0",
    // while "1e+21" is kept.
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

std::string shortestDecimal(double value, int significantDigits)
{
    if (!std::isfinite(value) || significantDigits < 1)
        return shortestDecimal(value);
    // Through text, as rounding to decimal digits is defined; to_chars and from_chars ignore the
    // locale.
    char text[64];
    const auto written = std::to_chars(
        text, text + sizeof text, value, std::chars_format::general, significantDigits);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return shortestDecimal(rounded);
}

std::string formattedForFilename(std::chrono::system_clock::time_point date)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local {};
    // A date whose year does not fit std::tm gives an empty string, which callers must expect.
    if (!::localtime_r(&seconds, &local))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900,
        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string formattedDuration(double seconds)
{
    // The bound lies just below 2^63, so the cast to long long stays in range.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18)
        return "00:00";
    const auto whole = static_cast<long long>(std::floor(std::fabs(seconds)));
    char text[48];
    // The fraction is cut from the magnitude and the sign appears from -1 down: -65.9 gives
    // "-01:05", -0.5 gives "00:00".
    std::snprintf(
        text, sizeof text, "%s%02lld:%02lld", seconds <= -1 ? "-" : "", whole / 60, whole % 60);
    return text;
}

std::string local(std::string_view text)
{
    // A string_view need not end in a null character, which translate needs.
    const std::string source(text);
    return QCoreApplication::translate("Localizable", source.c_str()).toStdString();
}

} // namespace qv::platform
