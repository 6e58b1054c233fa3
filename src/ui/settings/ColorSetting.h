#pragma once
// A colour kept in the user's settings as "#AARRGGBB" text (alpha first, then red, green and
// blue, two hexadecimal digits each), so it travels with its opacity. Any other stored value
// reads as no colour.
// Thread: main (the store itself is safe on any thread).

#include <QColor>
#include <QString>

#include <optional>

namespace qv::platform {
class SettingsStore;
}

namespace qv::ui {

class ColorSetting {
public:
    // Stores the colour under the key, or removes the key for no colour.
    static void setColor(
        platform::SettingsStore& store, const QString& key, const std::optional<QColor>& color);
    static std::optional<QColor> color(const platform::SettingsStore& store, const QString& key);

    static QString text(const QColor& color);
    static std::optional<QColor> parse(const QString& text);
};

} // namespace qv::ui
