#pragma once
// The named colours of the live overlays (sRGB): the desktop's standard blue, purple, orange,
// gray, yellow and red, as the button colours and ripples use them.

#include <QColor>

namespace qv::ui::OverlayColors {

inline QColor blue()
{
    return QColor(0, 122, 255);
}
inline QColor purple()
{
    return QColor(175, 82, 222);
}
inline QColor orange()
{
    return QColor(255, 149, 0);
}
inline QColor gray()
{
    return QColor(142, 142, 147);
}
inline QColor yellow()
{
    return QColor(255, 204, 0);
}
inline QColor red()
{
    return QColor(255, 59, 48);
}
// `color` with its alpha multiplied by `opacity`.
inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace qv::ui::OverlayColors
