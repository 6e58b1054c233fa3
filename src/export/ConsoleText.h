#pragma once
// Numbers, sizes and rectangles in the console lines' default textual forms: numbers as
// platform::shortestDecimal gives them (120 prints as 120.0), sizes as "(w, h)", rectangles as
// "(x, y, w, h)". What the compositor computes from the settings (a frame, its corners'
// radius) prints to 12 significant digits, without the arithmetic's last bits
// ("1420.8", not "1420.8000000000002"). Pure: any thread.

#include "model/BackgroundSettings.h"
#include "platform/core/Formatting.h"
#include "platform/core/Geometry.h"

#include <optional>
#include <string>

namespace qv {

struct ConsoleText {
    static std::string number(double value) { return platform::shortestDecimal(value); }
    static std::string computed(double value) { return platform::shortestDecimal(value, 12); }
    static std::string size(platform::Size size);
    // Of computed numbers.
    static std::string rect(const platform::Rect& rect);
    static std::string boolean(bool value) { return value ? "true" : "false"; }
    // "nil", or the settings field by field: "BackgroundSettings(type: gradient, ...)".
    static std::string background(const std::optional<BackgroundSettings>& settings);
};

} // namespace qv
