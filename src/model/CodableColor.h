#pragma once
// A colour as four components in the scale 0 to 1 (stored unchanged, never clamped), with its
// JSON form {"red", "green", "blue", "alpha"} and conversions to and from QColor, the desktop's
// colour type. A plain value: any thread.

#include <nlohmann/json_fwd.hpp>

class QColor;

namespace qv {

struct CodableColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1.0;

    CodableColor() = default;
    CodableColor(double red_, double green_, double blue_, double alpha_ = 1.0)
        : red(red_)
        , green(green_)
        , blue(blue_)
        , alpha(alpha_)
    {
    }

    // Converts the colour to RGB first (an HSV, HSL or CMYK colour becomes its RGB
    // equivalent); the record holds the converted components.
    static CodableColor fromQColor(const QColor& color);
    QColor qColor() const;

    bool operator==(const CodableColor&) const = default;
};

// Every component is required when reading; a non-finite component cannot be written.
void to_json(nlohmann::json& json, const CodableColor& color);
void from_json(const nlohmann::json& json, CodableColor& color);

} // namespace qv
