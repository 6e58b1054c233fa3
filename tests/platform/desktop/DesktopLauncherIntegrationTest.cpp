// Handing files to the desktop: the reveal reaches a file manager this test puts on the session
// bus, with the file's URL; on a bus of the test's own with no file manager, the file's folder
// opens with the default application instead, and a warning says when that cannot start either.
// Opening starts the desktop's launcher (a stand-in xdg-open on PATH records what it was given).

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
    DesktopLauncher::revealInFileManager(
        file, [&](std::optional<qv::platform::DBusFailure> failure) {
            EXPECT_FALSE(failure);
            answered = true;
        });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_EQ(fileManager().shown.size(), 1u);
    EXPECT_EQ(fileManager().shown[0],
        QStringList { QStringLiteral("file://") + QString::fromStdString(dir.path().string())
            + QStringLiteral("/Recording%20at%202025-01-01%2010.00.00.mov") });
}

TEST(DesktopLauncher, OpensTheFileWithTheDesktopsLauncherAsOneArgument)
{
    qv::test::TempDir dir;
    const auto file = dir / "Audio Recording 1-1-25 10.00.00 AM.m4a";
    qv::test::StandInXdgOpen launcher(dir);
    ASSERT_TRUE(DesktopLauncher::openWithDefaultApplication(file));
    ASSERT_TRUE(waitUntil([&] { return launcher.opened().find('\n') != std::string::npos; }));
    EXPECT_EQ(launcher.opened(),
        "1|file://" + dir.path().string() + "/Audio%20Recording%201-1-25%2010.00.00%20AM.m4a\n");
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
        std::optional<qv::platform::DBusFailure> failure;
        bool answered = false;
        DesktopLauncher::revealInFileManager(
            file,
            [&](std::optional<qv::platform::DBusFailure> f) {
                failure = std::move(f);
                answered = true;
            },
            connection);
        EXPECT_TRUE(waitUntil([&] { return answered; }));
        return failure;
    };

    {
        qv::test::StandInXdgOpen launcher(dir);
        const auto failure = reveal();
        ASSERT_TRUE(failure) << "nobody serves the file manager on this bus";
        EXPECT_EQ(failure->name, "org.freedesktop.DBus.Error.ServiceUnknown");
        ASSERT_TRUE(waitUntil([&] { return launcher.opened().find('\n') != std::string::npos; }));
        EXPECT_EQ(launcher.opened(), "1|file://" + dir.path().string() + "/Weekly%20review\n")
            << "the folder that holds the file, as one argument";
    }
    {
        // No launcher to start either: the console says what could not be shown.
        qv::test::StandInXdgOpen none(dir, false);
        DesktopWarnings warnings;
        EXPECT_TRUE(reveal());
        EXPECT_TRUE(std::any_of(warnings.lines().begin(), warnings.lines().end(),
            [&](const QString& line) {
                return line.contains(QString::fromStdString(file.string()))
                    && line.contains(QStringLiteral("its folder cannot be opened"));
            }))
            << warnings.lines().join(QLatin1Char('\n')).toStdString();
    }
    QDBusConnection::disconnectFromBus(name);
}

#include "DesktopLauncherIntegrationTest.moc"
