#pragma once
// The desktop's named colours as the recorder's windows use them, read from the palette so they
// follow the user's theme: the standard blue of selections is the highlight, the standard gray
// the palette's mid tone, the secondary and primary label colours the placeholder and window
// text. Each at an opacity, multiplied into the palette colour's own alpha.
// Fixed colours (the record red, the panel grey, the device toggles' tints) stay fixed values.
// Thread: main.

#include <QColor>
#include <QPalette>

namespace qv::ui::SystemColors {

QColor blue(const QPalette& palette, double opacity = 1.0);
QColor gray(const QPalette& palette, double opacity = 1.0);
QColor secondary(const QPalette& palette, double opacity = 1.0);
QColor primary(const QPalette& palette, double opacity = 1.0);

} // namespace qv::ui::SystemColors
