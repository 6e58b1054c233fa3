/*
 * Checks how the recording switches in the shared settings store become the optional studio part
 * of a RecordingConfiguration. The fixture puts the shared store over a fresh folder for each
 * test, set() writes raw values into it, and load() runs the loader and hands back its console
 * text. Tests then compare both the text and the fields, since the loader reports the values it
 * settled on. With no switch on, studioConfig ends up empty and nothing is printed.
 */
#include "services/RecordingConfigurationLoader.h"

#include "TestSupport.h"
#include "platform/desktop/SettingsStore.h"

#include <gtest/gtest.h>

using namespace qv;

// Studio switches are read from the real settings store over a file in a temporary folder.
class RecordingConfigurationLoaderTest : public ::testing::Test {
protected:
    // The loader is given no store and goes to the shared one, so that one has to be redirected
    // before any set() or load().
    void SetUp() override { platform::SettingsStore::resetShared(m_dir.path()); }
    void TearDown() override { platform::SettingsStore::resetShared(); }

    // Takes any QVariant so that a test can also store text where a number or a Boolean is
    // expected.
    static void set(const char* key, const QVariant& value)
    {
        platform::SettingsStore::shared().setValue(QString::fromUtf8(key), value);
    }

    // Loads into a configuration and returns what was printed.
    std::string load(RecordingConfiguration& c)
    {
        testing::internal::CaptureStdout();
        RecordingConfigurationLoader().loadStudioConfiguration(c);
        return testing::internal::GetCapturedStdout();
    }

    // Built before SetUp() and destroyed after TearDown(), so the folder outlasts the shared
    // store's use of it.
    test::TempDir m_dir;
};

TEST_F(RecordingConfigurationLoaderTest, AllSwitchesOffClearsAnEarlierConfigurationSilently)
{
    RecordingConfiguration c(RecordingMode::systemAudio(), "/tmp");
    EXPECT_FALSE(c.studioConfig);
    // Filled in beforehand so that the check after load() proves the loader cleared it, not merely
    // that it was never set.
    c.studioConfig = StudioRecordingConfiguration {};
    set("enableAlphaChannel", false); // stored off counts like never stored
    EXPECT_EQ(load(c), "");
    EXPECT_FALSE(c.studioConfig);
}

TEST_F(RecordingConfigurationLoaderTest, ZoomValuesAreReadOnlyWithClickToZoom)
{
    set("enableAlphaChannel", true);
    set("zoomLevel", 3.5);
    set("zoomDuration", 1.25);
    RecordingConfiguration c(RecordingMode::systemAudio(), "/tmp");
    // One switch is enough to create a configuration, but the three zoom lines are printed only
    // when click-to-zoom is on.
    EXPECT_EQ(load(c),
        "📋 Loaded Studio configuration:\n"
        "   Click-to-Zoom: false\n"
        "   Separate Layers: false\n"
        "   Alpha Channel: true\n");
    ASSERT_TRUE(c.studioConfig);
    EXPECT_TRUE(c.studioConfig->enableAlphaChannel);
    EXPECT_FALSE(c.studioConfig->enableSeparateLayers || c.studioConfig->enableClickToZoom);
    // The stored 3.5 and 1.25 are ignored while click-to-zoom is off, which leaves the defaults
    // 2.0 and 0.5.
    EXPECT_EQ(c.studioConfig->zoomLevel, 2.0);
    EXPECT_EQ(c.studioConfig->zoomDuration, 0.5);
    EXPECT_EQ(c.studioConfig->clickThreshold, 0.5);
}

TEST_F(RecordingConfigurationLoaderTest, ClickToZoomKeepsDefaultsForValuesNotAboveZero)
{
    set("enableClickToZoom", true);
    set("enableSeparateLayers", true);
    set("zoomLevel", 3.5);
    set("zoomDuration", -1.0); // not above 0: default
    set("clickThreshold", "fast"); // not a number: reads 0, default
    RecordingConfiguration c(RecordingMode::systemAudio(), "/tmp");
    EXPECT_EQ(load(c),
        "📋 Loaded Studio configuration:\n"
        "   Click-to-Zoom: true\n"
        "   Separate Layers: true\n"
        "   Alpha Channel: false\n"
        "   Zoom Level: 3.5x\n"
        "   Zoom Duration: 0.5s\n"
        "   Click Threshold: 0.5s\n");
    ASSERT_TRUE(c.studioConfig);
    EXPECT_TRUE(c.studioConfig->enableClickToZoom);
    EXPECT_TRUE(c.studioConfig->enableSeparateLayers);
    // Each value is judged alone: 3.5 is kept although the duration and threshold beside it fall
    // back to 0.5.
    EXPECT_EQ(c.studioConfig->zoomLevel, 3.5);
    EXPECT_EQ(c.studioConfig->zoomDuration, 0.5);
    EXPECT_EQ(c.studioConfig->clickThreshold, 0.5);

    // Infinite, not a number or missing: the default ("inf" is above 0 and reads as a number).
    for (const char* stored : { "inf", "nan", "" }) {
        // The empty string marks the round in which the key is removed instead of written.
        if (*stored)
            set("zoomLevel", stored);
        else
            platform::SettingsStore::shared().remove("zoomLevel");
        // The same configuration is loaded again each round, so its earlier 3.5 must be replaced
        // by the default, not left standing.
        EXPECT_NE(load(c).find("   Zoom Level: 2.0x\n"), std::string::npos) << stored;
        EXPECT_EQ(c.studioConfig->zoomLevel, 2.0) << stored;
    }
}
