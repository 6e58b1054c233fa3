/*
 * Checks how stored settings become a recording configuration. Each test writes raw keys into a
 * settings store under a temporary home, runs the builder and compares the fields that come out.
 * The fixture points the environment and the shared store at that home before a test body runs, so
 * values must be stored after the set-up and before the build that is to see them. Covered are the
 * mapping of single values, device names tied to their switches, start options that override the
 * store, the output folder and the studio settings.
 */
#include "ui/pickers/PickerConfiguration.h"

#include "TestSupport.h"
#include "platform/desktop/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using qv::BackgroundType;
using qv::OutputFormat;
using qv::RecordingConfiguration;
using qv::RecordingMode;
using qv::ResolutionMode;
using qv::VideoEncoder;
using qv::VideoQuality;
using qv::platform::SettingsStore;
using qv::ui::PickerConfiguration;

namespace {

class PickerConfigurationTest : public testing::Test {
protected:
    // The folder test expects its default under this home, so both variables are replaced (the
    // last argument, 1, overwrites a value already set) before anything is built.
    void SetUp() override
    {
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        SettingsStore::resetShared(home / "settings");
    }
    // Runs while `home` still exists, since members are destroyed only after the tear-down.
    void TearDown() override { SettingsStore::resetShared(home / "other"); }
    // Asks for the shared store on every call, so a write after a reset in the middle of a test
    // goes to the store that is current then.
    SettingsStore& settings() { return SettingsStore::shared(); }
    // Without an argument the start options come from the store; the mode is the same throughout,
    // as no test here depends on it.
    RecordingConfiguration build(
        std::optional<PickerConfiguration::FixedStartOptions> fixed = std::nullopt)
    {
        return PickerConfiguration::build(RecordingMode::systemAudio(), fixed);
    }
    qv::test::TempDir home;
};

TEST_F(PickerConfigurationTest, StoredSettingsMapAsTheRulesSay)
{
    struct Case {
        const char* key;
        QVariant value;
        // Judges the whole configuration, so a case can also check that a key leaves a field
        // alone.
        std::function<bool(const RecordingConfiguration&)> holds;
        const char* what;
    };
    // Numbers match exactly, not by threshold: a quality of 0.8 lies between 0.7 (medium) and 1.0
    // (high) and still gives low. The encoder has two fallbacks: an unknown text such as "H265"
    // gives h264, while with no "videoEncoder" stored the result is h265, which the "encoder" row
    // shows.
    const Case cases[] = {
        { "resolution", 2, [](auto& c) { return c.resolution == ResolutionMode::high; },
            "2 is high" },
        { "resolution", 1, [](auto& c) { return c.resolution == ResolutionMode::normal; },
            "1 is normal" },
        { "resolution", 0, [](auto& c) { return c.resolution == ResolutionMode::low; },
            "0 is low" },
        { "resolution", 3, [](auto& c) { return c.resolution == ResolutionMode::low; },
            "3 is low" },
        { "resolution", -1, [](auto& c) { return c.resolution == ResolutionMode::low; },
            "-1 is low" },
        { "videoQuality", 1.0, [](auto& c) { return c.videoQuality == VideoQuality::high; },
            "1.0 is high" },
        { "videoQuality", 0.7, [](auto& c) { return c.videoQuality == VideoQuality::medium; },
            "0.7 is medium" },
        { "videoQuality", 0.8, [](auto& c) { return c.videoQuality == VideoQuality::low; },
            "0.8 is low" },
        { "videoQuality", 0.5, [](auto& c) { return c.videoQuality == VideoQuality::low; },
            "0.5 is low" },
        { "backgroundColor", "gray",
            [](auto& c) { return c.backgroundColor == BackgroundType::gray; }, "gray" },
        { "backgroundColor", "black",
            [](auto& c) { return c.backgroundColor == BackgroundType::black; }, "black" },
        { "backgroundColor", "clear",
            [](auto& c) { return c.backgroundColor == BackgroundType::wallpaper; }, "clear" },
        { "backgroundColor", "red",
            [](auto& c) { return c.backgroundColor == BackgroundType::wallpaper; }, "red" },
        { "videoEncoder", "h265", [](auto& c) { return c.encoder == VideoEncoder::h265; }, "h265" },
        { "videoEncoder", "H265", [](auto& c) { return c.encoder == VideoEncoder::h264; },
            "capitals" },
        { "encoder", "h264", [](auto& c) { return c.encoder == VideoEncoder::h265; },
            "settings window key unread" },
        { "outputFormat", "mp4", [](auto& c) { return c.outputFormat == OutputFormat::mp4; },
            "mp4" },
        { "outputFormat", "MOV", [](auto& c) { return c.outputFormat == OutputFormat::mp4; },
            "MOV" },
        { "frameRate", 50, [](auto& c) { return c.frameRate == 50; }, "frame rate as stored" },
        { "separateAudioTracks", true, [](auto& c) { return !c.separateAudioTracks; },
            "never separate tracks" },
        { "microphoneDevice", "USB Mic", [](auto& c) { return !c.microphoneDevice; },
            "microphone off: no name" },
        { "cameraDevice", "Cam", [](auto& c) { return !c.cameraDevice; }, "camera off: no name" },
        { "countdown", 3, [](auto& c) { return c.countdown == 3; }, "countdown read" },
        { "highlightCursor", true, [](auto& c) { return c.highlightCursor; }, "highlight read" },
        { "preventSleep", false, [](auto& c) { return !c.preventSleep; }, "sleep prevention read" },
        { "autoStopMinutes", 7, [](auto& c) { return c.autoStopMinutes == 7; }, "auto-stop read" },
    };
    for (const auto& c : cases) {
        // Starts each case on a store of its own, so a value from an earlier row can't decide a
        // later one. The description doubles as the path, so it has to be unique among the rows.
        SettingsStore::resetShared(home / c.what);
        settings().setValue(QLatin1String(c.key), c.value);
        EXPECT_TRUE(c.holds(build())) << c.what;
    }
}

TEST_F(PickerConfigurationTest, DevicesPassOnlyWhileTheirSwitchIsOn)
{
    settings().setValue(QStringLiteral("recordMicrophone"), true);
    settings().setValue(QStringLiteral("microphoneDevice"), QStringLiteral("USB Mic"));
    // No camera name is stored, so the switch alone has to yield "default".
    settings().setValue(QStringLiteral("recordCamera"), true);
    auto configuration = build();
    EXPECT_EQ(configuration.microphoneDevice, "USB Mic");
    EXPECT_EQ(configuration.cameraDevice, "default");
}

TEST_F(PickerConfigurationTest, DisplayPickerFixesItsStartOptionsWhateverIsStored)
{
    // Every stored value differs from the one expected below, so an option that leaked through
    // from the store would show.
    settings().setValue(QStringLiteral("countdown"), 5);
    settings().setValue(QStringLiteral("highlightCursor"), true);
    settings().setValue(QStringLiteral("preventSleep"), false);
    settings().setValue(QStringLiteral("autoStopMinutes"), 9);
    auto configuration = build(PickerConfiguration::FixedStartOptions { -1 });
    EXPECT_EQ(configuration.countdown, 0);
    EXPECT_FALSE(configuration.highlightCursor);
    EXPECT_TRUE(configuration.preventSleep);
    EXPECT_EQ(configuration.autoStopMinutes, -1); // the picker's own stepper is unbounded
}

TEST_F(PickerConfigurationTest, OutputFolderIsRecordingsInDocumentsUnlessAPathIsStored)
{
    auto configuration = build();
    EXPECT_EQ(configuration.outputDirectory, home / "Documents" / "Recordings");
    // Building creates the default folder, whereas a stored path is passed on without being
    // created, as the last check shows.
    EXPECT_TRUE(std::filesystem::is_directory(configuration.outputDirectory));

    const auto stored = home / "elsewhere" / "not-created";
    settings().setValue(QStringLiteral("outputDirectory"), QString::fromStdString(stored.string()));
    EXPECT_EQ(build().outputDirectory, stored);
    EXPECT_FALSE(std::filesystem::exists(stored));
}

TEST_F(PickerConfigurationTest, StudioSwitchesLoadLast)
{
    EXPECT_FALSE(build().studioConfig);
    settings().setValue(QStringLiteral("enableClickToZoom"), true);
    auto configuration = build();
    // Stops the test here if there is no studio configuration, because the next line dereferences
    // it.
    ASSERT_TRUE(configuration.studioConfig);
    EXPECT_TRUE(configuration.studioConfig->enableClickToZoom);
}

} // namespace
