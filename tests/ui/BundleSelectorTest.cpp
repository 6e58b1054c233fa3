// The hidden-applications list on the offscreen platform: entries named as the capture layer
// names applications, no duplicates, removal of the first equal entry, files that are no
// desktop entries, and a stored list that cannot be read, which is kept and reported.

#include "ui/settings/BundleSelector.h"

#include "SettingsTestSupport.h"
#include "capture/HiddenApplicationsList.h"
#include "ui/pickers/SymbolButton.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <fstream>

using namespace qv;
using namespace qv::test;
using namespace qv::ui;

namespace {

// Drives a BundleSelector through its buttons and its add() call, then compares its rows with what
// HiddenApplicationsList reads back from the settings store. A test writes a desktop file with
// entry(), puts the path in chosenEntry as the file dialog's answer, and calls add(). Selector and
// test share one store, and the selector reads it when shown, so a test that needs a stored list
// has to write it before shown().
class BundleSelectorTest : public SettingsTest {
protected:
    // An entry's id depends on the applications folder it lies under, so both data folders have to
    // point into the test's own folder before a selector sees a file.
    void SetUp() override
    {
        SettingsTest::SetUp();
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir / "system").c_str(), 1);
    }
    // The variables belong to the whole process; left set, they would point later tests at this
    // test's folder.
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        SettingsTest::TearDown();
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // path is returned. Writing the same path again replaces the file.
    QString entry(
        const std::filesystem::path& file, const std::string& text = "[Desktop Entry]\nName=App\n")
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
        return QString::fromStdString(file.string());
    }
    std::unique_ptr<BundleSelector> shown()
    {
        auto selector = std::make_unique<BundleSelector>(services);
        selector->resize(400, 300);
        selector->show();
        return selector;
    }
    // A list that fails to load comes back empty here, so an empty result alone does not tell a
    // missing list from an unreadable one.
    std::vector<AppInfo> storedList()
    {
        return HiddenApplicationsList::load(store()).value_or(std::vector<AppInfo> {});
    }
};

// Takes the first label found in each row, so the name has to stay the first QLabel there, and
// each item needs a row widget.
QStringList rowNames(const BundleSelector& selector)
{
    QStringList names;
    for (int i = 0; i < selector.list()->count(); ++i)
        names
            << selector.list()->itemWidget(selector.list()->item(i))->findChild<QLabel*>()->text();
    return names;
}

} // namespace

TEST_F(BundleSelectorTest, AddsDesktopEntriesByTheCapturesIdOnceEach)
{
    auto selector = shown();
    EXPECT_FALSE(stored("hiddenApps")) << "nothing is written until the first change";
    EXPECT_EQ(selector->list()->count(), 0);

    // The subfolder becomes part of the id, joined by a dash: sub/app.desktop gives "sub-app". The
    // name is the file's own, not the Name=App inside it.
    chosenEntry = entry(dir / "system" / "applications" / "sub" / "app.desktop");
    // One add goes through the button to show that it is connected; the others call add()
    // directly.
    QTest::mouseClick(selector->addButton(), Qt::LeftButton);
    chosenEntry = entry(dir / "data" / "applications" / "org.gnome.Nautilus.desktop");
    selector->add();
    chosenEntry = entry(dir / "system" / "applications" / "sub" / "app.desktop");
    selector->add(); // the same file again
    EXPECT_EQ(storedList(),
        (std::vector<AppInfo> { { "sub-app", "app.desktop" },
            { "org.gnome.Nautilus", "org.gnome.Nautilus.desktop" } }));
    EXPECT_EQ(rowNames(*selector), (QStringList { "app.desktop", "org.gnome.Nautilus.desktop" }))
        << "names with their extension, in the order added";

    // Not a desktop entry, a cancelled dialog: nothing changes.
    chosenEntry = entry(dir / "data" / "applications" / "notes.desktop", "just text\n");
    selector->add();
    // This path is never written, so it stands for a chosen file that does not exist.
    chosenEntry = QString::fromStdString((dir / "missing.desktop").string());
    selector->add();
    chosenEntry = std::nullopt;
    selector->add();
    EXPECT_EQ(storedList().size(), 2u);

    // The add button sits over the list's lower right corner.
    const QRect list = selector->list()->rect();
    EXPECT_LE(selector->addButton()->geometry().right(), list.right());
    // The button may end at most 6 pixels above the list's last row of pixels.
    EXPECT_GE(selector->addButton()->geometry().bottom(), list.bottom() - 6);
}

TEST_F(BundleSelectorTest, RemovesTheFirstEqualEntryAndReloadsWhenShownAgain)
{
    // Entries 0 and 3 are equal in both fields, while entry 1 shares only the id. Removing by id
    // would leave just b, removing all equal entries would leave two, and removing the last equal
    // one would leave a.desktop in front.
    const std::vector<AppInfo> list { { "a", "a.desktop" }, { "a", "copy of a.desktop" },
        { "b", "b.desktop" }, { "a", "a.desktop" } };
    HiddenApplicationsList::save(store(), list);
    auto selector = shown();
    EXPECT_EQ(selector->bundles(), list);
    EXPECT_EQ(selector->list()->count(), 4);

    auto* firstRemove = selector->list()
                            ->itemWidget(selector->list()->item(0))
                            ->findChild<SymbolButton*>(QStringLiteral("removeApplicationButton"));
    QTest::mouseClick(firstRemove, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return selector->bundles().size() == 3; }));
    EXPECT_EQ(storedList(),
        (std::vector<AppInfo> {
            { "a", "copy of a.desktop" }, { "b", "b.desktop" }, { "a", "a.desktop" } }));
    EXPECT_EQ(HiddenApplicationsList::excludedBundleIDs(store()),
        (std::vector<std::string> { "a", "b", "a" }))
        << "the copy under another name still hides the application";

    // Saved behind the selector's back, so the new row can only come from reading the store again.
    HiddenApplicationsList::save(store(), { { "c", "c.desktop" } });
    selector->hide();
    selector->show();
    EXPECT_EQ(rowNames(*selector), (QStringList { "c.desktop" })) << "coming back reloads";
}

TEST_F(BundleSelectorTest, AnUnreadableStoredListIsKeptBesideTheSettingsAndReported)
{
    // The first element has no name, which makes the whole list unreadable although the second is
    // complete. The notice still finds both ids.
    const QByteArray bad = R"([{"bundleID":"kept.app"},{"bundleID":"b","name":"b.desktop"}])";
    store().setValue(QStringLiteral("hiddenApps"), bad);
    auto selector = shown();
    EXPECT_EQ(selector->list()->count(), 0);
    ASSERT_TRUE(selector->keptCopy());
    // Copied by value, so the later comparison is with the first path and not with whatever the
    // selector holds by then.
    const auto copy = *selector->keptCopy();
    EXPECT_EQ(copy.parent_path(), store().file().parent_path()) << "beside the settings file";
    std::ifstream in(copy, std::ios::binary);
    const std::string kept { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    EXPECT_EQ(kept, bad.toStdString());
    ASSERT_TRUE(selector->notice()->isVisible());
    const QString notice = selector->notice()->text();
    EXPECT_TRUE(notice.contains(QString::fromStdString(copy.string()))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("Recordings still leave out: kept.app, b")))
        << notice.toStdString();
    EXPECT_EQ(store().value(QStringLiteral("hiddenApps")).toByteArray(), bad)
        << "showing it writes nothing";

    // Shown again: the same copy, not another one.
    selector->hide();
    selector->show();
    EXPECT_EQ(selector->keptCopy(), copy);
    // Counts everything in the folder. The one entry is the copy itself, so a settings file synced
    // to disk before this point would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copy.parent_path()),
                  std::filesystem::directory_iterator()),
        1);

    // The first change replaces the stored list; the copy stays.
    chosenEntry = entry(dir / "data" / "applications" / "x.desktop");
    selector->add();
    EXPECT_EQ(storedList(), (std::vector<AppInfo> { { "x", "x.desktop" } }));
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_FALSE(selector->notice()->text().contains(QStringLiteral("still leave out")));
}

// A hand-edited settings file: Qt reads text with commas as a list and drops quotes, so what is
// kept is the value as the file spells it, also when another setting was written in between.
TEST_F(BundleSelectorTest, AHandEditedListIsKeptAsTheFileSpellsIt)
{
    const std::string list
        = R"([{"bundleID":"firefox","name":"firefox.desktop"},{"bundleID":"b","name":"b"}])";
    struct Case {
        std::string spelled;
        bool otherSettingWrittenFirst;
    };
    // In order: a list with commas, the same after another write, one without commas that still
    // loses its quotes, a quoted and escaped value whose id is a number, a value Qt decodes as a
    // rectangle, and one continued over two lines by a backslash.
    const Case cases[] { { list, false }, { list, true }, { R"([{"bundleID":"firefox"}])", false },
        { R"("[{\"bundleID\": 1}]")", false }, { "@Rect(1 2 3 4)", true },
        { "[{\"bundleID\":\\\n  \"x\"}]", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelled);
        // A folder of its own: the last case's store writes its change back as it goes.
        const auto file
            = dir / ("hand-" + std::to_string(&c - cases)) / platform::SettingsStore::kFileName;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "[General]\nframeRate=60\nhiddenApps=" << c.spelled << "\n";
        // The file has to be complete before the shared store is pointed at its folder.
        platform::SettingsStore::resetShared(file.parent_path());
        if (c.otherSettingWrittenFirst) {
            // Syncing makes the store write the file itself, so the original spelling must have
            // been taken before this.
            store().setValue(QStringLiteral("frameRate"), 30);
            store().sync();
        }
        auto selector = shown();
        ASSERT_TRUE(selector->keptCopy()) << selector->notice()->text().toStdString();
        std::ifstream in(*selector->keptCopy(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.spelled);

        chosenEntry = entry(dir / "data" / "applications" / "x.desktop");
        selector->add();
        EXPECT_EQ(storedList(), (std::vector<AppInfo> { { "x", "x.desktop" } }));
        // Opened anew, so this reads the copy as it is after the change.
        std::ifstream still(*selector->keptCopy(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), c.spelled)
            << "the change leaves the copy as it was";
    }
}

TEST_F(BundleSelectorTest, AListThatCannotBeCopiedCannotBeChanged)
{
    const QByteArray bad = "not json";
    store().setValue(QStringLiteral("hiddenApps"), bad);
    // The settings folder is a file: no copy can be written beside the settings file.
    std::filesystem::remove_all(store().file().parent_path());
    // A plain file now has the folder's name, so no directory can be created there.
    std::ofstream(store().file().parent_path()) << "in the way";
    auto selector = shown();
    EXPECT_FALSE(selector->keptCopy());
    EXPECT_TRUE(selector->notice()->text().contains(QStringLiteral("cannot be changed")));
    EXPECT_FALSE(selector->addButton()->isEnabled());
    chosenEntry = entry(dir / "data" / "applications" / "x.desktop");
    // Called directly because a disabled button ignores clicks: add() itself has to refuse.
    selector->add();
    EXPECT_EQ(store().value(QStringLiteral("hiddenApps")).toByteArray(), bad);
}
