#include "ui/style/AlertTitleWidth.h"

#include "ui/style/AlertReasonWidth.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>

#include <algorithm>

namespace qv::ui::alertTitleWidth {

int needed(const QMessageBox& box)
{
    // The title-bar font where the platform theme names one, the application's otherwise; title
    // bars mostly show it bold.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int button = metrics.height() + 8;
    return metrics.horizontalAdvance(box.windowTitle()) + 6 * button;
}

void fit(QMessageBox& box, const QWidget& window)
{
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QLayout* layout = box.layout();
    if (!text || !layout)
        return;
    const int wanted = std::min(needed(box), alertReasonWidth::room(window));
    // The box takes its layout's least width; its text's column widens it. Another label in that
    // column may be wider already, hence a second look.
    for (int tries = 0; tries < 2; ++tries) {
        layout->invalidate();
        const int missing = wanted - layout->totalMinimumSize().width();
        if (missing <= 0)
            return;
        text->setMinimumWidth(
            std::max(text->minimumWidth(), text->minimumSizeHint().width()) + missing);
    }
}

} // namespace qv::ui::alertTitleWidth
