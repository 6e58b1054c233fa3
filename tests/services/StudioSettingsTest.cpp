/*
 * Covers the typed view that StudioSettings gives of a SettingsStore: defaults for unusable
 * values, setters that survive reopening, and the configuration built for a recording. Two sets of
 * keys are involved. The getters and setters use keys that begin with "studio", while
 * loadStudioConfiguration() takes its switches and zoom values from unprefixed keys such as
 * zoomLevel and its cursor values from the studio ones. Each test uses its own file, so no state
 * passes between them.
 */
#include "services/StudioSettings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using qv::StudioSettings;
using qv::platform::SettingsStore;

TEST(StudioSettings, MissingOrUnusableValuesGiveTheDefaults)
{
    qv::test::TempDir dir;
    {
        // The scope closes the stream, so the whole file is written before the store reads it.
        std::ofstream ini(dir / "quorvantelis.conf");
        ini << "[General]\nstudioZoomLevel=-1\nstudioZoomDuration=abc\nstudioClickThreshold=0\n"
               "studioCursorSize=nan\nstudioCursorAnimations=1\nstudioScaleAnimation=false\n"
               "studioCursorStyle=sparkle\nzoomLevel=inf\nzoomDuration=-inf\n";
    }
    SettingsStore store(dir / "quorvantelis.conf");
    StudioSettings settings(store);
    EXPECT_FALSE(settings.studioAlphaChannelEnabled());
    EXPECT_FALSE(settings.studioSeparateLayersEnabled());
    EXPECT_FALSE(settings.studioClickToZoomEnabled());
    // The file holds -1, "abc", 0 and "nan" for these four numbers. None is a finite number above
    // 0, so each getter gives its own default.
    EXPECT_EQ(settings.studioZoomLevel(), 2.0);
    EXPECT_EQ(settings.studioZoomDuration(), 0.5);
    EXPECT_EQ(settings.studioClickThreshold(), 0.5);
    EXPECT_EQ(settings.studioCursorSize(), 24.0);
    EXPECT_TRUE(settings.studioCursorAnimationsEnabled()); // "1" is no Boolean
    EXPECT_FALSE(settings.studioScaleAnimationEnabled());
    EXPECT_TRUE(settings.studioRippleEffectEnabled());
    EXPECT_EQ(settings.studioCursorStyle(), "sparkle"); // returned as stored

    // "inf" reads as a number above 0, but no infinite value is usable.
    EXPECT_EQ(settings.loadStudioConfiguration().zoomLevel, 2.0);
    // The file's "-inf" for zoomDuration is unusable as well and gives 0.5.
    EXPECT_EQ(settings.loadStudioConfiguration().zoomDuration, 0.5);
    // The earlier check went through the zoomLevel key; this one puts the same text under the
    // studio key to cover the getter too. The new value is visible at once because settings works
    // on this very store.
    store.setValue("studioZoomLevel", "inf");
    EXPECT_EQ(settings.studioZoomLevel(), 2.0);

    // No such file was written, so this shows the default for a key that is missing altogether.
    SettingsStore empty(dir / "empty.conf");
    EXPECT_EQ(StudioSettings(empty).studioCursorStyle(), "circle");
}

TEST(StudioSettings, SettersWriteTheirKeysAndReadBackAfterReopening)
{
    qv::test::TempDir dir;
    {
        // This store is gone before the second one opens the file, so the values below were read
        // back from disk.
        SettingsStore store(dir / "quorvantelis.conf");
        StudioSettings settings(store);
        settings.setStudioAlphaChannel(true);
        settings.setStudioSeparateLayers(true);
        settings.setStudioClickToZoom(true);
        // Below 1 but above 0, so it has to come back unchanged: the getter sets no minimum zoom
        // of 1.
        settings.setStudioZoomLevel(0.25);
        settings.setStudioZoomDuration(1.5);
        settings.setStudioClickThreshold(0.3);
        settings.setStudioCursorStyle("arrow");
        settings.setStudioCursorSize(32);
        // These three switches default to true, so false is the value that would reveal a write
        // that got lost.
        settings.setStudioCursorAnimations(false);
        settings.setStudioScaleAnimation(false);
        settings.setStudioRippleEffect(false);
    }
    SettingsStore store(dir / "quorvantelis.conf");
    StudioSettings settings(store);
    EXPECT_TRUE(settings.studioAlphaChannelEnabled());
    EXPECT_TRUE(settings.studioSeparateLayersEnabled());
    EXPECT_TRUE(settings.studioClickToZoomEnabled());
    EXPECT_EQ(settings.studioZoomLevel(), 0.25);
    EXPECT_EQ(settings.studioZoomDuration(), 1.5);
    EXPECT_EQ(settings.studioClickThreshold(), 0.3);
    EXPECT_EQ(settings.studioCursorStyle(), "arrow");
    EXPECT_EQ(settings.studioCursorSize(), 32);
    EXPECT_FALSE(settings.studioCursorAnimationsEnabled());
    EXPECT_FALSE(settings.studioScaleAnimationEnabled());
    EXPECT_FALSE(settings.studioRippleEffectEnabled());
    // Reading false through the getter does not show which key was used; this pins the name in the
    // file.
    EXPECT_TRUE(store.contains("studioRippleEffect"));
}

TEST(StudioSettings, ConfigurationReadsTheRecordingSwitchesAndTheStudioCursor)
{
    qv::test::TempDir dir;
    SettingsStore store(dir / "quorvantelis.conf");
    StudioSettings settings(store);
    // Written straight to the store because the setters would write the studio keys, which the
    // recording switches do not follow.
    store.setValue("enableSeparateLayers", true);
    store.setValue("zoomLevel", 3.0);
    store.setValue("zoomDuration", -2.0);
    settings.setStudioAlphaChannel(true); // a studio key: not a switch of the recording
    settings.setStudioCursorStyle("sparkle");
    settings.setStudioCursorSize(40);
    settings.setStudioRippleEffect(false);

    const auto configuration = settings.loadStudioConfiguration();
    // Still false although the studio alpha switch is on, since enableAlphaChannel itself was
    // never stored.
    EXPECT_FALSE(configuration.enableAlphaChannel);
    EXPECT_TRUE(configuration.enableSeparateLayers);
    EXPECT_FALSE(configuration.enableClickToZoom);
    EXPECT_EQ(configuration.zoomLevel, 3.0); // read whatever the switches say
    // The stored -2.0 is not above 0, so the default is used, while the 3.0 beside it is kept.
    EXPECT_EQ(configuration.zoomDuration, 0.5);
    EXPECT_EQ(configuration.clickThreshold, 0.5);
    // "sparkle" matches no cursor style, so the configuration falls back to circle, whereas the
    // getter would return the text as stored.
    EXPECT_EQ(configuration.cursorStyle, qv::CursorStyle::circle);
    EXPECT_EQ(configuration.cursorSize, 40);
    EXPECT_TRUE(configuration.enableCursorAnimations);
    EXPECT_TRUE(configuration.enableScaleAnimation);
    EXPECT_FALSE(configuration.enableRippleEffect);
    // Compared with a default-built configuration, so the test keeps holding if the default colour
    // changes.
    EXPECT_EQ(configuration.rippleColor, qv::StudioRecordingConfiguration().rippleColor);

    // A known name is mapped to its style, and a second load picks up the change because the store
    // is read anew on each call.
    settings.setStudioCursorStyle("pointer");
    EXPECT_EQ(settings.loadStudioConfiguration().cursorStyle, qv::CursorStyle::pointer);
}
