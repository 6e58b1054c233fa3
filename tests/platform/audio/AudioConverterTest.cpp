#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/AudioConversionError.h"

#include "AudioTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv::platform;
using qv::test::rms;
using qv::test::zeroCrossingHz;

namespace {

struct Case {
    int rate;
    int channels;
    double expectedLevel; // RMS of each output channel for an input sine of amplitude 0.5
};

// One second of a 440 Hz sine of amplitude 0.5 in every input channel, converted in chunks the
// size a sound server hands over, gathered into one output per channel.
std::vector<std::vector<float>> convertSecond(
    AudioConverter& conv, int rate, int channels, int64_t* frames)
{
    std::vector<std::vector<float>> out(2);
    const int chunk = 441;
    int64_t n = 0;
    for (int start = 0; start < rate; start += chunk) {
        int count = std::min(chunk, rate - start);
        std::vector<float> in(static_cast<size_t>(count * channels));
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                in[size_t(i * channels + c)]
                    = 0.5f * float(std::sin(2 * M_PI * 440.0 * (start + i) / rate));
        auto pcm = conv.convert(in.data(), count);
        EXPECT_EQ(pcm->sampleRate, 48000.0);
        EXPECT_EQ(pcm->channelCount, 2);
        EXPECT_TRUE(pcm->isValid());
        for (int c = 0; c < 2; ++c)
            out[size_t(c)].insert(
                out[size_t(c)].end(), pcm->planes[size_t(c)].begin(), pcm->planes[size_t(c)].end());
        n += pcm->frameLength;
    }
    *frames = n;
    return out;
}

} // namespace

TEST(AudioConverter, AnyInputBecomes48kStereoAtTheSameFrequencyAndLevel)
{
    const double sineRms = 0.5 / std::sqrt(2.0);
    const Case cases[] = {
        { 44100, 1, sineRms }, // mono microphone: both sides at its own level
        { 48000, 2, sineRms }, // already the target format
        { 16000, 1, sineRms }, { 96000, 2, sineRms },
        { 48000, 6, 0.0 }, // 5.1 mixdown: level depends on the matrix, checked only for sound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch");
        AudioConverter conv(c.rate, c.channels);
        int64_t frames = 0;
        auto out = convertSecond(conv, c.rate, c.channels, &frames);
        // Everything comes out except what the resampler still holds.
        EXPECT_NEAR(double(frames + conv.delayFrames()), 48000.0, 2.0);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(zeroCrossingHz(out[size_t(ch)], 48000.0, 100), 440.0, 1.0);
            if (c.expectedLevel > 0)
                EXPECT_NEAR(rms(out[size_t(ch)], 100), c.expectedLevel, 0.01);
            else
                EXPECT_GT(rms(out[size_t(ch)], 100), 0.1);
        }
    }
}

TEST(AudioConverter, SilenceAndEmptyInputKeepTheStreamGoing)
{
    AudioConverter conv(44100, 1);
    EXPECT_EQ(conv.convert(nullptr, 0)->frameLength, 0);
    auto silence = conv.convertSilence(4410);
    EXPECT_NEAR(double(silence->frameLength + conv.delayFrames()), 4800.0, 2.0);
    for (float v : silence->planes[0])
        EXPECT_EQ(v, 0.0f);
}

TEST(AudioConverter, ARateCorrectionGivesThatMuchMoreOrLessOutput)
{
    for (double correction : { 0.001, -0.002, 0.0 }) {
        for (int rate : { 44100, 48000 }) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, correction " << correction);
            AudioConverter conv(rate, 1);
            ASSERT_TRUE(conv.setRateCorrection(correction));
            int64_t frames = 0;
            for (int second = 0; second < 10; ++second) {
                int64_t got = 0;
                convertSecond(conv, rate, 1, &got);
                frames += got;
            }
            // Ten seconds: 480,000 frames, and 480 more for each 0.1 %.
            EXPECT_NEAR(double(frames + conv.delayFrames()), 480000.0 * (1.0 + correction), 10.0);
        }
    }
    AudioConverter conv(44100, 1);
    EXPECT_FALSE(conv.setRateCorrection(std::nan("")));
}

TEST(AudioConverter, RefusesUnusableInputSayingWhy)
{
    struct Case {
        int rate;
        int channels;
        const char* message;
    };
    const Case cases[] = {
        { 0, 2, "Unsupported audio input: 0 Hz, 2 channels" },
        { 48000, 0, "Unsupported audio input: 48000 Hz, 0 channels" },
        { 48000, 65, "Unsupported audio input: 48000 Hz, 65 channels" },
    };
    for (const auto& c : cases) {
        try {
            AudioConverter conv(c.rate, c.channels);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const AudioCaptureError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }

    // A stretch whose conversion would not fit in one buffer: refused before a sample is read.
    AudioConverter conv(44100, 1);
    float sample = 0.0f;
    try {
        conv.convert(&sample, 2'000'000'000);
        ADD_FAILURE() << "converted two billion frames";
    } catch (const AudioConversionError& e) {
        EXPECT_EQ(e.kind(), AudioConversionError::Kind::bufferNotCreated);
        EXPECT_STREQ(e.what(),
            "Cannot make room for converted audio: 2000000000 frames are more "
            "than one conversion takes (Invalid argument)");
    }
}
