#pragma once
// Room for an alert's reason (its informative text): a message box sizes itself to its title
// and wraps the reason at that width, about 150 points, which breaks a file's path at its
// slashes into a column. The reason gets the width of its longest line instead, as far as the
// window that asked and the message box itself allow.
// Thread: main.

class QMessageBox;
class QWidget;

namespace qv::ui::alertReasonWidth {

// The widest an alert of `window` may be: the window's width, and no more than a message box
// takes on the window's screen (past that, Qt breaks the reason anywhere, inside words).
int room(const QWidget& window);
// Call once the box has its reason and its buttons; `window` is the one it is modal to. The
// reason is shown as written, never read as markup.
void fit(QMessageBox& box, const QWidget& window);

} // namespace qv::ui::alertReasonWidth
