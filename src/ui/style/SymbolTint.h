#pragma once
// A symbol on a button or a label drawn in a colour taken from the widget's palette, and drawn
// again whenever that palette changes (a window switched between its light and dark looks), so
// the symbol keeps its contrast with what lies behind it.
// Thread: main.

#include <QPalette>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;

namespace qv::ui::symbolTint {

using Ink = std::function<QColor(const QPalette&)>;

// Later calls on the same widget replace its symbol, size and ink.
void follow(QAbstractButton* button, const QString& symbol, int side, Ink ink);
void follow(QLabel* label, const QString& symbol, int side, Ink ink);

// The ink of one palette role in the widget's current colour group.
Ink role(QPalette::ColorRole role);

} // namespace qv::ui::symbolTint
