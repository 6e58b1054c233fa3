// Launch at login through the XDG autostart entry, in a temporary XDG_CONFIG_HOME: the entry
// comes and goes, desktop-file-validate accepts it, its Exec survives odd program paths,
// Hidden=true reads as off, and failures carry the system's message.

#include "platform/desktop/LaunchAtLogin.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using qv::platform::LaunchAtLogin;
using qv::platform::LaunchAtLoginError;

namespace {

std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LaunchAtLoginTest : public testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
    qv::test::TempDir dir;
};

} // namespace

TEST_F(LaunchAtLoginTest, TheEntryComesAndGoesAndIsAValidDesktopEntry)
{
    const auto file = dir / "autostart" / "quorvantelis.desktop";
    EXPECT_EQ(LaunchAtLogin::entryFile(), file);
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    EXPECT_NO_THROW(LaunchAtLogin::disable()) << "nothing to remove is no failure";

    LaunchAtLogin::enable("/opt/quorvantelis/bin/quorvantelis");
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    const std::string text = read(file);
    EXPECT_NE(text.find("Exec=\"/opt/quorvantelis/bin/quorvantelis\"\n"), std::string::npos)
        << text;
    const auto validation = qv::test::runProgram({ "desktop-file-validate", file.string() });
    EXPECT_EQ(validation.exitCode, 0) << validation.output;
    EXPECT_EQ(validation.output, "") << "no warnings either";
    // Written whole through a temporary file: nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "autostart"),
                  std::filesystem::directory_iterator()),
        1);

    LaunchAtLogin::disable();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(LaunchAtLogin::isEnabled());

    // An entry the desktop switched off.
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=q\nExec=q\nHidden = true\n";
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=q\nExec=q\n"
                        << "[Desktop Action x]\nHidden=true\n";
    EXPECT_TRUE(LaunchAtLogin::isEnabled()) << "only the main group counts";
}

TEST_F(LaunchAtLoginTest, ExecQuotesAndEscapesOddProgramPathsIntoAValidEntry)
{
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        { "/usr/bin/quorvantelis", R"("/usr/bin/quorvantelis")" },
        { "/home/a b/q", R"("/home/a b/q")" },
        // Quoting escapes " ` $ \ with a backslash; then every backslash is doubled again as
        // a string value's escape; % becomes %%.
        { "/x/\"q\"", R"("/x/\\"q\\"")" },
        { "/x/$HOME`id`", R"("/x/\\$HOME\\`id\\`")" },
        { "/x/a\\b", R"("/x/a\\\\b")" },
        { "/x/100%", R"("/x/100%%")" },
        { "/x/new\nline", R"("/x/new\nline")" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LaunchAtLogin::execValue(c.path), c.exec);
    }

    // desktop-file-validate accepts the strangest of them.
    LaunchAtLogin::enable("/tmp/my apps/q$\"x`\\%");
    const auto validation
        = qv::test::runProgram({ "desktop-file-validate", LaunchAtLogin::entryFile().string() });
    EXPECT_EQ(validation.exitCode, 0) << validation.output;
}

TEST_F(LaunchAtLoginTest, FailuresCarryTheSystemsMessageAndLeaveTheStateAlone)
{
    // "autostart" is a file, not a folder.
    std::ofstream(dir / "autostart") << "in the way";
    const std::string enabling = qv::test::thrownText<LaunchAtLoginError>(
        [] { LaunchAtLogin::enable("/usr/bin/quorvantelis"); });
    EXPECT_NE(enabling.find((dir / "autostart").string()), std::string::npos) << enabling;
    EXPECT_NE(enabling.find("Not a directory"), std::string::npos) << enabling;
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    EXPECT_EQ(read(dir / "autostart"), "in the way");

    // An entry that cannot be removed.
    std::filesystem::remove(dir / "autostart");
    std::filesystem::create_directories(dir / "autostart" / "quorvantelis.desktop" / "inside");
    const std::string disabling
        = qv::test::thrownText<LaunchAtLoginError>([] { LaunchAtLogin::disable(); });
    EXPECT_NE(disabling.find("quorvantelis.desktop: Is a directory"), std::string::npos)
        << disabling;
}
