#include "platform/desktop/DesktopLauncher.h"

#include "platform/desktop/DBusCall.h"
#include "platform/desktop/DesktopLogging.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace qv::platform {

namespace {

QString fileUrl(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
}

} // namespace

bool DesktopLauncher::openWithDefaultApplication(const std::filesystem::path& file)
{
    // The path goes to the launcher as one argument, never through a shell.
    const bool started = QProcess::startDetached(QStringLiteral("xdg-open"), { fileUrl(file) });
    if (!started)
        qCWarning(lcDesktop) << "Cannot start xdg-open for" << file.c_str();
    return started;
}

void DesktopLauncher::revealInFileManager(const std::filesystem::path& file,
    std::function<void(std::optional<DBusFailure>)> done, QDBusConnection connection)
{
    auto message = QDBusMessage::createMethodCall(QLatin1String(kFileManagerService),
        QLatin1String(kFileManagerPath), QLatin1String(kFileManagerInterface),
        QStringLiteral("ShowItems"));
    message << QStringList { fileUrl(file) } << QString();
    const std::filesystem::path folder = file.parent_path();
    asyncCallOnMain(
        connection, message, [file, folder, done = std::move(done)](const QDBusPendingCall& call) {
            QDBusPendingReply<> reply(call);
            std::optional<DBusFailure> failure;
            if (reply.isError()) {
                failure = DBusFailure::from(reply.error());
                qCWarning(lcDesktop)
                    << "The file manager did not show the file:" << failure->name.c_str()
                    << failure->message.c_str();
                // A desktop without the file manager service still opens folders: the user sees
                // where the file lies, if not selected.
                if (!openWithDefaultApplication(folder))
                    qCWarning(lcDesktop).nospace()
                        << "Cannot show " << file.c_str()
                        << ": no file manager answered and its folder cannot be opened";
            }
            if (done)
                done(failure);
        });
}

} // namespace qv::platform
