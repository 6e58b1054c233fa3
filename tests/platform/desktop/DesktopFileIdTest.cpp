// The desktop file id: the path below the applications folder with "/" as "-", found in the
// XDG folders for a chosen file; and what reads as a desktop entry.

#include "platform/desktop/DesktopFileId.h"
#include "platform/desktop/XdgPaths.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using qv::platform::DesktopFileId;

TEST(DesktopFileId, IsThePathBelowTheApplicationsFolder)
{
    // Both variables are set before the first call and unset at the end, so the temporary folders
    // do not reach later tests in this process.
    qv::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", ((dir / "one").string() + ":" + (dir / "two").string()).c_str(), 1);
    // The home folder comes first, then XDG_DATA_DIRS from left to right, each with "applications"
    // added.
    EXPECT_EQ(qv::platform::XdgPaths::applicationFolders(),
        (std::vector { dir / "home" / "applications", dir / "one" / "applications",
            dir / "two" / "applications" }));

    // With the folder passed in, only the ".desktop" ending goes; the dots inside the name stay.
    EXPECT_EQ(DesktopFileId::of("/usr/share/applications/org.gnome.Nautilus.desktop",
                  std::filesystem::path("/usr/share/applications")),
        "org.gnome.Nautilus");
    EXPECT_EQ(DesktopFileId::of(dir / "two" / "applications" / "sub" / "app.desktop"), "sub-app");
    // None of these files exist, so the id comes from the path alone. "a/.." has to fold away
    // first, or the id would hold those parts as well.
    EXPECT_EQ(DesktopFileId::of(dir / "two" / "applications" / "a" / ".." / "b.desktop"), "b");
    EXPECT_EQ(DesktopFileId::of(dir / "elsewhere" / "x" / "tool.desktop"), "tool")
        << "outside every applications folder: its own name";
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
}

TEST(DesktopFileId, ReadsADesktopEntryByItsFirstGroup)
{
    qv::test::TempDir dir;
    struct Case {
        const char* text;
        bool entry;
    };
    // Comments, blank lines and a CRLF ending may come before or on the group line, but another
    // group ahead of [Desktop Entry] makes the answer false.
    const Case cases[] = {
        { "[Desktop Entry]\nName=a\n", true },
        { "# comment\n\n[Desktop Entry]\r\nName=a\n", true },
        { "[Desktop Action x]\n[Desktop Entry]\n", false },
        { "not an entry", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The unnamed stream closes at the end of this statement, so the text is on disk before it
        // is read; opening it again empties the file for the next case.
        std::ofstream(dir / "a.desktop") << c.text;
        EXPECT_EQ(DesktopFileId::isDesktopEntry(dir / "a.desktop"), c.entry);
    }
    EXPECT_FALSE(DesktopFileId::isDesktopEntry(dir.path())) << "a folder";
    EXPECT_FALSE(DesktopFileId::isDesktopEntry(dir / "missing.desktop"));
}
