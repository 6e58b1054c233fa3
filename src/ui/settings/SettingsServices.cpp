/*
 * Holds the dialogs, encoder probe and program path used for services the caller left empty.
 * withDefaults() works on a copy, so members already set stay as they are and the original is
 * unchanged. Both dialogs block in exec() until answered.
 */
#include "ui/settings/SettingsServices.h"

#include "platform/desktop/XdgPaths.h"
#include "writing/AlphaChannelRecorder.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QUrl>

namespace qv::ui {
namespace {

std::optional<QString> chooseFolderWithDialog(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> chooseDesktopEntryWithDialog(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Choose an Application"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Applications (*.desktop)"));
    QList<QUrl> places;
    // With an error_code, is_directory() reports a missing or unreadable folder as false instead
    // of throwing, so that folder is just left out.
    std::error_code ignored;
    for (const auto& folder : platform::XdgPaths::applicationFolders())
        if (std::filesystem::is_directory(folder, ignored))
            places << QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    // With no folder found the dialog keeps its own sidebar and start folder; an empty list would
    // clear the sidebar.
    if (!places.isEmpty()) {
        dialog.setSidebarUrls(places);
        dialog.setDirectoryUrl(places.front());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

AlphaSupport probeAlphaSupport()
{
    return { AlphaChannelRecorder::isAlphaChannelSupported(),
        AlphaChannelRecorder::supportedAlphaCodecs() };
}

} // namespace

SettingsServices SettingsServices::withDefaults() const
{
    SettingsServices services = *this;
    if (!services.chooseFolder)
        services.chooseFolder = chooseFolderWithDialog;
    if (!services.chooseDesktopEntry)
        services.chooseDesktopEntry = chooseDesktopEntryWithDialog;
    if (!services.alphaSupport)
        services.alphaSupport = probeAlphaSupport;
    if (!services.executable)
        services.executable = [] {
            // Asked at call time, since applicationFilePath() needs the application object to
            // exist.
            return std::filesystem::path(QCoreApplication::applicationFilePath().toStdString());
        };
    return services;
}

} // namespace qv::ui
