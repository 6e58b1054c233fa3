// Handing files to the desktop: the reveal reaches a file manager this test puts on the private
// session bus, with the file's URL. Opening
// starts the desktop's launcher (a stand-in xdg-open on PATH records what it was given).

#include "HeldDBusService.h"
#include "TestSupport.h"
#include "platform/desktop/DesktopLauncher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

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

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    const auto bin = dir / "bin";
    std::filesystem::create_directory(bin);
    const auto log = dir / "opened.txt";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
    }
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const auto file = dir / "Audio Recording 1-1-25 10.00.00 AM.m4a";
    const bool started = DesktopLauncher::openWithDefaultApplication(file);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitUntil([&] { return readAll(log).find('\n') != std::string::npos; }));
    EXPECT_EQ(readAll(log),
        "1|file://" + dir.path().string() + "/Audio%20Recording%201-1-25%2010.00.00%20AM.m4a\n");
}

#include "DesktopLauncherIntegrationTest.moc"
