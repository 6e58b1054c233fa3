// Handing files to the desktop: the reveal reaches a file manager this test puts on the session
// bus, with the file's URL; on a bus of the test's own with no file manager, the file's folder
// opens with the default application instead, and when no launcher can start or the launcher
// finds nothing to open it with, the outcome says so with its reason, and so does a warning.
// Opening starts the desktop's launcher (a stand-in xdg-open on PATH records what it was given),
// with a relative path made absolute.

#include "HeldDBusService.h"
#include "PrivateSessionBus.h"
#include "StandInXdgOpen.h"
#include "TestSupport.h"
#include "platform/desktop/DesktopLauncher.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using qv::platform::DesktopLauncher;
using qv::test::waitUntil;

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kConnection = QStringLiteral("file-manager-service");

class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&)
    {
        if (qv::test::isFromThisProgram(message()))
            shown.push_back(uris);
    }
};

// Registered objects live for the whole run (Qt's D-Bus thread reads them on each call).
FakeFileManager& fileManager()
{
    static auto* service = new FakeFileManager;
    return *service;
}

// The warnings of the desktop layer while it lives.
class DesktopWarnings {
public:
    DesktopWarnings() { s_previous = qInstallMessageHandler(&DesktopWarnings::handle); }
    ~DesktopWarnings()
    {
        qInstallMessageHandler(s_previous);
        s_lines.clear();
    }
    DesktopWarnings(const DesktopWarnings&) = delete;
    DesktopWarnings& operator=(const DesktopWarnings&) = delete;

    const QStringList& lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg && context.category
            && QLatin1String(context.category) == QLatin1String("qv.platform.desktop"))
            s_lines << text;
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

} // namespace

TEST(DesktopLauncher, RevealsTheFileThroughTheFileManager)
{
    if (!qv::test::haveSessionBus())
        GTEST_SKIP() << "no session bus";
    qv::test::TempDir dir;
    const auto file = dir / "Recording at 2025-01-01 10.00.00.mov";
    std::ofstream(file) << "movie";

    qv::test::HeldDBusService service(kConnection, kService, kPath, &fileManager());
    ASSERT_TRUE(service.isRegistered());
    ASSERT_TRUE(service.claim());
    bool answered = false;
    DesktopLauncher::revealInFileManager(file, [&](DesktopLauncher::RevealOutcome outcome) {
        EXPECT_FALSE(outcome.fileManagerFailure);
        EXPECT_FALSE(outcome.failure);
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_EQ(fileManager().shown.size(), 1u);
    EXPECT_EQ(fileManager().shown[0],
        QStringList { QStringLiteral("file://") + QString::fromStdString(dir.path().string())
            + QStringLiteral("/Recording%20at%202025-01-01%2010.00.00.mov") });
}

TEST(DesktopLauncher, OpensTheFileWithTheDesktopsLauncherAsOneArgumentFromTheRoot)
{
    qv::test::TempDir dir;
    const auto file = dir / "Audio Recording 1-1-25 10.00.00 AM.m4a";
    qv::test::StandInXdgOpen launcher(dir);
    std::optional<DesktopLauncher::LaunchResult> result;
    DesktopLauncher::openWithDefaultApplication(
        file, [&](DesktopLauncher::LaunchResult r) { result = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result) << **result;
    EXPECT_EQ(launcher.opened(),
        "1|file://" + dir.path().string() + "/Audio%20Recording%201-1-25%2010.00.00%20AM.m4a\n");

    // A path given from the working folder ("o/studio.mov") reaches the launcher from the root.
    const auto previous = std::filesystem::current_path();
    std::filesystem::create_directory(dir / "o");
    std::filesystem::current_path(dir.path());
    result.reset();
    DesktopLauncher::openWithDefaultApplication(
        "o/../o/studio.mov", [&](DesktopLauncher::LaunchResult r) { result = std::move(r); });
    std::filesystem::current_path(previous);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(launcher.opened().substr(launcher.opened().find('\n') + 1),
        "1|file://" + dir.path().string() + "/o/studio.mov\n");
}

TEST(DesktopLauncher, WithNoFileManagerTheRevealOpensTheFilesFolderElseSaysSo)
{
    qv::test::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    const QString name = QStringLiteral("bus-without-file-manager");
    auto connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name);
    ASSERT_TRUE(connection.isConnected());
    qv::test::TempDir dir;
    std::filesystem::create_directory(dir / "Weekly review");
    const auto file = dir / "Weekly review" / "rec (Edited 2025-01-01 at 10.00.00).mp4";
    std::ofstream(file) << "movie";
    auto reveal = [&] {
        std::optional<DesktopLauncher::RevealOutcome> outcome;
        DesktopLauncher::revealInFileManager(
            file, [&](DesktopLauncher::RevealOutcome o) { outcome = std::move(o); }, connection);
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        if (outcome) {
            EXPECT_EQ(outcome->fileManagerFailure.value_or(qv::platform::DBusFailure {}).name,
                "org.freedesktop.DBus.Error.ServiceUnknown")
                << "nobody serves the file manager";
            EXPECT_EQ(outcome->folder, dir.path() / "Weekly review");
        }
        return outcome.value_or(DesktopLauncher::RevealOutcome {});
    };

    {
        qv::test::StandInXdgOpen launcher(dir);
        EXPECT_FALSE(reveal().failure) << "the folder's application opened it";
        EXPECT_EQ(launcher.opened(), "1|file://" + dir.path().string() + "/Weekly%20review\n")
            << "the folder that holds the file, as one argument";
    }
    // A launcher that finds nothing to open folders with, and none at all: the outcome and the
    // console say what could not be shown, and why.
    struct Case {
        const char* name;
        bool present;
        int status;
        const char* reason;
    };
    for (const Case& c :
        { Case { "no method", true, 3, "xdg-open found no application to open it" },
            Case { "failing", true, 4, "xdg-open failed with status 4" },
            Case { "none", false, 0, "xdg-open cannot be started (" } }) {
        SCOPED_TRACE(c.name);
        qv::test::StandInXdgOpen launcher(dir, c.present, c.status);
        DesktopWarnings warnings;
        const auto outcome = reveal();
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->rfind(c.reason, 0), 0u) << *outcome.failure;
        EXPECT_TRUE(std::any_of(warnings.lines().begin(), warnings.lines().end(),
            [&](const QString& line) {
                return line.contains(QString::fromStdString(file.string()))
                    && line.contains(QStringLiteral("its folder cannot be opened"))
                    && line.contains(QString::fromLatin1(c.reason));
            }))
            << warnings.lines().join(QLatin1Char('\n')).toStdString();
    }
    QDBusConnection::disconnectFromBus(name);
}

#include "DesktopLauncherIntegrationTest.moc"
