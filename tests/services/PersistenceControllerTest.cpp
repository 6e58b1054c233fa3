/*
 * Exercises the SQLite item store with real files in temporary folders and with stores held in
 * memory. Constructing a PersistenceController already opens its store, so a case can check
 * isLoaded() or the console output straight away and then go through items(), addItem() and
 * deleteItem(). Persistence is shown by closing one store and opening a second on the same file.
 * Cases that depend on the default location point XDG_DATA_HOME at their own folder first and
 * unset it at the end, because the environment is shared by the whole process.
 */
#include "services/PersistenceController.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using qv::PersistenceController;
using Clock = std::chrono::system_clock;

namespace {

// Reads in binary so that the result can be compared byte for byte with what was written; a file
// that cannot be opened gives an empty string.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(PersistenceController, ItemsLiveInTheFileAcrossReopening)
{
    qv::test::TempDir dir;
    const auto file = dir / "store/quorvantelis.sqlite";
    // The count ends in 123456 microseconds past a whole second, and the reopened value is
    // compared exactly, so a store that rounded to milliseconds would fail.
    const auto when = Clock::time_point(std::chrono::microseconds(1'760'000'000'123'456));
    int64_t keptId = 0;
    {
        // The inner scope destroys this store before the file is opened again, so the items
        // checked below can only come from disk.
        PersistenceController store(file);
        ASSERT_TRUE(store.isLoaded());
        EXPECT_TRUE(store.items().empty());
        const auto dropped = store.addItem(when);
        keptId = store.addItem(std::nullopt).id;
        store.addItem(when + std::chrono::seconds(1));
        store.deleteItem(dropped.id);
    }
    PersistenceController reopened(file);
    const auto items = reopened.items();
    ASSERT_EQ(items.size(), 2u);
    // A missing timestamp has to come back as missing, not as time zero, and the id given out
    // before closing has to stay the same.
    EXPECT_EQ(items[0], (qv::Item { keptId, std::nullopt }));
    EXPECT_EQ(items[1].timestamp, when + std::chrono::seconds(1));
}

TEST(PersistenceController, StoreOnDiskLivesInTheXdgDataFolder)
{
    qv::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(PersistenceController::defaultFile(), dir / "quorvantelis/quorvantelis.sqlite");
    PersistenceController store;
    store.addItem(Clock::now());
    EXPECT_TRUE(std::filesystem::exists(dir / "quorvantelis/quorvantelis.sqlite"));
    ::unsetenv("XDG_DATA_HOME");
}

TEST(PersistenceController, PreviewHoldsTenDatedItemsInMemoryOnly)
{
    qv::test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    auto& preview = PersistenceController::preview();
    EXPECT_EQ(&preview, &PersistenceController::preview());
    const auto items = preview.items();
    ASSERT_EQ(items.size(), 10u);
    for (const auto& item : items)
        EXPECT_TRUE(item.timestamp.has_value());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    ::unsetenv("XDG_DATA_HOME");

    // Every store in memory starts empty.
    PersistenceController memory(true);
    EXPECT_TRUE(memory.items().empty());
    memory.addItem(std::nullopt);
    // Opened while the other memory store still holds an item, so two stores sharing one database
    // would show up here.
    EXPECT_TRUE(PersistenceController(true).items().empty());
}

TEST(PersistenceController, AFileThatIsNoDatabaseIsReportedAndLeftAsItWas)
{
    qv::test::TempDir dir;
    const auto file = dir / "quorvantelis.sqlite";
    const std::string garbage(4096, '\x5a');
    // The temporary stream is closed at the end of this statement, so all 4096 bytes are on disk
    // before the store opens the file.
    std::ofstream(file, std::ios::binary) << garbage;

    testing::internal::CaptureStdout();
    PersistenceController store(file);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(store.isLoaded());
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // check; the path that follows differs from run to run.
    EXPECT_EQ(out.rfind("Unresolved error file is not a database, {code = 26; file = \"", 0), 0u)
        << out;
    const std::string notLoaded = "The store at " + file.string() + " could not be loaded";
    EXPECT_EQ(qv::test::thrownText<qv::PersistenceError>([&] { (void)store.items(); }), notLoaded);
    EXPECT_EQ(qv::test::thrownText<qv::PersistenceError>([&] { store.addItem(Clock::now()); }),
        notLoaded);
    // Neither the failed open nor the refused read and write may have changed a byte.
    EXPECT_EQ(contents(file), garbage);
}
