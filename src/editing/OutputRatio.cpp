/*
 * Converts output shapes to and from their text and computes the canvas that holds a source at the
 * chosen ratio. Parsing runs each candidate through the same function that writes the text, so the
 * two directions can't drift apart.
 */
#include "editing/OutputRatio.h"

namespace qv::outputAspectRatio {

// The views point at string literals, so they stay valid for the whole run.
std::string_view rawValue(OutputAspectRatio ratio)
{
    switch (ratio) {
    case OutputAspectRatio::original:
        return "Original";
    case OutputAspectRatio::ratio16x9:
        return "16:9";
    case OutputAspectRatio::ratio1x1:
        return "1:1";
    case OutputAspectRatio::ratio4x3:
        return "4:3";
    case OutputAspectRatio::ratio9x16:
        return "9:16";
    case OutputAspectRatio::ratio3x4:
        return "3:4";
    case OutputAspectRatio::ratio4x5:
        return "4:5";
    }
    return "Original";
}

std::optional<OutputAspectRatio> fromRawValue(std::string_view text)
{
    // A shape missing from allCases could be written but not read back. The match is exact, so
    // "original" in lower case finds nothing.
    for (OutputAspectRatio candidate : allCases) {
        if (rawValue(candidate) == text)
            return candidate;
    }
    return std::nullopt;
}

std::optional<double> ratio(OutputAspectRatio ratio)
{
    switch (ratio) {
    case OutputAspectRatio::original:
        return std::nullopt;
    case OutputAspectRatio::ratio16x9:
        return 16.0 / 9.0;
    case OutputAspectRatio::ratio1x1:
        return 1.0;
    case OutputAspectRatio::ratio4x3:
        return 4.0 / 3.0;
    case OutputAspectRatio::ratio9x16:
        return 9.0 / 16.0;
    case OutputAspectRatio::ratio3x4:
        return 3.0 / 4.0;
    case OutputAspectRatio::ratio4x5:
        return 4.0 / 5.0;
    }
    return std::nullopt;
}

platform::Size outputSize(OutputAspectRatio which, platform::Size size)
{
    const std::optional<double> r = ratio(which);
    if (!r)
        return size;
    const double aspect = size.width / size.height;
    // 1080 by 1920 at 4:5 has aspect 0.5625, below 0.8, so it becomes 1536 by 1920. A positive
    // width over zero height gives infinity and takes the other branch.
    if (aspect < *r)
        return { size.height * *r, size.height };
    // Also where the aspect is no number (0 by 0): the width stays.
    return { size.width, size.width / *r };
}

} // namespace qv::outputAspectRatio
