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
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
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

// Starts the writer's session at the host clock's now, and returns that time.
MediaTime startSessionNow(MediaWriter& writer)
{
    const auto t0 = platform::HostClock::now();
    writer.startSession(t0);
    return t0;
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

// The decoded BGRA pixel at (10, 10) of every frame, in order.
std::vector<std::array<uint8_t, 4>> framePixels(const std::filesystem::path& path)
{
    const auto out = test::runProgram(
        { "ffmpeg", "-v", "error", "-i", path.string(), "-vf", "format=bgra,crop=1:1:10:10",
            "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", "-" });
    std::vector<std::array<uint8_t, 4>> pixels(out.output.size() / 4);
    std::memcpy(pixels.data(), out.output.data(), pixels.size() * 4);
    return pixels;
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
    const auto t0 = startSessionNow(*writer);
    auto timeline = std::make_shared<RecordingTimeline>();
    timeline->setWriter(writer);
    timeline->start();
    WindowPump pump(writer, nullptr, timeline, kRate);

    // One frame, then nothing: a still window still gives a frame at every tick.
    pump.submitFrame(picture(40, 80, 160), t0);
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
    // No gap for the pause beyond the one tick that may straddle it, and no frame twice. The
    // pictures keep the pump's grid while the writer takes out the pause's own span, so the one
    // step across the pause may be short (a loaded machine's pause runs past the grid's tick).
    int shortSteps = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
        const double step = pts[i] - pts[i - 1];
        EXPECT_GT(step, 0.0) << i;
        EXPECT_LT(step, 2.5 / kRate) << i;
        shortSteps += step <= 0.5 / kRate;
    }
    EXPECT_LE(shortSteps, 1);
}

TEST(WindowPump, RendersAChangeThatMissesEverySampledPixel)
{
    test::TempDir dir;
    const auto path = dir.path() / "change.mov";
    auto writer = startedWriter(path);
    const auto t0 = startSessionNow(*writer);
    WindowPump pump(writer, std::make_shared<ZoomRenderer>(), nullptr, kRate);

    pump.submitFrame(picture(200, 200, 200), t0);
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().ticks >= 3; }));
    // A 16×16 block, as a typed character, away from the fifths of the width and height.
    auto typed = picture(200, 200, 200);
    for (int y = 100; y < 116; ++y)
        for (int x = 100; x < 116; ++x) {
            uint8_t* p = typed->row(y) + x * 4;
            p[0] = 20, p[1] = 20, p[2] = 20;
        }
    pump.submitFrame(typed, platform::HostClock::now());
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
    const auto t0 = platform::HostClock::now();
    pump.submitFrame(picture(1, 2, 3), t0);
    letTimePass(0.2);
    EXPECT_EQ(pump.stats().ticks, 0);
    writer->startSession(t0);
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().ticks > 0; }));

    pump.setRecovering(true);
    const auto ticks = pump.stats().ticks;
    letTimePass(0.2);
    EXPECT_LE(pump.stats().ticks, ticks + 1);
    pump.stop();
    writer->cancel();
}

// Each tick shows the picture captured by its own time. The first frame reaches the pump late
// (a loaded machine): it is still written at its own time, and the frame captured 0.9 s after
// it lands 0.9 s later in the movie, not at the start, so the picture is not early against
// the sound.
TEST(WindowPump, AFirstFrameDeliveredLateKeepsEveryPictureAtItsCaptureTime)
{
    test::TempDir dir;
    const auto path = dir.path() / "late.mov";
    auto writer = startedWriter(path);
    const auto now = platform::HostClock::now();
    const auto first = now - MediaTime::fromSeconds(0.9);
    writer->startSession(first);
    WindowPump pump(writer, nullptr, nullptr, kRate);
    pump.submitFrame(picture(40, 40, 200), first); // captured 0.9 s ago, delivered now
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().ticks > 0; }));
    const auto second = platform::HostClock::now(); // the next one, captured as it comes
    pump.submitFrame(picture(40, 200, 40), second);
    // Until a tick has shown it: with no later picture to tell it on, that tick waits its
    // quarter second first, and on a loaded machine its thread may run later still.
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().rendered >= 2; }));
    pump.stop();
    writer->finishWritingAndWait();

    const auto pts = framePTS(path);
    ASSERT_EQ(static_cast<int64_t>(pts.size()), pump.stats().written);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_NEAR(pts.front(), 0.0, 0.5 / kRate) << "the first frame at its own time";
    // The frames until the second was captured show the first picture; none shows the second
    // before its capture time (but for a tick the timer delivered late), and it follows within
    // a few ticks.
    const auto pixels = framePixels(path);
    ASSERT_EQ(pixels.size(), pts.size());
    std::optional<double> secondAt;
    for (size_t i = 0; i < pts.size() && !secondAt; ++i)
        if (pixels[i][1] > 150)
            secondAt = pts[i];
    ASSERT_TRUE(secondAt);
    const double captured = (second - first).seconds();
    EXPECT_GE(*secondAt, captured - 1.0 / kRate) << "a picture before its capture time";
    EXPECT_LT(*secondAt, captured + 0.25);
}

// Pictures that reach the pump late, after the ticks of their time were due (a capture thread
// or the pump's queue held up on a loaded machine), are written at the ticks of their capture
// times: the ticks before a picture show the one before it, none shows a picture captured
// after its time, and a picture never lands later for having come late.
TEST(WindowPump, PicturesDeliveredLateLandAtTheirCaptureTimes)
{
    test::TempDir dir;
    const auto path = dir.path() / "delivered-late.mov";
    auto writer = startedWriter(path);
    const auto t0 = startSessionNow(*writer);
    const int64_t start = t0.convertScale(MediaTime::kDefaultTimescale).value();
    const int64_t period = 1'000'000'000 / kRate;
    std::atomic<int64_t> now { start };
    WindowPump pump(writer, nullptr, nullptr, kRate, [&now] { return now.load(); });
    pump.submitFrame(picture(200, 40, 40), t0); // blue, tick 0
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().written == 1; }));
    // Ten ticks pass before the next two pictures come; they were captured a quarter frame
    // before ticks 3 and 7 (a frame ends a frame after its capture).
    now = start + 10 * period;
    pump.submitFrame(picture(40, 200, 40), t0 + MediaTime::fromSeconds(3.75 / kRate)); // green
    pump.submitFrame(picture(40, 40, 200), t0 + MediaTime::fromSeconds(7.75 / kRate)); // red
    pump.finish();
    writer->finishWritingAndWait();

    const auto pts = framePTS(path);
    ASSERT_EQ(static_cast<int64_t>(pts.size()), pump.stats().written);
    const auto pixels = framePixels(path);
    ASSERT_EQ(pixels.size(), pts.size());
    std::string shown; // the colour of each tick's frame
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto& p = pixels[i];
        shown += p[0] > 150 ? 'b' : p[1] > 150 ? 'g' : p[2] > 150 ? 'r' : '?';
        EXPECT_NEAR(pts[i], double(i) / kRate, 1e-3) << "frame " << i;
    }
    EXPECT_EQ(shown, "bbbggggr"); // up to the newest frame's end, at the stop
}

// At a stop the picture ends with the last frame captured: no tick is written past its end,
// and the ticks due up to it are, however late the stop comes.
TEST(WindowPump, TheStopEndsThePictureWithTheLastFrameCaptured)
{
    test::TempDir dir;
    const auto path = dir.path() / "end.mov";
    auto writer = startedWriter(path);
    const auto t0 = startSessionNow(*writer);
    WindowPump pump(writer, nullptr, nullptr, kRate);
    pump.submitFrame(picture(90, 90, 90), t0);
    const auto last = t0 + MediaTime::fromSeconds(0.5);
    pump.submitFrame(picture(90, 90, 90), last);
    pump.closeAtNewestFrame();
    letTimePass(1.0); // the capture takes its time to stop: nothing past its last frame
    pump.finish();
    EXPECT_FALSE(pump.isRunning());
    writer->finishWritingAndWait();

    const auto pts = framePTS(path);
    ASSERT_EQ(static_cast<int64_t>(pts.size()), pump.stats().written);
    ASSERT_FALSE(pts.empty());
    EXPECT_LE(pts.back(), 0.5 + 1e-3);
    EXPECT_GT(pts.back(), 0.5 - 1.0 / kRate);
}

// The ticks a stop catches up on (a timer that did not run, as on a loaded machine) come in a
// burst larger than the encoder's queue: each waits for room, none is dropped.
TEST(WindowPump, AtTheStopTheTicksCaughtUpOnWaitForTheEncoder)
{
    test::TempDir dir;
    const auto path = dir.path() / "burst.mov";
    auto writer = startedWriter(path);
    const auto t0 = startSessionNow(*writer);
    const int64_t start = t0.convertScale(MediaTime::kDefaultTimescale).value();
    // The pump's clock stands at the first frame: its timer writes that one and no other.
    WindowPump pump(writer, nullptr, nullptr, kRate, [start] { return start; });
    pump.submitFrame(picture(90, 90, 90), t0);
    ASSERT_TRUE(test::waitUntil([&] { return pump.stats().written == 1; }));
    pump.submitFrame(picture(90, 90, 90), t0 + MediaTime::fromSeconds(0.5));
    pump.finish();
    writer->finishWritingAndWait();

    EXPECT_EQ(pump.stats().dropped, 0);
    const auto pts = framePTS(path);
    ASSERT_EQ(static_cast<int64_t>(pts.size()), kRate / 2 + 1);
    EXPECT_NEAR(pts.back(), 0.5, 1e-3);
}
