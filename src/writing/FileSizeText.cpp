/*
 * Picks a unit by magnitude and prints the rounded value without trailing zeros.
 */
#include "writing/FileSizeText.h"

#include <cmath>
#include <cstdio>

namespace qv {

namespace {
std::string trimmed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Only digits after a point are stripped: "1.0" becomes "1", but "100" keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}
} // namespace

std::string formattedFileSize(int64_t bytes)
{
    if (bytes == 0)
        return "Zero KB";
    const double b = static_cast<double>(bytes);
    const double magnitude = std::fabs(b);
    // Limits sit where rounding would reach 1000: 999499 gives "999 KB", 999500 "1 MB".
    if (magnitude < 999'500)
        return trimmed(std::max(1.0, std::round(magnitude / 1e3)) * (b < 0 ? -1 : 1), 0) + " KB";
    if (magnitude < 999'950'000)
        return trimmed(b / 1e6, 1) + " MB";
    return trimmed(b / 1e9, 2) + " GB";
}

} // namespace qv
