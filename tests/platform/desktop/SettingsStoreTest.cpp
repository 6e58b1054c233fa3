#include "platform/desktop/SettingsStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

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
