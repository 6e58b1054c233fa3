#include "model/CodableColor.h"

#include "model/ModelJson.h"

#include <QColor>

namespace qv {

CodableColor CodableColor::fromQColor(const QColor& color)
{
    // The extended form keeps components outside 0 to 1; every other form becomes RGB.
    QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    // An invalid colour has no components: it reads as transparent black rather than failing.
    if (!rgb.isValid())
        return CodableColor(0, 0, 0, 0);
    float r = 0, g = 0, b = 0, a = 0;
    rgb.getRgbF(&r, &g, &b, &a);
    return CodableColor(r, g, b, a);
}

QColor CodableColor::qColor() const
{
    // setRgbF switches to the extended RGB form for components outside 0 to 1, which keeps them.
    QColor color;
    color.setRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
        static_cast<float>(alpha));
    return color;
}

void to_json(nlohmann::json& json, const CodableColor& color)
{
    json = nlohmann::json::object();
    json::put(json, "red", color.red);
    json::put(json, "green", color.green);
    json::put(json, "blue", color.blue);
    json::put(json, "alpha", color.alpha);
}

void from_json(const nlohmann::json& json, CodableColor& color)
{
    json::expectObject(json);
    color = CodableColor(json::required<double>(json, "red"), json::required<double>(json, "green"),
        json::required<double>(json, "blue"), json::required<double>(json, "alpha"));
}

} // namespace qv
