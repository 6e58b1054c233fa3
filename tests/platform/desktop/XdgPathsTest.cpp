/*
 * Checks that the base folders, the application's own folders and the user's documents and videos
 * folders follow the environment and the text of user-dirs.dirs. Tests that depend on the
 * environment change it through a local ScopedEnv, whose destructor puts it back. The parser test
 * hands over its text and home folder directly.
 */
#include "platform/desktop/XdgPaths.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using qv::platform::XdgPaths;

namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnv {
public:
    // The old value is copied into a string before the change, because setenv may invalidate the
    // pointer getenv returned. A null value removes the variable, while "" leaves it set but
    // empty.
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        // Newest first, as a name may be set twice: XDG_CONFIG_HOME is cleared, then set to
        // "/cfg". Undoing in that order ends with the value from before the test; the other order
        // would end with it cleared.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    // No value means the variable was unset, which differs from set but empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace

TEST(XdgPaths, BaseFoldersComeFromTheEnvironmentOrHome)
{
    ScopedEnv env;
    env.set("HOME", "/home/ann");
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_DATA_HOME", "");
    env.set("XDG_STATE_HOME", "relative/state"); // relative values are ignored
    env.set("XDG_CACHE_HOME", "/var/cache/ann");
    EXPECT_EQ(XdgPaths::configHome(), "/home/ann/.config");
    EXPECT_EQ(XdgPaths::dataHome(), "/home/ann/.local/share");
    EXPECT_EQ(XdgPaths::stateHome(), "/home/ann/.local/state");
    EXPECT_EQ(XdgPaths::cacheHome(), "/var/cache/ann");

    // The same process must see these new values, so folders found above may not be remembered.
    env.set("XDG_CONFIG_HOME", "/cfg");
    env.set("XDG_DATA_HOME", "/data");
    env.set("XDG_STATE_HOME", "/state");
    EXPECT_EQ(XdgPaths::appConfigDir(), "/cfg/quorvantelis");
    EXPECT_EQ(XdgPaths::appDataDir(), "/data/quorvantelis");
    EXPECT_EQ(XdgPaths::logsDir(), "/state/quorvantelis");
}

TEST(XdgPaths, ReadsTheDocumentsEntryOfUserDirs)
{
    const std::filesystem::path home = "/home/ann";
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> expected;
    };
    // A trailing slash has to go, since "/srv/docs/" and "/srv/docs" compare unequal as paths.
    const Case cases[] = {
        { "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home / "Dokumente" },
        { "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n",
            std::filesystem::path("/srv/docs") },
        { "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"", home / "Mes documents" },
        { "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", std::nullopt }, // switched off
        { "XDG_DOCUMENTS_DIR=\"relative/docs\"\n", std::nullopt }, // malformed
        { "XDG_DOCUMENTS_DIR=$HOME/Docs\n", std::nullopt }, // unquoted
        { "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgPaths::parseUserDir(c.text, "DOCUMENTS", home), c.expected) << c.text;
}

TEST(XdgPaths, DocumentsAndVideosFoldersUseUserDirsFileElseHomeFolders)
{
    qv::test::TempDir dir;
    ScopedEnv env;
    env.set("HOME", dir.path().c_str());
    env.set("XDG_CONFIG_HOME", (dir / "config").c_str());
    EXPECT_EQ(XdgPaths::documentsDir(), dir / "Documents");
    EXPECT_EQ(XdgPaths::videosDir(), dir / "Videos");

    std::filesystem::create_directories(dir / "config");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // folders are read.
    std::ofstream(dir / "config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\nXDG_VIDEOS_DIR=\"$HOME/Films\"\n";
    EXPECT_EQ(XdgPaths::documentsDir(), dir / "Papiers");
    EXPECT_EQ(XdgPaths::videosDir(), dir / "Films");
}
