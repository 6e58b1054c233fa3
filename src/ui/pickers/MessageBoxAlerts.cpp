#include "ui/pickers/MessageBoxAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace qv::ui {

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
    box.exec();
}

bool MessageBoxAlerts::showConfirmation(const std::string& title, const std::string& message,
    const std::string& okTitle, const std::string& cancelTitle)
{
    QMessageBox box;
    box.setText(QString::fromStdString(title));
    box.setInformativeText(QString::fromStdString(message));
    auto* ok = box.addButton(QString::fromStdString(okTitle), QMessageBox::AcceptRole);
    box.addButton(QString::fromStdString(cancelTitle), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    return box.clickedButton() == ok;
}

} // namespace qv::ui
