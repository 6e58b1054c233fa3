#pragma once
// The trimmer window's text styles, from the application's default font.
// Thread: main.

#include <QFont>

namespace qv::ui::trimmerFonts {

QFont sized(double pointSize, QFont::Weight weight = QFont::Normal);
QFont caption2();
QFont caption2Monospaced();
QFont caption();
QFont subheadline();
QFont headline();
QFont monospaced(double pointSize, QFont::Weight weight);

} // namespace qv::ui::trimmerFonts
