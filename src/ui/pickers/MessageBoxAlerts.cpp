/*
 * Each call builds a message box on the stack, sets its texts and buttons, widens its labels and
 * runs it modally, so it returns only once the user has answered. The texts must be in place
 * before fitToText(), which measures what the labels hold at that moment, and all preparation
 * comes before exec(), which blocks.
 */
#include "ui/pickers/MessageBoxAlerts.h"

#include "ui/style/FloatingWindow.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace qv::ui {

void MessageBoxAlerts::fitToText(QMessageBox& box)
{
    // Qt's own object names for the two labels; the informative one is created only when an
    // informative text is set, hence the null check.
    for (const char* name : { "qt_msgbox_label", "qt_msgbox_informativelabel" }) {
        auto* label = box.findChild<QLabel*>(QLatin1String(name));
        if (!label)
            continue;
        int longest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
        // A longest line of 320 pixels gives a minimum of 322; one of 700 is held to 500 and
        // wraps.
        label->setMinimumWidth(std::min(longest + 2, kWidestLine));
    }
}

void MessageBoxAlerts::showAlert(
    const std::string& title, const std::string& message, AlertStyle style)
{
    QMessageBox box;
    box.setIcon(style == AlertStyle::critical ? QMessageBox::Critical
            : style == AlertStyle::warning    ? QMessageBox::Warning
                                              : QMessageBox::Information);
    box.setText(QString::fromStdString(title));
    box.setInformativeText(QString::fromStdString(message));
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    fitToText(box);
    FloatingWindow::keepAboveFloatingWindows(box);
    box.exec();
}

bool MessageBoxAlerts::showConfirmation(const std::string& title, const std::string& message,
    const std::string& okTitle, const std::string& cancelTitle)
{
    QMessageBox box;
    // A confirmation asks about something that matters ("Camera Permission Required"): the
    // warning style, as the alerts that report failures.
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(title));
    box.setInformativeText(QString::fromStdString(message));
    auto* ok = box.addButton(QString::fromStdString(okTitle), QMessageBox::AcceptRole);
    box.addButton(QString::fromStdString(cancelTitle), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    fitToText(box);
    FloatingWindow::keepAboveFloatingWindows(box);
    box.exec();
    // Escape counts as the reject button, so dismissing the box that way returns false.
    return box.clickedButton() == ok;
}

} // namespace qv::ui
