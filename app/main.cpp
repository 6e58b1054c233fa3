// The process entry: brings up the services and the application (or hands over to the copy
// already running in this session) and runs the event loop until the user quits, or SIGINT or
// SIGTERM asks it to quit; either way a running recording is finished first.

#include "metadata/CursorSpillFile.h"
#include "model/Constants.h"
#include "platform/core/Console.h"
#include "platform/core/ProcessMemory.h"
#include "platform/desktop/JournalLog.h"
#include "platform/desktop/SettingsStore.h"
#include "services/PersistenceController.h"
#include "ui/shell/QuorvantelisApp.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalFds[2] = { -1, -1 };

void onSignal(int)
{
    char byte = 1;
    [[maybe_unused]] auto n = ::write(gSignalFds[0], &byte, 1);
}

// Turns SIGINT and SIGTERM into the application's orderly quit.
void installQuitOnSignals(qv::ui::QuorvantelisApp& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] auto n = ::read(gSignalFds[1], &byte, 1);
        app.requestQuit(false); // the session asks: nothing waits for an answer
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread: so that what a recording frees can be given back once it has ended.
    qv::platform::ProcessMemory::shareOneArena();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvantelis"));
    QApplication::setOrganizationName(QStringLiteral("quorvantelis"));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    // Our own warnings go to the journal as well as to standard error.
    qv::platform::JournalLog::installQtMessageHandler(qv::Constants::bundleIdentifier());
    // The process-wide services that must exist before any window: the user's settings and the
    // persistent store (a store that fails to load is reported and the app runs without it).
    qv::platform::SettingsStore::shared();
    qv::PersistenceController::shared();

    qv::ui::QuorvantelisApp application;
    if (!application.launch(QApplication::arguments()))
        return 0; // the running copy came forward instead
    installQuitOnSignals(application);
    // A recording killed earlier left its cursor spill file in the runtime folder.
    qv::CursorSpillFile::removeAbandoned(qv::CursorSpillFile::defaultFolder());
    qv::platform::consoleLine("quorvantelis is ready");
    return app.exec();
}
