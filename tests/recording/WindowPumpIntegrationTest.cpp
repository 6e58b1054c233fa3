// The window pump writes a real movie from a fake frame source; the file is decoded.
#include "recording/WindowPump.h"

#include "TestSupport.h"
#include "platform/core/HostClock.h"
#include "recording/RecordingTimeline.h"
#include "recording/ZoomRenderer.h"
#include "writing/MediaWriter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace qv;
using platform::MediaTime;

namespace {

constexpr int kWidth = 320, kHeight = 240, kRate = 30;

platform::PixelBufferRef picture(uint8_t b, uint8_t g, uint8_t r)
{
    auto p = std::make_shared<platform::PixelBuffer>(kWidth, kHeight);
    p->fill(b, g, r);
    return p;
}

std::shared_ptr<MediaWriter> startedWriter(const std::filesystem::path& path)
{
    auto writer = std::make_shared<MediaWriter>();
    MediaWriter::WriterConfiguration config;
    config.outputURL = path;
    config.videoSettings
        = MediaWriter::WriterConfiguration::VideoSettings { kWidth, kHeight, kRate };
    writer->configure(config);
    writer->startWriting();
    return writer;
}

// Waits until the host clock has passed `seconds` from now: the pump's ticks are due by it.
void letTimePass(double seconds)
{
    const int64_t until
        = platform::HostClock::nowNanoseconds() + static_cast<int64_t>(seconds * 1e9);
    ASSERT_TRUE(test::waitUntil([&] { return platform::HostClock::nowNanoseconds() >= until; }));
}

std::vector<double> framePTS(const std::filesystem::path& path)
{
    const auto out = test::runProgram({ "ffprobe", "-v", "error", "-select_streams", "v:0",
        "-show_entries", "frame=pts_time", "-of", "csv=p=0", path.string() });
    std::vector<double> times;
    size_t pos = 0;
    while (pos < out.output.size()) {
        const size_t end = out.output.find('\n', pos);
        const std::string line = out.output.substr(pos, end - pos);
        if (!line.empty())
            times.push_back(std::stod(line));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return times;
}

// The decoded BGRA pixel at (x, y) of the last frame.
std::array<int, 3> lastFramePixel(const std::filesystem::path& path, int x, int y)
{
    const auto out = test::runProgram({ "ffmpeg", "-v", "error", "-i", path.string(), "-f",
        "rawvideo", "-pix_fmt", "bgra", "-" });
    const size_t frameBytes = size_t(kWidth) * kHeight * 4;
    if (out.output.size() < frameBytes)
        return { -1, -1, -1 };
    const auto* p = reinterpret_cast<const uint8_t*>(out.output.data()) + out.output.size()
        - frameBytes + (size_t(y) * kWidth + x) * 4;
    return { p[0], p[1], p[2] };
}

} // namespace

TEST(WindowPump, WritesEvenlySpacedFramesOnAStillWindowAndThroughAPause)
{
    test::TempDir dir;
    const auto path = dir.path() / "pump.mov";
    auto writer = startedWriter(path);
    writer->startSession(MediaTime::fromSeconds(100));
    auto timeline = std::make_shared<RecordingTimeline>();
    timeline->setWriter(writer);
    timeline->start();
    WindowPump pump(writer, nullptr, timeline, kRate);

    // One frame, then nothing: a still window still gives a frame at every tick.
    pump.submitFrame(picture(40, 80, 160), MediaTime::fromSeconds(100));
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().ticks >= 10; }));
    EXPECT_EQ(pump.stats().rendered, 1);

    // A pause writes nothing; its span goes to the writer's offset, which takes it out once.
    pump.setPaused(true);
    timeline->pause();
    const auto before = pump.stats().ticks;
    letTimePass(0.4);
    EXPECT_LE(pump.stats().ticks, before + 1); // a tick running when the pause came
    writer->addTimeOffset(MediaTime::fromSeconds(timeline->resume()));
    pump.setPaused(false);
    const auto afterPause = pump.stats().ticks;
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().ticks >= afterPause + 10; }));
    pump.stop();
    const auto written = pump.stats().written; // a loaded machine may refuse one
    EXPECT_GT(*timeline->videoTimestamp(), 0.5);
    writer->finishWritingAndWait();

    const auto pts = framePTS(path);
    ASSERT_EQ(static_cast<int64_t>(pts.size()), written);
    // No gap for the pause beyond the one tick that may straddle it, and no frame twice.
    for (size_t i = 1; i < pts.size(); ++i) {
        const double step = pts[i] - pts[i - 1];
        EXPECT_GT(step, 0.5 / kRate) << i;
        EXPECT_LT(step, 2.5 / kRate) << i;
    }
}

TEST(WindowPump, RendersAChangeThatMissesEverySampledPixel)
{
    test::TempDir dir;
    const auto path = dir.path() / "change.mov";
    auto writer = startedWriter(path);
    writer->startSession(MediaTime::fromSeconds(0));
    WindowPump pump(writer, std::make_shared<ZoomRenderer>(), nullptr, kRate);

    pump.submitFrame(picture(200, 200, 200), MediaTime::fromSeconds(0));
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().ticks >= 3; }));
    // A 16×16 block, as a typed character, away from the fifths of the width and height.
    auto typed = picture(200, 200, 200);
    for (int y = 100; y < 116; ++y)
        for (int x = 100; x < 116; ++x) {
            uint8_t* p = typed->row(y) + x * 4;
            p[0] = 20, p[1] = 20, p[2] = 20;
        }
    pump.submitFrame(typed, MediaTime::fromSeconds(0.1));
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().rendered == 2; }));
    const auto ticks = pump.stats().ticks;
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().ticks >= ticks + 3; }));
    pump.stop();
    EXPECT_EQ(pump.stats().rendered, 2);
    writer->finishWritingAndWait();

    const auto block = lastFramePixel(path, 108, 108);
    const auto around = lastFramePixel(path, 60, 60);
    EXPECT_LT(block[1], 60);
    EXPECT_GT(around[1], 170);
}

TEST(WindowPump, WritesNothingBeforeTheWriterRunsOrWhileRecovering)
{
    test::TempDir dir;
    auto writer = startedWriter(dir.path() / "late.mov");
    WindowPump pump(writer, nullptr, nullptr, kRate);

    // No session yet: nothing is written, and the frame waits for a later tick.
    pump.submitFrame(picture(1, 2, 3), MediaTime::fromSeconds(0));
    letTimePass(0.2);
    EXPECT_EQ(pump.stats().ticks, 0);
    writer->startSession(MediaTime::fromSeconds(0));
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().ticks > 0; }));

    pump.setRecovering(true);
    const auto ticks = pump.stats().ticks;
    letTimePass(0.2);
    EXPECT_LE(pump.stats().ticks, ticks + 1);
    pump.stop();
    writer->cancel();
}
