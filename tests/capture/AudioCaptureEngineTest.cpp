// The engine's gain stage and buffer conversions, without a sound server.

#include "capture/AudioCaptureEngine.h"
#include "capture/AudioBufferConversions.h"
#include "platform/audio/AudioConversionError.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::platform;

namespace {

// Four frames: 0.25, 0.5, 0.75, 1.0 in the first channel and the same negated in the second, so
// swapped channels or misplaced samples show up in a comparison.
SampleBufferRef ramp(MediaTime pts)
{
    auto pcm = std::make_shared<AudioPCMBuffer>(48000.0, 2, 4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            pcm->channel(c)[i] = 0.25f * float(i + 1) * (c == 0 ? 1.0f : -1.0f);
    return SampleBuffer::audio(pcm, pts);
}

} // namespace

TEST(AudioBufferConversions, PcmViewSharesAndSampleBufferCopiesWithTheGivenTime)
{
    auto buffer = ramp(MediaTime(5, 1));
    auto view = asPCMBuffer(buffer);
    ASSERT_TRUE(view);
    // Written through the view and read back through the original buffer, which only works if both
    // use the same memory.
    view->channel(0)[0] = 0.9f;
    EXPECT_EQ(buffer->pcm()->channel(0)[0], 0.9f) << "the view shares the buffer's samples";

    auto made = asSampleBuffer(*view, MediaTime(7, 1));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->presentationTime(), MediaTime(7, 1));
    // Four frames at 48000 Hz; the length comes from the samples, while the start is the time
    // passed in.
    EXPECT_EQ(made->duration(), MediaTime(4, 48000));
    // Changed after the copy was made: the new buffer has to keep the 0.9 it was given.
    view->channel(0)[0] = 0.1f;
    EXPECT_EQ(made->pcm()->channel(0)[0], 0.9f) << "the new buffer owns a copy";

    auto video = SampleBuffer::video(std::make_shared<PixelBuffer>(2, 2), MediaTime(0, 1));
    // Three inputs give an empty result: a video buffer, a PCM buffer without content, and an
    // invalid time.
    EXPECT_FALSE(asPCMBuffer(video));
    EXPECT_FALSE(asSampleBuffer(AudioPCMBuffer(), MediaTime(0, 1)));
    EXPECT_FALSE(asSampleBuffer(*view, MediaTime::invalid()));
}

// Sends one ramp through the system-audio stage per row and compares what comes out with the input
// times the factor. Without set-up nothing is delivered at all.
TEST(AudioCaptureEngine, SystemAudioStageAppliesItsGainAndKeepsTheBuffersTime)
{
    struct Case {
        bool stageOn;
        float gain;
        bool delivered;
        bool sameBuffer;
        float factor;
    };
    const Case cases[] = {
        { false, 1.0f, false, false, 0 },
        { true, 1.0f, true, true, 1.0f }, // unity gain passes the very buffer on
        { true, 0.5f, true, false, 0.5f },
        { true, 2.0f, true, false, 2.0f }, // no clipping: samples may pass 1.0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stageOn << " gain " << c.gain);
        AudioCaptureEngine engine;
        SampleBufferRef got;
        // Set anew for each engine and called within processSystemAudio(), so the result can be
        // checked right after that call.
        engine.setSystemAudioHandler([&](const SampleBufferRef& b) { got = b; });
        if (c.stageOn) {
            EXPECT_TRUE(engine.setupSystemAudioCapture());
        }
        engine.setSystemAudioVolume(c.gain);
        auto in = ramp(MediaTime(123, 10));
        engine.processSystemAudio(in);
        ASSERT_EQ(bool(got), c.delivered);
        if (!got)
            continue;
        // Compares the pointers: unity gain must not make a new buffer, and a real gain must.
        EXPECT_EQ(got == in, c.sameBuffer);
        EXPECT_EQ(got->presentationTime(), MediaTime(123, 10));
        EXPECT_EQ(got->duration(), in->duration());
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_FLOAT_EQ(got->pcm()->channel(ch)[i], in->pcm()->channel(ch)[i] * c.factor);
            }
        }
        // The last sample of the ramp is 1.0; scaling in place with gain 0.5 would have left 0.5
        // here.
        EXPECT_FLOAT_EQ(in->pcm()->channel(0)[3], 1.0f) << "the buffer received is left as it was";
    }
}

TEST(AudioCaptureEngine, GainOnABufferWithoutSamplesPassesItUnscaled)
{
    AudioCaptureEngine engine;
    engine.setupSystemAudioCapture();
    engine.setSystemAudioVolume(0.5f);
    SampleBufferRef got;
    engine.setSystemAudioHandler([&](const SampleBufferRef& b) { got = b; });
    // An audio buffer with no PCM data behind it: there is nothing to scale, so the very same
    // buffer must come out, despite the gain of 0.5.
    auto odd = SampleBuffer::audio(nullptr, MediaTime(1, 1));
    engine.processSystemAudio(odd);
    EXPECT_EQ(got, odd);
}

TEST(AudioCaptureEngine, StartBeforeSetUpDoesNothingAndStopOnlyClearsFlags)
{
    AudioCaptureEngine engine;
    bool called = false;
    engine.setMicrophoneAudioHandler([&](const SampleBufferRef&) { called = true; });
    engine.startCapture(); // nothing set up: no stream, no throw
    engine.stopCapture();
    // A second stop must be as harmless as the first.
    engine.stopCapture();
    EXPECT_FALSE(engine.isCapturingMicrophone());
    EXPECT_FALSE(engine.isCapturingSystemAudio());
    EXPECT_FALSE(called);
}

TEST(AudioCaptureEngine, AMicrophoneStretchThatCannotBeConvertedHasItsLine)
{
    using Kind = AudioConversionError::Kind;
    struct Case {
        Kind kind;
        const char* detail;
        const char* line;
    };
    // Only a failed conversion puts its detail into the line. The other two kinds have a fixed
    // text, and their detail does not appear.
    const Case cases[] = {
        { Kind::bufferNotCreated, "out of memory for 1114 frames",
            "❌ Failed to create converted buffer" },
        { Kind::failed, "Invalid argument", "❌ Audio conversion error: Invalid argument" },
        { Kind::badResult, "1200 frames into room for 1114",
            "❌ Audio conversion failed with status: 3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(conversionFailureLine(AudioConversionError(c.kind, c.detail)), c.line);
}
