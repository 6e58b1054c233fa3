#include "platform/desktop/SettingsStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

using qv::platform::SettingsStore;

TEST(SettingsStore, TypedValuesSurviveReopeningTheFile)
{
    qv::test::TempDir dir;
    const auto file = dir / "quorvantelis.conf";
    {
        SettingsStore store(file);
        store.setValue("recordMicrophone", true);
        store.setValue("frameRate", 60);
        store.setValue("videoQuality", 0.7);
        store.setValue("outputDirectory", QStringLiteral("/tmp/Mes vidéos"));
        store.setValue("hiddenApps", QByteArray("[{\"id\":1}]\0x", 12));
    }
    SettingsStore reopened(file);
    EXPECT_TRUE(reopened.boolValue("recordMicrophone"));
    EXPECT_EQ(reopened.intValue("frameRate"), 60);
    EXPECT_DOUBLE_EQ(reopened.doubleValue("videoQuality"), 0.7);
    EXPECT_EQ(reopened.stringValue("outputDirectory"), QStringLiteral("/tmp/Mes vidéos"));
    EXPECT_EQ(reopened.dataValue("hiddenApps"), QByteArray("[{\"id\":1}]\0x", 12));

    // Missing keys give the caller's default; a key of the wrong kind does too for numbers.
    EXPECT_TRUE(reopened.boolValue("recordSystemAudio", true));
    EXPECT_EQ(reopened.intValue("countdown", 3), 3);
    EXPECT_EQ(reopened.intValue("outputDirectory", 7), 7);
    EXPECT_DOUBLE_EQ(reopened.doubleValue("zoomLevel", 2.0), 2.0);
    EXPECT_EQ(reopened.stringValue("videoEncoder", "h265"), QStringLiteral("h265"));
    EXPECT_FALSE(reopened.contains("videoEncoder"));
}

TEST(SettingsStore, StrictReadsAcceptOnlyValuesOfTheirKind)
{
    qv::test::TempDir dir;
    {
        std::ofstream ini(dir / "quorvantelis.conf");
        ini << "[General]\nyes=true\nno=false\none=1\nword=maybe\n"
               "half=0.5\nnegative=-1\nnotanumber=nan\ntext=abc\n";
    }
    SettingsStore store(dir / "quorvantelis.conf");
    struct Case {
        const char* key;
        std::optional<bool> asBool;
        std::optional<double> asDouble;
    };
    const Case cases[] = {
        { "yes", true, std::nullopt },
        { "no", false, std::nullopt },
        { "one", std::nullopt, 1.0 },
        { "word", std::nullopt, std::nullopt },
        { "half", std::nullopt, 0.5 },
        { "negative", std::nullopt, -1.0 },
        { "notanumber", std::nullopt, std::nullopt },
        { "text", std::nullopt, std::nullopt },
        { "missing", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.strictBool(c.key), c.asBool) << c.key;
        EXPECT_EQ(store.strictDouble(c.key), c.asDouble) << c.key;
    }
    // Values written in this run keep their type.
    store.setValue("flag", false);
    EXPECT_EQ(store.strictBool("flag"), false);
    store.setValue("level", 3);
    EXPECT_EQ(store.strictDouble("level"), 3.0);
}

TEST(SettingsStore, AnnouncesEachRealChangeWithItsKey)
{
    qv::test::TempDir dir;
    {
        SettingsStore store(dir / "quorvantelis.conf");
        store.setValue("countdown", 3);
    }
    SettingsStore store(dir / "quorvantelis.conf");
    std::vector<std::pair<QString, QVariant>> changes;
    QObject::connect(&store, &SettingsStore::valueChanged,
        [&](const QString& key, const QVariant& value) { changes.emplace_back(key, value); });
    std::vector<QVariant> countdowns;
    QObject observer;
    store.observe(
        "countdown", &observer, [&](const QVariant& value) { countdowns.push_back(value); });

    store.setValue("countdown", 3); // same as on disk: no change
    store.setValue("countdown", 5);
    store.setValue("countdown", 5);
    store.setValue("preventSleep", false);
    store.remove("preventSleep");
    store.remove("preventSleep"); // already gone
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].first, QStringLiteral("countdown"));
    EXPECT_EQ(changes[0].second.toInt(), 5);
    EXPECT_EQ(changes[1].first, QStringLiteral("preventSleep"));
    EXPECT_EQ(changes[2].first, QStringLiteral("preventSleep"));
    EXPECT_FALSE(changes[2].second.isValid());
    ASSERT_EQ(countdowns.size(), 1u); // only its own key
    EXPECT_EQ(countdowns[0].toInt(), 5);
}

TEST(SettingsStore, SharedStoreFollowsXdgConfigHomeAndCanBeRedirected)
{
    qv::test::TempDir config;
    qv::test::TempDir redirected;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    EXPECT_EQ(SettingsStore::defaultFile(), config / "quorvantelis/quorvantelis.conf");

    SettingsStore::resetShared();
    SettingsStore::shared().setValue("frameRate", 30);
    SettingsStore::shared().sync();
    EXPECT_TRUE(std::filesystem::exists(config / "quorvantelis/quorvantelis.conf"));

    SettingsStore::resetShared(redirected.path());
    EXPECT_EQ(SettingsStore::shared().file(), redirected / "quorvantelis.conf");
    EXPECT_FALSE(SettingsStore::shared().contains("frameRate"));
    ::unsetenv("XDG_CONFIG_HOME");
}

namespace {

// The file's "key=value" lines as written on disk. Read by hand: a second QSettings over the
// same file in this process would see the first one's unwritten changes.
std::map<std::string, std::string> linesOnDisk(const std::filesystem::path& file)
{
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

} // namespace

namespace {

std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// What a store kept beside its file, in name order.
std::vector<std::filesystem::path> keptBeside(const std::filesystem::path& file)
{
    std::vector<std::filesystem::path> kept;
    const std::string prefix = file.filename().string() + SettingsStore::kUnreadableSuffix;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(prefix))
            kept.push_back(entry.path());
    std::sort(kept.begin(), kept.end());
    return kept;
}

template <class F> std::string printedBy(F&& fn)
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

std::string keptLine(const std::filesystem::path& file, const std::filesystem::path& kept)
{
    return "Settings file \"" + file.string() + "\" could not be read; kept it as \""
        + kept.string() + "\"\n";
}

} // namespace

TEST(SettingsStore, AFileThatDoesNotReadCleanlyIsKeptBeforeTheFirstChangeIsWrittenOverIt)
{
    struct Case {
        const char* name;
        std::string text;
        int countdown; // as read
    };
    const Case cases[] = {
        { "JSON", "{\n  \"countdown\": 3,\n  \"zoomLevel\": 2.5\n}\n", 0 },
        { "a section's name without its end", "[General\ncountdown=3\n", 3 },
        { "a line without a value among good ones", "[General]\ncountdown=3\nzoomLevel 2.5\n", 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::TempDir dir;
        const auto file = dir / SettingsStore::kFileName;
        std::ofstream(file) << c.text;
        {
            // Read as far as it goes; nothing written, nothing kept without a change.
            SettingsStore store(file);
            EXPECT_EQ(store.intValue("countdown"), c.countdown);
            store.remove("frameRate"); // not there: no change
            store.sync();
        }
        EXPECT_EQ(bytesOf(file), c.text);
        EXPECT_TRUE(keptBeside(file).empty());

        // Again over the unchanged file, as Qt answers from its first reading of it: the first
        // change keeps the file, once.
        std::string printed;
        {
            SettingsStore store(file);
            printed = printedBy([&] {
                store.setValue("frameRate", 30);
                store.remove("countdown");
                store.setValue("zoomLevel", 2.0);
            });
        }
        const auto kept = keptBeside(file);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(bytesOf(kept[0]), c.text);
        EXPECT_EQ(printed, keptLine(file, kept[0]));
        EXPECT_EQ(linesOnDisk(file),
            (std::map<std::string, std::string> { { "frameRate", "30" }, { "zoomLevel", "2" } }));

        // From now on the file reads cleanly: it is written over without a copy.
        SettingsStore reopened(file);
        EXPECT_EQ(printedBy([&] { reopened.setValue("frameRate", 60); }), "");
        EXPECT_EQ(keptBeside(file), kept);
    }

    // A folder in the file's place cannot be read nor copied: it is moved aside whole, and the
    // settings are written in its place.
    qv::test::TempDir dir;
    const auto file = dir / SettingsStore::kFileName;
    std::filesystem::create_directories(file);
    std::ofstream(file / "note") << "mine";
    std::string printed;
    {
        SettingsStore store(file);
        printed = printedBy([&] { store.setValue("frameRate", 30); });
    }
    const auto kept = keptBeside(file);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(printed, keptLine(file, kept[0]));
    EXPECT_EQ(bytesOf(kept[0] / "note"), "mine");
    EXPECT_EQ(linesOnDisk(file)["frameRate"], "30");
}

TEST(SettingsStore, AFileThatReadsCleanlyIsNeverCopied)
{
    const std::optional<std::string> contents[] = {
        std::nullopt,
        "",
        "; written by hand\n[General]\ncountdown=3\n\n",
    };
    for (const auto& text : contents) {
        SCOPED_TRACE(text.value_or("(no file)"));
        qv::test::TempDir dir;
        const auto file = dir / SettingsStore::kFileName;
        if (text)
            std::ofstream(file) << *text;
        std::string printed;
        {
            SettingsStore store(file);
            printed = printedBy([&] { store.setValue("frameRate", 30); });
        }
        EXPECT_EQ(printed, "");
        EXPECT_TRUE(keptBeside(file).empty());
        EXPECT_EQ(linesOnDisk(file)["frameRate"], "30");
    }
}

// A store read or written outside its lock shows reliably only under ThreadSanitizer
// (scripts/test --tsan); a plain run catches a lost value or a write-back that never comes.
TEST(SettingsStore, WritersOnOtherThreadsWhileTheLoopWritesTheFileBack)
{
    qv::test::TempDir dir;
    const auto file = dir / "quorvantelis.conf";
    SettingsStore store(file);
    constexpr int kThreads = 4;
    constexpr int kWrites = 300;
    std::atomic<int> finished = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&store, &finished, t] {
            for (int i = 0; i < kWrites; ++i) {
                store.setValue(QStringLiteral("key%1").arg(t), i);
                (void)store.intValue(QStringLiteral("key%1").arg((t + 1) % kThreads));
            }
            ++finished;
        });
    // The store's thread runs its loop, and with it the write-backs, while the others write.
    const bool allDone = qv::test::waitUntil([&] { return finished == kThreads; });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(allDone);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(store.intValue(QStringLiteral("key%1").arg(t)), kWrites - 1);

    // The last values reach the file without a sync call.
    std::map<std::string, std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        expected["key" + std::to_string(t)] = std::to_string(kWrites - 1);
    EXPECT_TRUE(qv::test::waitUntil([&] { return linesOnDisk(file) == expected; }))
        << "on disk: " << linesOnDisk(file).size() << " keys";
}

// What a hand-edited file spelled: Qt reads a text with commas as a list and drops its quotes,
// so the text as typed comes from the file, at the top level only, while the store still holds
// the value read from it; writing another key (which rewrites the file) leaves it.
TEST(SettingsStore, TextAsReadIsTheFilesSpellingWhileItsValueStands)
{
    qv::test::TempDir dir;
    const auto file = dir / "quorvantelis.conf";
    {
        std::ofstream ini(file);
        ini << "top=first\n; a comment=not a key\n[General]\n"
               "list = [{\"a\":\"b\",\"c\":\"d\"}, 2] \nquoted=\"x, y\"\n"
               "continued=one \\\n two\nescaped=one\\\\\nplain=text\nplain=last\n"
               "[other]\nlist=in a group\n";
    }
    SettingsStore store(file);
    ASSERT_EQ(store.value("list").typeId(), QMetaType::QStringList);
    ASSERT_EQ(store.stringValue("continued"), QStringLiteral("one  two"))
        << "Qt joins a line that ends in a backslash with the next";
    const std::map<QString, std::optional<QByteArray>> expected {
        { "top", "first" },
        { "list", R"([{"a":"b","c":"d"}, 2])" },
        { "quoted", R"("x, y")" },
        { "continued", "one \\\n two" },
        { "escaped", "one\\\\" },
        { "plain", "last" },
        { "; a comment", std::nullopt },
        { "other/list", std::nullopt },
        { "missing", std::nullopt },
    };
    for (const auto& [key, text] : expected)
        EXPECT_EQ(store.textAsRead(key), text) << key.toStdString();

    store.setValue("plain", QStringLiteral("changed"));
    store.sync();
    EXPECT_FALSE(store.textAsRead("plain")) << "no longer the value read";
    EXPECT_EQ(store.textAsRead("list"), QByteArray(R"([{"a":"b","c":"d"}, 2])"))
        << "the file was rewritten, the list's value stands";
    store.remove("list");
    EXPECT_FALSE(store.textAsRead("list"));
}
