#include "ui/style/AlertReasonWidth.h"

#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace qv::ui::alertReasonWidth {

int room(const QWidget& window)
{
    const int width = window.window()->width();
    const QScreen* screen = window.screen();
    if (!screen)
        return width;
    // Qt's message box never grows past 1000 points, nor past the screen less 480 on a screen
    // wider than 1024 points.
    const int screenWidth = screen->availableGeometry().width();
    const int box = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    return std::min(width, box);
}

void fit(QMessageBox& box, const QWidget& window)
{
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!text)
        return;
    text->setTextFormat(Qt::PlainText);
    // The label's own measure unwrapped counts each line's whole extent (its advance alone can
    // fall a pixel short).
    text->setWordWrap(false);
    const int widest = text->sizeHint().width();
    text->setWordWrap(true);
    text->setMinimumWidth(widest);
    const int beyond = box.layout()->totalMinimumSize().width() - room(window);
    if (beyond > 0)
        text->setMinimumWidth(std::max(0, widest - beyond));
}

} // namespace qv::ui::alertReasonWidth
