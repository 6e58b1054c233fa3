// Several audio files heard as one: the audio mix reader over real AAC files made by the ffmpeg
// program, each track at its gain, limited to full scale, as long as the first track, read in
// one pass or piece by piece from any place.

#include "platform/playback/AudioMix.h"
#include "platform/playback/Asset.h"
#include "platform/playback/AssetAudioMixReader.h"

#include "AudioFileFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv::platform;
using qv::test::peak;
using qv::test::toneAmplitude;

namespace {

// Shares two AAC tones between the tests: 440 Hz for 4 seconds and 880 Hz for 3, both at amplitude
// 0.25. The different pitches let each track be measured within the sum, and the different lengths
// show which one sets the duration.
class AudioMixTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new qv::test::TempDir;
        ASSERT_TRUE(qv::test::makeSineTrack(*dir / "a440.m4a", { 440, 4, 0.25 }));
        ASSERT_TRUE(qv::test::makeSineTrack(*dir / "b880.m4a", { 880, 3, 0.25 }));
    }
    static void TearDownTestSuite() { delete dir; }

    // The order of the names matters, as the first file gives the mix its length. Whether the
    // files exist is not checked here.
    static std::shared_ptr<AudioMix> mix(std::vector<std::string> names)
    {
        std::vector<std::filesystem::path> files;
        for (const auto& name : names)
            files.push_back(*dir / name);
        return std::make_shared<AudioMix>(files);
    }

    // `seconds` of the mix from `start`, read as the player reads it.
    static std::vector<float> left(AssetAudioMixReader& reader, double seconds)
    {
        // Asks for at most 4096 frames and never more than are still wanted: with full chunks, one
        // second is eleven of 4096 and a last one of 2944. The reader keeps its place, so a second
        // call goes on where the first ended. A null chunk ends the loop early and leaves the
        // result shorter.
        std::vector<float> out;
        const auto total = static_cast<std::int64_t>(seconds * 48000);
        while (std::int64_t(out.size()) < total) {
            auto chunk
                = reader.next(std::min<std::int64_t>(4096, total - std::int64_t(out.size())));
            if (!chunk)
                break;
            out.insert(out.end(), chunk->channel(0), chunk->channel(0) + chunk->frameLength);
        }
        return out;
    }

    // Owned by the suite: made before its first test and deleted after its last.
    static qv::test::TempDir* dir;
};

qv::test::TempDir* AudioMixTest::dir = nullptr;

TEST_F(AudioMixTest, GainsAreLimitedAndANumberlessOneCountsAsOne)
{
    AudioMix m({ "a", "b" });
    EXPECT_EQ(m.gain(0), 1.0f);
    // Gains are kept within 0 to 4, so infinity becomes 4, while NaN falls back to 1.
    const std::pair<float, float> cases[] = { { 0.3f, 0.3f }, { 4.0f, 4.0f }, { 9.5f, 4.0f },
        { -1.0f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 1.0f },
        { std::numeric_limits<float>::infinity(), 4.0f } };
    for (const auto& [given, kept] : cases) {
        m.setGain(1, given);
        EXPECT_EQ(m.gain(1), kept) << given;
    }
    // An index past the two files reads as the default gain.
    EXPECT_EQ(m.gain(7), 1.0f);
    m.setGain(0, 0.5f);
    // A snapshot keeps the gains of its moment: 0.5 here, though the mix moves on to 2.
    auto copy = m.snapshot();
    m.setGain(0, 2.0f);
    EXPECT_EQ(copy->gain(0), 0.5f);
    EXPECT_EQ(copy->files(), m.files());
}

TEST_F(AudioMixTest, AnAssetOfAMixHasItsFirstFilesFacts)
{
    EXPECT_EQ(
        Asset::make(std::make_shared<AudioMix>(std::vector<std::filesystem::path> {})), nullptr);
    // The shorter file comes first, so a duration of 3 seconds shows that the first file decides,
    // not the longest.
    auto m = mix({ "b880.m4a", "a440.m4a" });
    auto asset = Asset::make(m);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->url(), *dir / "b880.m4a");
    EXPECT_EQ(asset->audioMix(), m);
    const auto info = std::get<AssetInfo>(asset->load());
    EXPECT_NEAR(info.duration.seconds(), 3.0, 0.03);
    EXPECT_FALSE(Asset::make(*dir / "a440.m4a")->audioMix());
}

TEST_F(AudioMixTest, MixesEachTrackAtItsGainUpToTheFirstTracksLengthAndLimitsTheSum)
{
    auto m = mix({ "a440.m4a", "b880.m4a" });
    m->setGain(1, 0.5f);
    AssetAudioMixReader reader(*Asset::make(m));
    EXPECT_EQ(reader.trackCount(), 2);
    EXPECT_NEAR(reader.duration().seconds(), 4.0, 0.03);
    auto first = left(reader, 1.0);
    ASSERT_EQ(first.size(), 48000u);
    // Amplitude times gain: 0.25 × 1 for the first tone and 0.25 × 0.5 = 0.125 for the second.
    EXPECT_NEAR(toneAmplitude(first, 440, 4800, 24000), 0.25, 0.01);
    EXPECT_NEAR(toneAmplitude(first, 880, 4800, 24000), 0.125, 0.01);

    // A gain changed between two reads is heard from the next chunk on.
    m->setGain(0, 0.0f);
    m->setGain(1, 1.0f);
    auto second = left(reader, 1.0);
    EXPECT_LT(toneAmplitude(second, 440, 0, 24000), 0.005);
    EXPECT_NEAR(toneAmplitude(second, 880, 0, 24000), 0.25, 0.01);

    // Four times each: the sum would reach 2; it stays within full scale.
    m->setGain(0, 4.0f);
    m->setGain(1, 4.0f);
    auto loud = left(reader, 0.5);
    EXPECT_LE(peak(loud, 0, loud.size()), 1.0);
    // The peak must also come close to 1, so a mix that was merely turned down would not pass.
    EXPECT_GT(peak(loud, 0, loud.size()), 0.99);

    // Past the shorter second track only the first is heard.
    m->setGain(0, 1.0f);
    // From 3.2 to 3.8 seconds the second track is over and the first still sounds. The second's
    // gain is still 4, so any remnant of it would be amplified.
    reader.seek(3.2);
    auto tail = left(reader, 0.6);
    EXPECT_NEAR(toneAmplitude(tail, 440, 0, tail.size()), 0.25, 0.01);
    EXPECT_LT(toneAmplitude(tail, 880, 0, tail.size()), 0.005);
}

TEST_F(AudioMixTest, ReadingFromAPlaceGivesWhatOnePassGivesThere)
{
    auto m = mix({ "a440.m4a", "b880.m4a" });
    AssetAudioMixReader whole(*Asset::make(m));
    std::vector<float> pass;
    // Three seconds in a single call; the chunks are joined in the order they arrive, whatever
    // their sizes, to serve as the reference.
    ASSERT_TRUE(whole.read(0, 3 * 48000, [&](AudioPCMBufferRef chunk) {
        pass.insert(pass.end(), chunk->channel(0), chunk->channel(0) + chunk->frameLength);
        return true;
    }));
    ASSERT_EQ(pass.size(), 3u * 48000u);
    AssetAudioMixReader piece(*Asset::make(m));
    // The second start lies before the first, so seeking back is covered too. 1.333 seconds is
    // frame 63984, which is no multiple of AAC's usual 1024-sample packet. The latest piece ends
    // at 2.5 seconds, inside the three-second reference.
    for (double start : { 2.0, 0.75, 1.333 }) {
        SCOPED_TRACE(start);
        piece.seek(start);
        const auto part = left(piece, 0.5);
        const auto at = static_cast<size_t>(std::llround(start * 48000));
        double worst = 0;
        for (size_t i = 0; i < part.size(); ++i)
            worst = std::max(worst, double(std::fabs(part[i] - pass[at + i])));
        EXPECT_LT(worst, 1e-3);
    }
}

TEST_F(AudioMixTest, AMixWithAFileThatCannotBeReadCannotBeOpened)
{
    // The first file is readable, so the failure has to come from the second: one bad file refuses
    // the whole mix instead of being left out of it.
    auto m = mix({ "a440.m4a", "missing.m4a" });
    EXPECT_THROW(AssetAudioMixReader(*Asset::make(m)), std::runtime_error);
}

} // namespace
