/*
 * Maps each output shape to its ratio and label, and grows a picture size to that ratio. The size
 * calculation takes its ratio from the same table, and a shape without one leaves the size alone.
 */
#include "editing/OutputAspectRatio.h"

namespace qv {

std::optional<double> ratioOf(OutputAspectRatio ratio)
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

std::string displayNameOf(OutputAspectRatio ratio)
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

platform::Size outputSizeFor(OutputAspectRatio ratio, platform::Size size)
{
    const auto r = ratioOf(ratio);
    // The negated test also catches a NaN height, so the division below never sees zero or NaN.
    if (!r || !(size.height > 0))
        return size;
    // Too narrow, so the width grows: 1200 by 1200 at 4:3 becomes 1600 by 1200.
    if (size.width / size.height < *r)
        return { size.height * *r, size.height };
    // Too wide or already matching, so the height follows from the width: 1920 by 1080 at 1:1
    // becomes 1920 by 1920.
    return { size.width, size.width / *r };
}

} // namespace qv
