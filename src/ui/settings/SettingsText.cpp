/*
 * Derives the settings window's fonts, secondary colour and number texts. label() combines font()
 * and makeSecondary(); the number functions stand alone and keep no state.
 */
#include "ui/settings/SettingsText.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

#include <cmath>

namespace qv::ui {

QFont SettingsText::font(Style style, const QWidget* widget)
{
    QFont font = widget ? widget->font() : QApplication::font();
    // Small sizes scale from the application's font, not the widget's, so they do not shrink twice
    // inside a parent already made small: at 10 points a caption is 8.5.
    const qreal size = QApplication::font().pointSizeF();
    switch (style) {
    case Style::body:
        break;
    case Style::headline:
        font.setWeight(QFont::DemiBold);
        break;
    case Style::subheadline:
        font.setPointSizeF(size * 0.92);
        break;
    case Style::footnote:
    case Style::caption:
        font.setPointSizeF(size * 0.85);
        break;
    }
    return font;
}

void SettingsText::makeSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.55f);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
}

QLabel* SettingsText::label(const QString& text, Style style, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font(style, parent));
    if (secondary)
        makeSecondary(label);
    return label;
}

QString SettingsText::oneDecimal(double value)
{
    if (std::isfinite(value) && std::abs(value) < 1e6)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 3);
}

QString SettingsText::wholePart(double value)
{
    // The limit keeps the cast within qlonglong, where nan, inf or 1e300 would be undefined.
    // Truncation goes toward zero, so -23.7 gives "-23".
    if (std::isfinite(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qlonglong>(std::trunc(value)));
    return QString::number(value, 'g', 3);
}

} // namespace qv::ui
