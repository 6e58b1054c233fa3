/*
 * Builds each text style as a fresh font from the application's font or the system's fixed-width
 * one, changing only size and weight.
 */
#include "ui/trimmer/TrimmerFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace qv::ui::trimmerFonts {

QFont sized(double pointSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QFont caption2()
{
    return sized(8.5);
}

QFont monospaced(double pointSize, QFont::Weight weight)
{
    // Starts from the system's fixed-width font, so the application font's family has no effect
    // here.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QFont caption2Monospaced()
{
    return monospaced(8.5, QFont::Normal);
}

QFont caption()
{
    return sized(9);
}

QFont subheadline()
{
    return sized(10);
}

QFont headline()
{
    return sized(10.5, QFont::DemiBold);
}

} // namespace qv::ui::trimmerFonts
