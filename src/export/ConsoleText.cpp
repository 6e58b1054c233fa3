/*
 * Builds one-line console text from sizes, rectangles and optional background settings by joining
 * labels and formatted numbers. No state is kept between calls. An absent gradient, colour or
 * image is written as nil instead of being skipped, so a settings line has the same fields in the
 * same order whatever is set.
 */
#include "export/ConsoleText.h"

#include "model/StudioBackgroundType.h"

namespace qv {

std::string ConsoleText::size(platform::Size size)
{
    return "(" + number(size.width) + ", " + number(size.height) + ")";
}

std::string ConsoleText::rect(const platform::Rect& rect)
{
    return "(" + computed(rect.x) + ", " + computed(rect.y) + ", " + computed(rect.width) + ", "
        + computed(rect.height) + ")";
}

std::string ConsoleText::background(const std::optional<BackgroundSettings>& settings)
{
    if (!settings)
        return "nil";
    std::string text = "BackgroundSettings(type: " + std::string(rawValue(settings->type));
    // Only the count of the gradient's colours is printed, not their values: three colours give
    // "colors: 3 colors".
    if (settings->gradient) {
        text += ", gradient: GradientSettings(colors: "
            + std::to_string(settings->gradient->colors.size())
            + " colors, angle: " + number(settings->gradient->angle) + ")";
    } else {
        text += ", gradient: nil";
    }
    if (settings->color) {
        const auto& c = *settings->color;
        text += ", color: CodableColor(red: " + number(c.red) + ", green: " + number(c.green)
            + ", blue: " + number(c.blue) + ", alpha: " + number(c.alpha) + ")";
    } else {
        text += ", color: nil";
    }
    text += std::string(", imageURL: ") + (settings->imageURL ? settings->imageURL->text() : "nil");
    return text + ", opacity: " + number(settings->opacity) + ")";
}

} // namespace qv
