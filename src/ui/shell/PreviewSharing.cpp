/*
 * Builds a popup menu of the sharing services found on this machine and passes the outcome to the
 * caller's delegate. show() returns as soon as the menu is up, so the result travels later: the
 * triggered action fills a slot shared by the callbacks, and a queued call, posted as the menu
 * hides, reads it, performs the service and then informs the delegate.
 */
#include "ui/shell/PreviewSharing.h"

#include <QCoreApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace qv::ui {

std::vector<SharingService> SharingServicePicker::availableServices()
{
    std::vector<SharingService> services;
    // Looked up on each call, so a tool installed or removed meanwhile counts at the next picker.
    // An empty path means none was found, and the list stays empty.
    const QString email = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!email.isEmpty())
        services.push_back({ QObject::tr("Email"), [email](const std::filesystem::path& file) {
                                QProcess::startDetached(email,
                                    { QStringLiteral("--attach"), QString::fromStdString(file) });
                            } });
    return services;
}

void SharingServicePicker::show(const std::filesystem::path& file, QWidget* anchor, QPoint at,
    SharingServicePickerDelegate& delegate)
{
    auto* menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("sharingPicker"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Shared ownership keeps the slot alive after show() has returned; it stays empty unless an
    // action runs.
    auto chosen = std::make_shared<std::optional<SharingService>>();
    const auto services = availableServices();
    for (const auto& service : services)
        menu->addAction(service.title, menu, [chosen, service] { *chosen = service; });
    // The disabled entry can't be triggered, so closing this menu reports no service.
    if (services.empty())
        menu->addAction(QObject::tr("No Sharing Services"))->setEnabled(false);
    // The delegate outlives the menu (the card owns both); it hears once, after the choice.
    QObject* owner = anchor ? static_cast<QObject*>(anchor) : QCoreApplication::instance();
    QObject::connect(menu, &QMenu::aboutToHide, owner, [chosen, file, &delegate, owner] {
        // The triggered action runs after aboutToHide: look once the menu has finished.
        QMetaObject::invokeMethod(
            owner,
            [chosen, file, &delegate] {
                if (*chosen && (*chosen)->perform)
                    (*chosen)->perform(file);
                delegate.sharingServicePicker(*chosen);
            },
            Qt::QueuedConnection);
    });
    menu->popup(at);
}

} // namespace qv::ui
