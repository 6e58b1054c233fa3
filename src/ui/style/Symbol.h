#pragma once
// The symbols the windows show ("xmark", "timer", …): our own SVGs under resources/icons/,
// drawn at any size in one colour and in a regular or a bold weight (bold thickens a symbol's
// strokes by half; a symbol made of fills alone looks the same in both).
// Thread: main (QPixmap).

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace qv::ui {

class Symbol {
public:
    enum class Weight { regular, bold };

    // The symbol drawn into a square of `side` device-independent pixels, tinted `color`; a
    // null pixmap when the set has no such symbol.
    static QPixmap pixmap(
        const QString& name, int side, const QColor& color, Weight weight = Weight::regular);
    static bool exists(const QString& name);
};

} // namespace qv::ui
