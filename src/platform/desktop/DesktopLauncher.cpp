#include "platform/desktop/DesktopLauncher.h"

#include "platform/core/MainThread.h"
#include "platform/desktop/DBusCall.h"
#include "platform/desktop/DesktopLogging.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <unordered_set>
#include <utility>

namespace qv::platform {

namespace {

// xdg-open's status when it has no way to open what it was given ("no method available").
constexpr int kNoMethodStatus = 3;

QString fileUrl(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(DesktopLauncher::absolute(file).string()))
        .toString(QUrl::FullyEncoded);
}

// Launchers still running. Deleting a running QProcess kills it, and the application it runs
// must outlive a quit; held here (never freed), they are let go of only when they end.
std::unordered_set<QProcess*>& runningLaunchers()
{
    static auto* running = new std::unordered_set<QProcess*>;
    return *running;
}

// On the main thread, whose event loop hears the launcher end.
void startLauncher(const QString& url, std::function<void(DesktopLauncher::LaunchResult)> done)
{
    auto* process = new QProcess;
    runningLaunchers().insert(process);
    // The first answer counts: the launcher's end, or its still running at the deadline.
    auto answer = [done = std::move(done), given = std::make_shared<bool>(false)](
                      DesktopLauncher::LaunchResult result) {
        if (std::exchange(*given, true))
            return;
        if (result)
            qCWarning(lcDesktop) << "The desktop's launcher showed nothing:" << result->c_str();
        if (done)
            done(std::move(result));
    };
    auto letGo = [process] {
        runningLaunchers().erase(process);
        process->deleteLater();
    };
    QTimer::singleShot(DesktopLauncher::kLauncherAnswer, process, [answer] { answer({}); });
    QObject::connect(process, &QProcess::errorOccurred, process,
        [process, answer, letGo](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            answer("xdg-open cannot be started (" + process->errorString().toStdString() + ")");
            letGo();
        });
    QObject::connect(process, &QProcess::finished, process,
        [answer, letGo](int status, QProcess::ExitStatus exit) {
            if (exit == QProcess::CrashExit)
                answer("xdg-open crashed");
            else if (status == kNoMethodStatus)
                answer("xdg-open found no application to open it");
            else if (status != 0)
                answer("xdg-open failed with status " + std::to_string(status));
            else
                answer({});
            letGo();
        });
    // What the launcher says goes where ours goes; it reads nothing.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // The URL goes to the launcher as one argument, never through a shell.
    process->start(QStringLiteral("xdg-open"), { url });
}

} // namespace

std::filesystem::path DesktopLauncher::absolute(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::path whole = std::filesystem::absolute(file, error).lexically_normal();
    if (error)
        return file;
    // "folder/" names the folder, whose parent holds it.
    if (!whole.has_filename() && whole.has_relative_path())
        whole = whole.parent_path();
    return whole;
}

void DesktopLauncher::openWithDefaultApplication(
    const std::filesystem::path& file, std::function<void(LaunchResult)> done)
{
    runOnMain([url = fileUrl(file), done = std::move(done)]() mutable {
        startLauncher(url, std::move(done));
    });
}

void DesktopLauncher::revealInFileManager(const std::filesystem::path& file,
    std::function<void(RevealOutcome)> done, QDBusConnection connection)
{
    const std::filesystem::path shown = absolute(file);
    auto message = QDBusMessage::createMethodCall(QLatin1String(kFileManagerService),
        QLatin1String(kFileManagerPath), QLatin1String(kFileManagerInterface),
        QStringLiteral("ShowItems"));
    message << QStringList { fileUrl(shown) } << QString();
    asyncCallOnMain(
        connection, message, [shown, done = std::move(done)](const QDBusPendingCall& call) {
            QDBusPendingReply<> reply(call);
            RevealOutcome outcome;
            outcome.folder = shown.parent_path();
            if (!reply.isError()) {
                if (done)
                    done(std::move(outcome));
                return;
            }
            outcome.fileManagerFailure = DBusFailure::from(reply.error());
            qCWarning(lcDesktop) << "The file manager did not show the file:"
                                 << outcome.fileManagerFailure->name.c_str()
                                 << outcome.fileManagerFailure->message.c_str();
            // A desktop without the file manager service still opens folders: the user sees
            // where the file lies, if not selected.
            const std::filesystem::path folder = outcome.folder;
            openWithDefaultApplication(
                folder, [shown, outcome = std::move(outcome), done](LaunchResult failure) mutable {
                    if (failure)
                        qCWarning(lcDesktop).nospace()
                            << "Cannot show " << shown.c_str()
                            << ": no file manager answered and its folder cannot be opened ("
                            << failure->c_str() << ")";
                    outcome.failure = std::move(failure);
                    if (done)
                        done(std::move(outcome));
                });
        });
}

} // namespace qv::platform
