#pragma once
// Numbers, sizes and rectangles in the console lines' default textual forms: numbers as
// platform::shortestDecimal gives them (120 prints as 120.0), sizes as "(w, h)", rectangles as
// "(x, y, w, h)". Pure: any thread.

#include "model/BackgroundSettings.h"
#include "platform/core/Formatting.h"
#include "platform/core/Geometry.h"

#include <optional>
#include <string>

namespace qv {

struct ConsoleText {
    static std::string number(double value) { return platform::shortestDecimal(value); }
    static std::string size(platform::Size size);
    static std::string rect(const platform::Rect& rect);
    static std::string boolean(bool value) { return value ? "true" : "false"; }
    // "nil", or the settings field by field: "BackgroundSettings(type: gradient, ...)".
    static std::string background(const std::optional<BackgroundSettings>& settings);
};

} // namespace qv
