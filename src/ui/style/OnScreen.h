#pragma once
// Keeping a window's rectangle on the screen that holds it: the screen a rectangle lies on, and
// the least move that puts a rectangle wholly inside an area. Top-left screen coordinates of the
// toolkit. Thread: main.

#include <QRect>

namespace qv::ui::OnScreen {

// The area windows may take (available geometry) of the screen holding most of `rect`, else of
// the screen nearest to its centre; empty without a screen.
QRect areaHolding(const QRect& rect);
// `rect` moved the least that puts it wholly inside `area`; one larger than the area keeps its
// top-left corner in it.
QRect keptWithin(QRect rect, const QRect& area);

} // namespace qv::ui::OnScreen
