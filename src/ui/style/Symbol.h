#pragma once
// The symbols the windows show ("xmark", "timer", …): our own SVGs under resources/icons/,
// drawn at any size in one colour.
// Thread: main (QPixmap).

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace qv::ui {

class Symbol {
public:
    // The symbol drawn into a square of `side` device-independent pixels, tinted `color`; a
    // null pixmap when the set has no such symbol.
    static QPixmap pixmap(const QString& name, int side, const QColor& color);
    static bool exists(const QString& name);
};

} // namespace qv::ui
