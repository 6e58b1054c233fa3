#pragma once
// Room for an alert's title in the window manager's title bar: a message box sizes itself to its
// texts, about 200 points for a short question, and a window manager then shortens a title such
// as "Close Video Trimmer?" to "Close …mmer?" between its buttons (openbox's default theme
// needs about 250 points for that one). The box is made at least as wide as the title in a bold
// title-bar font with room for three title-bar buttons on either side, so that a title centred
// over the whole bar shows whole too.
// Thread: main.

class QMessageBox;
class QWidget;

namespace qv::ui::alertTitleWidth {

// The width the box's title asks for.
int needed(const QMessageBox& box);
// Call once the box has its title and texts; `window` is the one it is modal to, whose width
// (alertReasonWidth::room) the box never passes for its title.
void fit(QMessageBox& box, const QWidget& window);

} // namespace qv::ui::alertTitleWidth
