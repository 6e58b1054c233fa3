// Frames planned, drawn by the workers, converted and written in order into a real movie,
// checked by decoding it: colours per second, size, codec, tags, audio, progress; how far the
// planner runs ahead of a slow writer; and the failures: an existing file, a cancel, a full
// disk.

#include "ExportTestMedia.h"
#include "export/ExportMovieWriter.h"
#include "export/FramePipeline.h"
#include "export/RoundedCameraCompositor.h"
#include "platform/writer/AssetWriterError.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include <sys/resource.h>

using namespace qv;

namespace {

// Indexed by the number of the second, so the order here is the order the decoded movie is checked
// against.
const QColor kSecondColours[] = { Qt::red, Qt::green, Qt::blue, Qt::white };

QImage colourOfSecond(std::int64_t index)
{
    QImage image(320, 180, QImage::Format_RGB32);
    // Integer division groups sixty frames into a second: frames 0 to 59 are red, 60 to 119 green,
    // 120 to 179 blue, and frame 240 starts again at red.
    image.fill(kSecondColours[(index / 60) % 4]);
    return image;
}

// A compositor over plain pictures: every frame shows its second's colour.
struct ColourExport {
    // Built by a lambda called on the spot because the settings differ from their defaults in one
    // field. The cursor overlay is off so that it cannot cover the colour the tests look for.
    RoundedCameraCompositor compositor { [] {
                                            RoundedCameraCompositorSettings settings;
                                            settings.cursorOverlaySettings.enabled = false;
                                            return settings;
                                        }(),
        { 320, 180 } };
    FramePipeline::Planner planner()
    {
        // The planner holds `this`, so the ColourExport must outlive the run it is passed to. It
        // returns a plan for every index, which leaves the run's length to the frame count.
        return [this](std::int64_t index) {
            return std::optional(compositor.plan(index, index / 60.0, colourOfSecond(index), {}));
        };
    }
};

platform::AudioPCMBufferRef tone(std::int64_t frames, std::int64_t start)
{
    auto pcm = std::make_shared<platform::AudioPCMBuffer>(48000, 2, frames);
    for (std::int64_t i = 0; i < frames; ++i) {
        // The phase comes from the absolute sample position, so buffers made one after another
        // join into one unbroken sine whatever their length.
        const float v = 0.3f * std::sin(2 * M_PI * 440 * double(start + i) / 48000);
        pcm->channel(0)[i] = v;
        pcm->channel(1)[i] = v;
    }
    return pcm;
}

} // namespace

TEST(ExportPipeline, WritesComposedFramesInOrderWithTheirSound)
{
    test::TempDir dir;
    const auto file = dir / "out.mp4";
    ExportMovieWriter writer(file, { .width = 320, .height = 180, .withAudio = true });
    ColourExport job;
    std::atomic<bool> cancel { false };
    std::vector<std::uint64_t> progress;
    const std::int64_t frames = 150;
    FramePipeline pipeline(3);
    const auto outcome = pipeline.run(
        frames, job.planner(),
        [&](std::int64_t index, std::shared_ptr<const platform::YuvFrame> frame) {
            // Read before the append, so each entry shows what had been written when that frame
            // arrived. The vector has no lock and relies on the frames being handed over one at a
            // time.
            progress.push_back(writer.writtenFrames());
            return writer.appendVideo(index, std::move(frame));
        },
        cancel);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    EXPECT_EQ(outcome.delivered, frames);
    std::int64_t samples = 0;
    // 2.5 s at 48 kHz is 120000 samples, reached exactly after 25 buffers of 4800, so the sound
    // ends with the 150 pictures at 60 a second.
    while (samples < 2.5 * 48000) {
        ASSERT_TRUE(writer.appendAudio(samples, tone(4800, samples)));
        samples += 4800;
    }
    ASSERT_EQ(writer.finish(frames, samples), std::nullopt);
    EXPECT_EQ(writer.writtenFrames(), 150u);
    // Progress counts what the writer wrote: it rose while frames went in.
    EXPECT_LT(progress.front(), progress.back());

    const auto probe = test::probeMovie(file, true);
    const auto video = test::streamsOf(probe, "video");
    const auto audio = test::streamsOf(probe, "audio");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]["codec_name"], "h264");
    EXPECT_EQ(video[0]["profile"], "High");
    EXPECT_EQ(video[0]["width"], 320);
    EXPECT_EQ(video[0]["height"], 180);
    EXPECT_EQ(video[0]["color_space"], "bt709");
    EXPECT_EQ(video[0]["nb_read_frames"], "150");
    // The length may be off by one frame at most; the small extra term absorbs rounding.
    EXPECT_NEAR(test::numberOf(video[0]["duration"]), 2.5, 1.0 / 60 + 1e-6);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]["codec_name"], "aac");
    EXPECT_EQ(audio[0]["sample_rate"], "48000");
    EXPECT_EQ(audio[0]["channels"], 2);
    // Wider than for the pictures because AAC codes sound in blocks of 1024 samples: 0.05 s is
    // 2400 samples, a little over two blocks.
    EXPECT_NEAR(test::numberOf(audio[0]["duration"]), 2.5, 0.05);
    // Sampled in the middle of a second, away from the colour changes. The third second lasts only
    // until 2.5, so blue is checked at 2.2 instead.
    for (int second = 0; second < 2; ++second)
        EXPECT_TRUE(
            test::near(test::pixelAt(file, second + 0.5, 160, 90), kSecondColours[second], 8))
            << second;
    EXPECT_TRUE(test::near(test::pixelAt(file, 2.2, 160, 90), kSecondColours[2], 8));
}

// Frames planned and not yet taken by the writer hold their pictures: held up by the writer,
// the planner fills the queues with small frames, but with 4K ones (33 MB each here) stops once
// each worker has one and one more waits.
TEST(ExportPipeline, RunsAheadOfAWriterThatIsHeldUpByTheBytesOfItsFrames)
{
    const struct {
        QSize size;
        // A 320 x 180 picture takes about 230 KB, so there the queues set the limit and not the
        // bytes. The run plans twice this many frames, so a planner that did not stop would be
        // seen to go past it.
        std::int64_t ahead; // frames planned and not yet taken, at most
    } cases[] = { { { 320, 180 }, 12 }, { { 3840, 2160 }, 3 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        RoundedCameraCompositorSettings settings;
        settings.cursorOverlaySettings.enabled = false;
        RoundedCameraCompositor compositor(
            settings, { double(c.size.width()), double(c.size.height()) });
        QImage screen(c.size, QImage::Format_RGB32);
        screen.fill(Qt::red);
        std::mutex mutex;
        std::condition_variable planned;
        std::int64_t lastPlanned = -1, taken = 0, mostAhead = 0;
        std::atomic<bool> cancel { false };
        const auto outcome = FramePipeline(2).run(
            2 * c.ahead,
            [&](std::int64_t index) {
                {
                    std::lock_guard lock(mutex);
                    lastPlanned = index;
                    // Counts the frame being planned as well: index 11 with none taken makes 12
                    // ahead.
                    mostAhead = std::max(mostAhead, index - taken + 1);
                }
                planned.notify_all();
                return std::optional(compositor.plan(index, index / 60.0, screen, {}));
            },
            [&](std::int64_t index, std::shared_ptr<const platform::YuvFrame>) {
                std::unique_lock lock(mutex);
                // The writer takes the first frame only once the planner has gone as far as it
                // may.
                if (index == 0) {
                    // Waiting releases the mutex, which the planner needs to record its progress.
                    // The time limit turns a planner that stops too early into a failed test
                    // instead of a hang.
                    EXPECT_TRUE(planned.wait_for(
                        lock, std::chrono::seconds(60), [&] { return lastPlanned >= c.ahead - 1; }))
                        << "planned up to " << lastPlanned;
                }
                ++taken;
                return true;
            },
            cancel);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.delivered, 2 * c.ahead);
        // Equality fails both ways: for a planner that stops short and for one that runs past the
        // limit.
        EXPECT_EQ(mostAhead, c.ahead);
    }
}

TEST(ExportPipeline, RefusesAnExistingFileAndNamesIt)
{
    test::TempDir dir;
    const auto file = dir / "taken.mp4";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // writer meets the file.
    std::ofstream(file) << "keep me";
    const auto text = test::thrownText<platform::AssetWriterError>(
        [&] { ExportMovieWriter writer(file, { .width = 320, .height = 180 }); });
    EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    std::ifstream in(file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

TEST(ExportPipeline, CancelStopsEveryStageAndRemovesThePartialFile)
{
    test::TempDir dir;
    const auto file = dir / "cancelled.mp4";
    // The options type is spelled out because make_unique cannot deduce a braced list.
    auto writer = std::make_unique<ExportMovieWriter>(
        file, ExportMovieWriter::Options { .width = 320, .height = 180 });
    ColourExport job;
    std::atomic<bool> cancel { false };
    const auto outcome = FramePipeline(2).run(
        6000, job.planner(),
        [&](std::int64_t index, std::shared_ptr<const platform::YuvFrame> frame) {
            // Raised from inside the run, with 6000 frames asked for, so that planning and drawing
            // still have work ahead of them when the cancel comes.
            if (index == 30)
                cancel = true;
            return writer->appendVideo(index, std::move(frame), &cancel);
        },
        cancel);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_LT(outcome.delivered, 6000);
    // Called while the writer still exists, so the check below sees the effect of cancel() and not
    // of the destructor.
    writer->cancel();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ExportPipeline, AFullDiskFailsTheExportAndLeavesNoPartialFile)
{
    test::TempDir dir;
    const auto file = dir / "full.mp4";
    rlimit original {};
    // The limit holds for the whole process, so the old value is kept and put back before other
    // tests write files.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    std::optional<std::string> error;
    {
        ExportMovieWriter writer(file, { .width = 320, .height = 180, .preset = "ultrafast" });
        // Only the soft limit drops, to 64 KiB; with the hard limit unchanged, the process may
        // raise it again without privileges.
        rlimit small { 64 * 1024, original.rlim_max };
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // Noise does not compress: the limit comes within a few frames.
        std::uint32_t seed = 1;
        RoundedCameraCompositorSettings settings;
        settings.cursorOverlaySettings.enabled = false;
        RoundedCameraCompositor compositor(settings, { 320, 180 });
        std::atomic<bool> cancel { false };
        std::int64_t delivered = 0;
        FramePipeline(2).run(
            600,
            [&](std::int64_t index) {
                QImage noise(320, 180, QImage::Format_RGB32);
                for (int y = 0; y < 180; ++y)
                    for (int x = 0; x < 320; ++x) {
                        // The seed carries on from frame to frame, so no picture resembles the one
                        // before it and prediction between frames saves nothing. Unsigned overflow
                        // wraps by definition, and the shift below drops the low bits, which vary
                        // least in such a generator.
                        seed = seed * 1664525u + 1013904223u;
                        noise.setPixel(x, y, seed >> 8);
                    }
                return std::optional(compositor.plan(index, index / 60.0, noise, {}));
            },
            [&](std::int64_t index, std::shared_ptr<const platform::YuvFrame> frame) {
                const bool taken = writer.appendVideo(index, std::move(frame));
                delivered += taken;
                return taken;
            },
            cancel);
        // The failure is read here, from finish(), and not from the outcome of the run.
        error = writer.finish(600, 0);
        ::setrlimit(RLIMIT_FSIZE, &original);
    }
    // Checked only after the block has restored the limit and destroyed the writer, since a failed
    // ASSERT returns from the test at once.
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(std::filesystem::exists(file));
}
