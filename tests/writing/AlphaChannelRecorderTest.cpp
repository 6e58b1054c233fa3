// Alpha codec rules, the HEVC-with-alpha track's profile and order, and MediaWriter's alpha
// path writing a real ProRes 4444 file.

#include "writing/AlphaChannelRecorder.h"
#include "writing/MediaWriter.h"

#include "TestSupport.h"
#include "platform/core/PixelBuffer.h"
#include "platform/core/SampleBuffer.h"
#include "platform/writer/AssetWriter.h"
#include "platform/writer/EncoderProbe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

using namespace qv;
using platform::MediaTime;

// Checks AlphaChannelRecorder's rules as plain values first, then by writing real movies and
// reading them back with ffprobe and ffmpeg. The early tests compare sizes, bit rates, codec lists
// and error texts with fixed expectations. The later ones pass settings through AssetWriter or
// MediaWriter into a temporary folder and inspect the finished file. Tests that need a given
// HEVC-with-alpha answer override EncoderProbe through a static call and reset it with nullopt, so
// that later checks see the machine's real encoders again.
TEST(AlphaChannelRecorder, ValidatesSizesInOrderWithTheirTexts)
{
    struct Case {
        int64_t w, h;
        AlphaVideoCodec codec;
        const char* description; // empty: accepted
    };
    // Rows that break two rules pin the order of the checks. 0x9000 has a zero width and a height
    // over 8192, and the zero is reported; 8193x100 is both too large and odd, and the size is
    // reported before the alignment. The last two rows show that odd sizes are refused for HEVC
    // only.
    const Case cases[] = {
        { 8192, 8192, AlphaVideoCodec::hevcWithAlpha, "" },
        { 8193, 100, AlphaVideoCodec::hevcWithAlpha,
            "Resolution 8193x100 exceeds maximum supported dimension of 8192." },
        { 0, 100, AlphaVideoCodec::proRes4444,
            "Invalid resolution: 0x100. Width and height must be greater than 0." },
        { 0, 9000, AlphaVideoCodec::hevcWithAlpha,
            "Invalid resolution: 0x9000. Width and height must be greater than 0." },
        { 1921, 1080, AlphaVideoCodec::hevcWithAlpha,
            "Resolution 1921x1080 has invalid alignment. Dimensions must be multiples of 2." },
        { 1921, 1080, AlphaVideoCodec::proRes4444, "" },
        { 1921, 1081, AlphaVideoCodec::proRes4444XQ, "" },
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            AlphaChannelRecorder::validateResolution(c.w, c.h, c.codec);
        } catch (const AlphaRecordingError& e) {
            got = e.errorDescription();
            EXPECT_FALSE(e.recoverySuggestion().empty());
        }
        // When nothing is thrown, got stays empty and matches the empty description of an accepted
        // row, so one comparison covers both outcomes.
        EXPECT_EQ(got, c.description) << c.w << "x" << c.h;
    }
    // The table above already requires this size to be refused; this block reads the exact advice
    // that goes with the alignment error.
    try {
        AlphaChannelRecorder::validateResolution(1921, 1080, AlphaVideoCodec::hevcWithAlpha);
    } catch (const AlphaRecordingError& e) {
        EXPECT_EQ(e.recoverySuggestion(),
            "Adjust resolution so both width and height are multiples of 2.");
    }
}

TEST(AlphaChannelRecorder, BitRatesSettingsAndRecommendation)
{
    // The expected 1'244'160 is 0.15 for each of the 8,294,400 pixels of 3840x2160. At that rate
    // 1920x1080 would come to 311,040, and the larger size scaled by 0.7 to 870,912; both expect
    // 1'000'000 instead, which acts as a lower limit.
    EXPECT_EQ(
        AlphaChannelRecorder::calculateBitrate(1920, 1080, 1.0, AlphaVideoCodec::hevcWithAlpha),
        1'000'000);
    EXPECT_EQ(
        AlphaChannelRecorder::calculateBitrate(3840, 2160, 1.0, AlphaVideoCodec::hevcWithAlpha),
        1'244'160);
    EXPECT_EQ(
        AlphaChannelRecorder::calculateBitrate(3840, 2160, 0.7, AlphaVideoCodec::hevcWithAlpha),
        1'000'000);

    const auto xq = AlphaChannelRecorder::videoSettings(640, 480, AlphaVideoCodec::proRes4444XQ);
    EXPECT_EQ(xq.codec, platform::VideoCodecType::proRes4444); // the plain 4444 type
    // Zero means no target bit rate is set for ProRes, unlike the HEVC settings below, which carry
    // the calculated one.
    EXPECT_EQ(xq.averageBitRate, 0);
    EXPECT_EQ(AlphaChannelRecorder::videoSettings(3840, 2160, AlphaVideoCodec::hevcWithAlpha)
                  .averageBitRate,
        1'244'160);

    // The raw value is matched with its case: a capital P yields no codec.
    EXPECT_FALSE(alphaVideoCodecFromRawValue("ProRes4444"));
    EXPECT_EQ(alphaVideoCodecFromRawValue("proRes4444XQ"), AlphaVideoCodec::proRes4444XQ);

    // Recording with an alpha channel follows HEVC with alpha alone; the codec list keeps
    // ProRes 4444 (prores_ks) either way. First the encoders this FFmpeg really has, then each
    // answer of the HEVC-with-alpha probe.
    const bool hevcAlpha = platform::EncoderProbe::hasHEVCWithAlphaEncoder();
    // These two run before any override, so they compare the recorder with the probe's real
    // answer, whatever this machine has.
    EXPECT_EQ(AlphaChannelRecorder::isAlphaChannelSupported(), hevcAlpha);
    EXPECT_EQ(AlphaChannelRecorder::isCodecSupported(AlphaVideoCodec::hevcWithAlpha), hevcAlpha);
    struct Answer {
        bool hevc;
        std::vector<AlphaVideoCodec> codecs;
        AlphaVideoCodec recommended;
    };
    // The lists are compared as vectors, so their order counts too. In both answers the
    // recommended codec is the first of the list.
    const Answer answers[] = {
        { false, { AlphaVideoCodec::proRes4444, AlphaVideoCodec::proRes4444XQ },
            AlphaVideoCodec::proRes4444 },
        { true,
            { AlphaVideoCodec::hevcWithAlpha, AlphaVideoCodec::proRes4444,
                AlphaVideoCodec::proRes4444XQ },
            AlphaVideoCodec::hevcWithAlpha },
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.hevc ? "HEVC with alpha" : "no HEVC with alpha");
        platform::EncoderProbe::overrideHEVCWithAlphaAnswer(a.hevc);
        EXPECT_EQ(AlphaChannelRecorder::isAlphaChannelSupported(), a.hevc);
        EXPECT_EQ(AlphaChannelRecorder::supportedAlphaCodecs(), a.codecs);
        EXPECT_EQ(AlphaChannelRecorder::recommendedAlphaCodec(), a.recommended);
    }
    // Clears the override, which belongs to no object here and would otherwise outlast the loop.
    // The check after it confirms that the answer taken at the start is back.
    platform::EncoderProbe::overrideHEVCWithAlphaAnswer(std::nullopt);
    EXPECT_EQ(AlphaChannelRecorder::isAlphaChannelSupported(), hevcAlpha);
}

// Where HEVC with alpha can be written (the probe's answer, as this machine has no such
// encoder), its track keeps to the Main profile at the encoder's own level and codes every
// picture in the order it is shown; the ProRes choices leave both to the encoder. This
// machine's HEVC encoder (x265, without an alpha plane) takes the same track: the movie's
// stream says Main, reorders nothing, and has its packets in presentation order, while the
// plain HEVC track of a recording does reorder.
TEST(AlphaChannelRecorder, HEVCWithAlphaKeepsToTheMainProfileWithoutReordering)
{
    platform::EncoderProbe::overrideHEVCWithAlphaAnswer(true);
    ASSERT_TRUE(AlphaChannelRecorder::isCodecSupported(AlphaVideoCodec::hevcWithAlpha));
    const auto hevcAlpha
        = AlphaChannelRecorder::videoSettings(640, 480, AlphaVideoCodec::hevcWithAlpha, 0.7);
    // The settings are already held in a local object, so the real answer can return before any
    // movie is written.
    platform::EncoderProbe::overrideHEVCWithAlphaAnswer(std::nullopt);
    EXPECT_EQ(hevcAlpha.codec, platform::VideoCodecType::hevcWithAlpha);
    EXPECT_EQ(hevcAlpha.profile, platform::VideoProfile::main);
    EXPECT_FALSE(hevcAlpha.allowsFrameReordering);
    for (const auto codec : { AlphaVideoCodec::proRes4444, AlphaVideoCodec::proRes4444XQ }) {
        const auto proRes = AlphaChannelRecorder::videoSettings(640, 480, codec);
        EXPECT_EQ(proRes.profile, platform::VideoProfile::automatic);
        EXPECT_TRUE(proRes.allowsFrameReordering);
    }

    qv::test::TempDir dir;
    // The comparison track has the same size, frame rate, codec and bit rate as the alpha one, but
    // keeps the default profile and reordering. Only the codec of the alpha settings is swapped
    // below, so their profile and reordering rule reach the encoder unchanged.
    platform::VideoTrackSettings plain;
    plain.width = 640;
    plain.height = 480;
    plain.frameRate = 30;
    plain.codec = platform::VideoCodecType::hevc;
    plain.averageBitRate = hevcAlpha.averageBitRate;
    platform::VideoTrackSettings alphaTrack = hevcAlpha;
    alphaTrack.codec = platform::VideoCodecType::hevc;
    alphaTrack.frameRate = 30;
    struct Case {
        const char* name;
        platform::VideoTrackSettings track;
        bool reorders;
    };
    for (const auto& c : { Case { "alpha", alphaTrack, false }, Case { "plain", plain, true } }) {
        SCOPED_TRACE(c.name);
        const auto movie = dir / (std::string(c.name) + ".mov");
        platform::AssetWriter writer(movie, platform::ContainerType::quickTime);
        const int input = writer.addVideoInput(c.track);
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(MediaTime::zero());
        for (int i = 0; i < 30; ++i) {
            auto pixels = std::make_shared<platform::PixelBuffer>(640, 480);
            // The colour changes with every frame. At the last one, i = 29, the values are 232 and
            // 23, so neither wraps around its byte.
            pixels->fill(uint8_t(8 * i), 128, uint8_t(255 - 8 * i));
            ASSERT_TRUE(writer.appendWaiting(
                input, platform::SampleBuffer::video(pixels, MediaTime(i, 30), MediaTime(1, 30))));
        }
        // The writer must finish before the probe: a QuickTime file can't be read until its index
        // is written.
        ASSERT_TRUE(writer.finishWriting());
        const auto video = nlohmann::json::parse(qv::test::probeJson(movie))["streams"][0];
        EXPECT_EQ(video["codec_name"], "hevc");
        if (!c.reorders) {
            EXPECT_EQ(video["profile"], "Main");
            EXPECT_GT(video["level"].get<int>(), 0);
        }
        // ffprobe's has_b_frames is the depth of the reordering, so 0 means pictures are decoded
        // in the order they are shown.
        EXPECT_EQ(video["has_b_frames"].get<int>() > 0, c.reorders);
        // The packets in the file's order: shown in that order exactly when none is reordered.
        const auto times = qv::test::runProgram({ "ffprobe", "-v", "error", "-select_streams",
            "v:0", "-show_entries", "packet=pts", "-of", "csv=p=0", movie.string() });
        // Packets are stored in decoding order. Pictures 0, 1, 2, 3 stored as 0, 3, 1, 2 give
        // unsorted times, which is what the plain track is expected to show. Blank lines are
        // skipped because stoll throws on an empty string.
        std::vector<int64_t> pts;
        std::istringstream lines(times.output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                pts.push_back(std::stoll(line));
        // Without this count an empty list would pass as sorted, and the alpha track's order check
        // would prove nothing.
        EXPECT_EQ(pts.size(), 30u);
        EXPECT_EQ(std::is_sorted(pts.begin(), pts.end()), !c.reorders);
    }
}

TEST(AlphaChannelRecorder, CaptureConfigurationAndItsBadInput)
{
    const auto config = AlphaChannelRecorder::configureAlphaCapture(
        { 1280.7, 720.2 }, 30, AlphaVideoCodec::proRes4444);
    // Fractions are cut off, not rounded: 1280.7 gives 1280, where rounding would give 1281.
    EXPECT_EQ(config.width, 1280);
    EXPECT_EQ(config.height, 720);
    EXPECT_EQ(config.minimumFrameInterval, MediaTime(1, 30));
    EXPECT_EQ(config.queueDepth, 5);
    EXPECT_TRUE(config.clearBackground);
    EXPECT_FALSE(config.capturesAudio);
    EXPECT_FALSE(config.showsCursor);
    struct Bad {
        platform::Size size;
        int64_t frameRate;
        const char* description;
    };
    // A width that is not a number is reported as 0. A frame rate of 2 to the power 40 is refused
    // with the resolution's text, although 640x480 is itself a usable size.
    const Bad bad[] = {
        { { NAN, 720 }, 30, "Invalid resolution: 0x720. Width and height must be greater than 0." },
        { { 640, 480 }, 1LL << 40,
            "Invalid resolution: 640x480. Width and height must be greater than 0." },
    };
    for (const auto& b : bad) {
        try {
            AlphaChannelRecorder::configureAlphaCapture(
                b.size, b.frameRate, AlphaVideoCodec::proRes4444);
            // Reached only when nothing was thrown; without it an accepted bad input would pass
            // unnoticed.
            ADD_FAILURE() << "accepted " << b.description;
        } catch (const AlphaRecordingError& e) {
            EXPECT_EQ(e.errorDescription(), b.description);
        }
    }
}

TEST(AlphaChannelRecorder, MediaWriterWritesProRes4444WithAlphaAndRefusesMissingCodecsFirst)
{
    qv::test::TempDir dir;
    using Config = MediaWriter::WriterConfiguration;
    Config c;
    c.outputURL = dir / "alpha.mov";
    Config::VideoSettings v;
    v.width = 321; // odd: ProRes has no alignment rule
    v.height = 240;
    v.frameRate = 30;
    v.hasAlphaChannel = true;
    v.alphaCodec = AlphaVideoCodec::proRes4444XQ;
    c.videoSettings = v;

    if (!AlphaChannelRecorder::isCodecSupported(AlphaVideoCodec::hevcWithAlpha)) {
        // The support check comes before the size check: an odd size still reports the codec.
        Config hevc = c;
        // The copy keeps the odd width of 321 and gets its own file name, so this attempt leaves
        // the configuration used below untouched.
        hevc.outputURL = dir / "hevc.mov";
        hevc.videoSettings->alphaCodec = AlphaVideoCodec::hevcWithAlpha;
        MediaWriter w;
        try {
            w.configure(hevc);
            ADD_FAILURE() << "configured without an encoder";
        } catch (const MediaWriterError& e) {
            EXPECT_EQ(std::string(e.what()),
                "Alpha codec 'HEVC with Alpha' is not supported on this system");
        }
    }

    MediaWriter w;
    // The capture surrounds configure alone, so the lines checked are the ones it prints.
    testing::internal::CaptureStdout();
    w.configure(c);
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_NE(lines.find("   Alpha codec: ProRes 4444 XQ\n"), std::string::npos) << lines;
    // No target bit rate is announced, in keeping with the 0 that the settings carry for this
    // codec.
    EXPECT_EQ(lines.find("   Target bitrate: "), std::string::npos) << lines;
    w.startWriting();
    w.startSession(MediaTime::zero());
    for (int i = 0; i < 10; ++i) {
        auto pixels = std::make_shared<platform::PixelBuffer>(321, 240);
        pixels->fill(0, 0, 255, 128); // half-transparent red
        auto frame = platform::SampleBuffer::video(pixels, MediaTime(i, 30), MediaTime(1, 30));
        // A refused frame is offered again after a short sleep. Moving on instead would lose it,
        // and the count of 10 frames below would fail.
        while (!w.appendVideoBuffer(frame))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Returns once writing has ended, so the probe below reads a complete file.
    w.finishWritingAndWait();
    const auto j = nlohmann::json::parse(qv::test::probeJson(c.outputURL, true));
    const auto& video = j["streams"][0];
    EXPECT_EQ(video["codec_name"], "prores");
    // This pixel format has full-resolution colour, an alpha plane and 12 bits per sample.
    EXPECT_EQ(video["pix_fmt"], "yuva444p12le");
    EXPECT_EQ(video["width"], 321);
    // ffprobe writes this count as a JSON string, hence the quotes.
    EXPECT_EQ(video["nb_read_frames"], "10");
    // The alpha plane survives: decode one pixel with its alpha.
    const auto pixel = qv::test::runProgram({ "ffmpeg", "-v", "error", "-i", c.outputURL.string(),
        "-frames:v", "1", "-vf", "crop=1:1:10:10,format=rgba", "-f", "rawvideo", "-" });
    // One RGBA pixel is exactly four bytes. The test stops here on any other size, as the lines
    // below index into the output.
    ASSERT_EQ(pixel.output.size(), 4u);
    // The cast matters where char is signed: 255 would otherwise read as -1. Byte 0 is red and
    // byte 3 is alpha, and the margin of 4 allows for lossy coding and colour conversion.
    EXPECT_NEAR(static_cast<uint8_t>(pixel.output[0]), 255, 4);
    EXPECT_NEAR(static_cast<uint8_t>(pixel.output[3]), 128, 4);
}
