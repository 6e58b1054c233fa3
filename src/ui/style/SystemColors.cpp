/*
 * Each function picks a palette role and shares one helper that scales the colour's alpha.
 */
#include "ui/style/SystemColors.h"

namespace qv::ui::SystemColors {
namespace {

QColor at(const QPalette& palette, QPalette::ColorRole role, double opacity)
{
    // Read from the active group whatever the palette's current one, so colours stay the same in
    // an inactive window.
    QColor color = palette.color(QPalette::Active, role);
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace

QColor blue(const QPalette& palette, double opacity)
{
    return at(palette, QPalette::Highlight, opacity);
}

QColor gray(const QPalette& palette, double opacity)
{
    return at(palette, QPalette::Mid, opacity);
}

QColor secondary(const QPalette& palette, double opacity)
{
    return at(palette, QPalette::PlaceholderText, opacity);
}

QColor primary(const QPalette& palette, double opacity)
{
    return at(palette, QPalette::WindowText, opacity);
}

} // namespace qv::ui::SystemColors
