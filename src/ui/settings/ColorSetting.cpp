/*
 * Turns a QColor into nine characters of text and back, and keeps that text in the settings store.
 * Writing goes through text and reading through parse, so the two must agree on the form.
 */
#include "ui/settings/ColorSetting.h"

#include "platform/desktop/SettingsStore.h"

namespace qv::ui {

QString ColorSetting::text(const QColor& color)
{
    // Opaque red gives "#FFFF0000".
    return color.toRgb().name(QColor::HexArgb).toUpper();
}

std::optional<QColor> ColorSetting::parse(const QString& text)
{
    // The size test comes first because front() needs a non-empty string. "#FF0000", which has no
    // alpha, is refused here.
    if (text.size() != 9 || text.front() != QLatin1Char('#'))
        return std::nullopt;
    bool ok = false;
    const uint argb = text.mid(1).toUInt(&ok, 16);
    // toUInt takes a sign or "0x"; only eight plain digits are a colour.
    for (QChar c : text.mid(1))
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    if (!ok)
        return std::nullopt;
    return QColor::fromRgba(argb);
}

void ColorSetting::setColor(
    platform::SettingsStore& store, const QString& key, const std::optional<QColor>& color)
{
    if (!color || !color->isValid()) {
        store.remove(key);
        return;
    }
    store.setValue(key, text(*color));
}

std::optional<QColor> ColorSetting::color(const platform::SettingsStore& store, const QString& key)
{
    const QVariant stored = store.value(key);
    // The type is tested before converting, since toString would also turn a stored number into
    // text.
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return parse(stored.toString());
}

} // namespace qv::ui
