/*
 * Fixes the defaults of a new recording configuration and the texts and numbers of its option
 * enums. Raw values and display names are separate forms: the raw value is what converts back to a
 * case, while the display name is for reading. Most checks walk the lists of all cases, so a case
 * absent from its list escapes them.
 */
#include "model/RecordingConfiguration.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(RecordingConfigurationTest, DefaultsOfANewConfiguration)
{
    // Just the mode and folder are given; the remaining expectations are defaults.
    RecordingConfiguration c(RecordingMode::systemAudio(), "/tmp/out");
    EXPECT_EQ(c.mode, RecordingMode::systemAudio());
    EXPECT_EQ(c.outputDirectory, "/tmp/out");
    EXPECT_EQ(c.resolution, ResolutionMode::normal);
    EXPECT_EQ(c.frameRate, 60);
    EXPECT_EQ(c.videoQuality, VideoQuality::high);
    EXPECT_EQ(rawValue(c.videoQuality), 1.0);
    EXPECT_EQ(c.encoder, VideoEncoder::h265);
    EXPECT_EQ(c.outputFormat, OutputFormat::mov);
    EXPECT_TRUE(c.recordSystemAudio);
    EXPECT_TRUE(c.preventSleep);
    // Joined with "or", so a failure says that one of these flags is on without telling which.
    EXPECT_FALSE(c.showCursor || c.highlightCursor || c.recordMicrophone || c.enableAEC
        || c.separateAudioTracks || c.recordCamera);
    // An unset optional means that no device has been chosen.
    EXPECT_FALSE(c.microphoneDevice || c.cameraDevice);
    EXPECT_EQ(c.backgroundColor, BackgroundType::wallpaper);
    EXPECT_EQ(c.countdown, 0);
    EXPECT_EQ(c.autoStopMinutes, 0);
}

// Every case round-trips through its raw value; a few raw values name no case.
TEST(RecordingConfigurationTest, OptionEnumsRawValues)
{
    for (auto m : kAllResolutionModes)
        EXPECT_EQ(resolutionModeFromRawValue(rawValue(m)), m);
    for (auto q : kAllVideoQualities)
        EXPECT_EQ(videoQualityFromRawValue(rawValue(q)), q);
    for (auto e : kAllVideoEncoders)
        EXPECT_EQ(videoEncoderFromRawValue(rawValue(e)), e);
    for (auto f : kAllOutputFormats)
        EXPECT_EQ(outputFormatFromRawValue(rawValue(f)), f);
    for (auto b : kAllBackgroundTypes)
        EXPECT_EQ(backgroundTypeFromRawValue(rawValue(b)), b);

    // Integers outside the known cases give no value and are not clamped: 3 lies just past high,
    // which is 2.
    EXPECT_FALSE(resolutionModeFromRawValue(3));
    EXPECT_FALSE(resolutionModeFromRawValue(-1));
    // 0.5 lies between low at 0.3 and medium at 0.7, and is not rounded to either.
    EXPECT_FALSE(videoQualityFromRawValue(0.5));
    EXPECT_FALSE(outputFormatFromRawValue("MOV"));
    // HEVC appears in the display name of H.265, but it is no raw value.
    EXPECT_FALSE(videoEncoderFromRawValue("hevc"));
    EXPECT_FALSE(backgroundTypeFromRawValue("Black"));

    EXPECT_EQ(rawValue(ResolutionMode::high), 2);
    EXPECT_EQ(multiplier(ResolutionMode::low), 0.5);
    EXPECT_EQ(multiplier(ResolutionMode::high), 2.0);
    EXPECT_EQ(rawValue(VideoQuality::low), 0.3);
    EXPECT_EQ(rawValue(VideoQuality::medium), 0.7);
}

TEST(RecordingConfigurationTest, OptionEnumsDisplayNames)
{
    EXPECT_EQ(displayName(ResolutionMode::low), "Low (0.5x)");
    EXPECT_EQ(displayName(ResolutionMode::normal), "Normal (1x)");
    // The name says "Native" where the others give their factor, though the multiplier is 2.0.
    EXPECT_EQ(displayName(ResolutionMode::high), "High (Native)");
    EXPECT_EQ(displayName(VideoQuality::medium), "Medium");
    EXPECT_EQ(displayName(VideoEncoder::h264), "H.264");
    EXPECT_EQ(displayName(VideoEncoder::h265), "H.265 (HEVC)");
    EXPECT_EQ(displayName(OutputFormat::mp4), "MP4");
    // The order is fixed at both ends: wallpaper first, custom last.
    EXPECT_EQ(kAllBackgroundTypes.size(), 11u);
    EXPECT_EQ(kAllBackgroundTypes.front(), BackgroundType::wallpaper);
    EXPECT_EQ(kAllBackgroundTypes.back(), BackgroundType::custom);
    // Display name is the raw value with a capital first letter, for every background.
    for (auto b : kAllBackgroundTypes) {
        std::string expected(rawValue(b));
        // Shifts an ASCII lower-case letter to upper case, so "wallpaper" becomes "Wallpaper"; a
        // raw value starting with any other character would break this step. The cast is needed
        // because the arithmetic yields an int.
        expected[0] = static_cast<char>(expected[0] - 'a' + 'A');
        EXPECT_EQ(displayName(b), expected);
    }
}
