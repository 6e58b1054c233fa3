// MediaWriter against real FFmpeg: configuration rules, session timing and the failure latch;
// every file written is decoded with ffprobe.

#include "writing/MediaWriter.h"

#include "MovieProbe.h"
#include "TestSupport.h"
#include "platform/core/HostClock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace qv;
using platform::MediaTime;
using platform::SampleBuffer;
using platform::SampleBufferRef;
using json = nlohmann::json;
using Config = MediaWriter::WriterConfiguration;

namespace {

MediaTime sec(double s)
{
    return MediaTime::fromSeconds(s);
}

// The colour follows the time: at 30 pictures a second the first component moves by about 3.2 each
// step, so neighbours differ. `fps` sets only the duration stored with the picture (1/fps); the
// spacing comes from the times the caller passes.
SampleBufferRef frame(double t, int w = 320, int h = 240, int fps = 30)
{
    auto pixels = std::make_shared<platform::PixelBuffer>(w, h);
    pixels->fill(static_cast<uint8_t>(std::fmod(t * 97, 255)), 90, 200);
    return SampleBuffer::video(pixels, sec(t), MediaTime(1, fps));
}

// The default 960 frames last 0.02 s at 48 kHz, so 50 calls stepped by 0.02 make one second. A
// caller passing 1600 frames gets 1/30 s, one buffer for each picture.
SampleBufferRef tone(double t, int frames = 960, int rate = 48000)
{
    auto pcm = std::make_shared<platform::AudioPCMBuffer>(rate, 2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            pcm->channel(c)[i] = 0.25f * std::sin(2 * M_PI * 440 * (t + double(i) / rate));
    return SampleBuffer::audio(pcm, sec(t));
}

// Small pictures at 30 per second keep real encoding quick. Tests change the returned copy, for
// instance resetting videoSettings to get a file with sound only.
Config movieConfig(const std::filesystem::path& url, OutputFormat format = OutputFormat::mov)
{
    Config c;
    c.outputURL = url;
    c.outputFormat = format;
    c.videoSettings = Config::VideoSettings { 320, 240, 30, VideoEncoder::h264, VideoQuality::high,
        Config::VideoSettings::ColorSpaceSettings { "ITU_R_709_2", "ITU_R_709_2", "ITU_R_709_2" } };
    return c;
}

// Appends like a capture thread that may be told "not ready": retries briefly.
template <typename F> void retry(F append)
{
    // 5000 tries with 1 ms of sleep between them give the writer at least five seconds. Running
    // out records a failure but does not throw, so the test goes on to its finish and its other
    // checks.
    for (int i = 0; i < 5000; ++i) {
        if (append())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "append kept failing";
}

// Frames counted: the tests check them.
json probe(const std::filesystem::path& file)
{
    return qv::test::probeMovie(file, true);
}

constexpr auto streams = qv::test::streamsOf;
constexpr auto number = qv::test::numberOf;

// Turns a throw into its text and a normal return into "(no error)", so one comparison checks both
// that a call failed and why.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// What a finish ends with: the file's path, or "error: " and the error's text.
std::string outcomeOf(QCoro::Task<std::filesystem::path> task)
{
    std::string outcome;
    // The coroutine gets the task and the output string as parameters, which live in its frame,
    // and has no captures. `outcome` is a reference there, which holds because it is read only
    // after runTask has returned.
    qv::test::runTask([](QCoro::Task<std::filesystem::path> t, std::string& out) -> QCoro::Task<> {
        try {
            out = (co_await std::move(t)).string();
        } catch (const std::exception& e) {
            out = std::string("error: ") + e.what();
        }
    }(std::move(task), outcome));
    return outcome;
}

// Runs `f` on another thread; a call that has not returned in a minute is a hang, and a test
// program that hangs ends here rather than at CTest's timeout.
void returnsPromptly(const std::function<void()>& f, const char* what)
{
    // The future from std::async waits for its thread when destroyed. Returning normally after the
    // timeout would therefore hang here, which is why the process is ended instead.
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return";
        // _Exit does not flush stdio, so without this the failure message just recorded could be
        // lost.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // Passes on an exception thrown by `f`, which would otherwise stay unseen in the future.
    done.get();
}

// A writer in its session with one second of picture and sound appended.
std::unique_ptr<MediaWriter> recordingWriter(const std::filesystem::path& path)
{
    // The order is fixed: configure, startWriting, startSession, then the buffers. Thirty pictures
    // of 1/30 s and fifty tones of 0.02 s both fill one second. The writer comes in a unique_ptr
    // so that a test can drop it in the middle of a finish.
    auto w = std::make_unique<MediaWriter>();
    w->configure(movieConfig(path));
    w->startWriting();
    w->startSession(sec(0));
    for (int i = 0; i < 30; ++i)
        retry([&] { return w->appendVideoBuffer(frame(i / 30.0)); });
    for (int i = 0; i < 50; ++i)
        retry([&] { return w->appendAudioBuffer(tone(i * 0.02)); });
    return w;
}

// Runs a test's child part in a fresh process of this program: threads after a fork are not
// safe (and ThreadSanitizer refuses them). The child part runs when the variable is set.
const char* const kChildVariable = "QV_MEDIAWRITER_CHILD";

// Starts this same program again, limited to one test, with the variable set so that the test
// takes its child branch. The link is resolved here in the parent: inside `env`, /proc/self/exe
// would name `env` itself.
qv::test::CommandResult runChild(const std::string& test, const std::string& value)
{
    return qv::test::runProgram({ "env", std::string(kChildVariable) + "=" + value,
        std::filesystem::read_symlink("/proc/self/exe").string(),
        "--gtest_filter=MediaWriter." + test });
}

} // namespace

TEST(MediaWriterBitrate, FollowsTheRuleForEverySizeQualityAndCodec)
{
    struct Row {
        int64_t w, h, fps;
        VideoEncoder codec;
        int64_t low, medium, high;
    };
    // The high column for H.264 is 0.1125 bits for each pixel of each frame: 1280 x 720 x 30 =
    // 27,648,000, times 0.1125 = 3,110,400. The H.265 row uses 0.0625: 62,208,000 gives 3,888,000.
    const Row rows[] = {
        { 1920, 1080, 60, VideoEncoder::h264, 2'705'794, 8'117'384, 13'996'800 },
        { 1920, 1080, 30, VideoEncoder::h265, 985'690, 2'332'800, 3'888'000 },
        { 1280, 720, 30, VideoEncoder::h264, 898'095, 1'866'240, 3'110'400 },
        { 3840, 2160, 60, VideoEncoder::h264, 7'452'414, 22'394'880, 55'987'200 },
        { 320, 240, 30, VideoEncoder::h264, 400'419, 729'000, 1'215'000 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        EXPECT_EQ(
            MediaWriter::calculateBitrate(r.w, r.h, r.fps, VideoQuality::low, r.codec), r.low);
        EXPECT_EQ(MediaWriter::calculateBitrate(r.w, r.h, r.fps, VideoQuality::medium, r.codec),
            r.medium);
        EXPECT_EQ(
            MediaWriter::calculateBitrate(r.w, r.h, r.fps, VideoQuality::high, r.codec), r.high);
    }
    // Small pictures are rated as if they were 600 x 600: 10,800,000 pixels a second times 0.1125
    // gives the 1,215,000 in the last row above.
    EXPECT_EQ(MediaWriter::calculateBitrate(320, 240, 30, VideoQuality::high, VideoEncoder::h264),
        MediaWriter::calculateBitrate(600, 600, 30, VideoQuality::high, VideoEncoder::h264));
    // A small, slow picture at low quality ends on the floor of 200,000, the same value as the
    // case without frames below.
    EXPECT_EQ(MediaWriter::calculateBitrate(640, 480, 15, VideoQuality::low, VideoEncoder::h265),
        200'000);
    // No frames: the floor, for every quality (the low factor would be log10 of zero).
    for (auto q : { VideoQuality::low, VideoQuality::medium, VideoQuality::high })
        EXPECT_EQ(MediaWriter::calculateBitrate(1920, 1080, 0, q, VideoEncoder::h264), 200'000);
}

TEST(MediaWriter, StateErrorsCarryTheirTexts)
{
    qv::test::TempDir dir;
    MediaWriter unconfigured;
    EXPECT_EQ(errorOf([&] { unconfigured.startWriting(); }), "Media writer is not configured");
    EXPECT_EQ(
        errorOf([&] { unconfigured.startSession(sec(1)); }), "Media writer is not configured");
    EXPECT_EQ(
        errorOf([&] { unconfigured.finishWritingAndWait(); }), "Media writer is not configured");

    MediaWriter w;
    w.configure(movieConfig(dir / "a.mov"));
    // Configured but not started is a state of its own, reported as "unknown"; a session can begin
    // only after startWriting.
    EXPECT_EQ(errorOf([&] { w.startSession(sec(1)); }), "Invalid writer state: unknown");
    w.startWriting();
    EXPECT_EQ(errorOf([&] { w.startWriting(); }), "Invalid writer state: writing");
    // startWriting alone is not enough to finish. Without a session the writer does not count as
    // writing, and the failed finish leaves it able to start one just below.
    EXPECT_EQ(errorOf([&] { w.finishWritingAndWait(); }), "Writer is not currently writing");
    // Before the session nothing is taken, silently.
    EXPECT_FALSE(w.appendAudioBuffer(tone(1)));
    w.startSession(sec(5));
    // The first start time stays in force, 5 s and not 9 s; moving it later would shift buffers
    // already placed against it.
    w.startSession(sec(9)); // no-op
    EXPECT_EQ(w.sessionStartTimeValue(), sec(5));
    EXPECT_TRUE(w.isWriting());
    w.cancel();
    EXPECT_FALSE(w.isWriting());
    EXPECT_FALSE(w.appendVideoBuffer(frame(6)));
    // A cancelled recording takes its unfinished file with it.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.mov"));
}

TEST(MediaWriter, NeverOverwritesAnExistingFileAndCancelLeavesItAlone)
{
    qv::test::TempDir dir;
    const auto path = dir / "taken.mov";
    std::ofstream(path) << "precious";
    MediaWriter w;
    // Configuring is the step that claims the path, so the refusal comes here, before any
    // recording could begin, and the message names the file.
    const std::string error = errorOf([&] { w.configure(movieConfig(path)); });
    EXPECT_EQ(error.rfind("Failed to initialize media writer: ", 0), 0u) << error;
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    // The writer must delete only a file it created itself. This one was there before, so the
    // cancel has to leave its content as it was.
    w.cancel();
    std::ifstream in(path);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious");
}

TEST(MediaWriter, AppliesOffsetsAndTracksLastPresentationTime)
{
    qv::test::TempDir dir;
    MediaWriter w;
    w.configure(movieConfig(dir / "t.mov"));
    w.startWriting();
    w.startSession(sec(10));
    EXPECT_TRUE(w.appendVideoBuffer(SampleBuffer::video(
        std::make_shared<platform::PixelBuffer>(320, 240), sec(10), MediaTime(1, 60))));
    // Offsets add up rather than replace each other, as with several pauses in one recording: 1 s
    // and 0.5 s make 1.5 s.
    w.addTimeOffset(sec(1));
    w.addTimeOffset(sec(0.5));
    EXPECT_EQ(w.currentTimeOffset(), sec(1.5));
    // 12 s with 1.5 s taken out: 10.5 s, plus the frame's duration.
    EXPECT_TRUE(w.appendVideoBuffer(SampleBuffer::video(
        std::make_shared<platform::PixelBuffer>(320, 240), sec(12), MediaTime(1, 60))));
    EXPECT_EQ(w.lastPresentationTime(), sec(10.5) + MediaTime(1, 60));
    EXPECT_TRUE(w.appendVideoBuffer(
        SampleBuffer::video(std::make_shared<platform::PixelBuffer>(320, 240), sec(13))));
    EXPECT_EQ(w.lastPresentationTime(), sec(11.5)); // no duration: the time alone
    // The pixel-buffer call takes a bare time and no duration but goes through the same offset: 14
    // s less 1.5 s is 12.5 s.
    EXPECT_TRUE(
        w.appendVideoPixelBuffer(std::make_shared<platform::PixelBuffer>(320, 240), sec(14)));
    EXPECT_EQ(w.lastPresentationTime(), sec(12.5));
    w.finishWritingAndWait();
}

TEST(MediaWriter, TheFirstPictureStandsFromTheSessionStartHoweverLateItComes)
{
    // The two ways of handing over a picture are run through the same steps, since both must
    // stretch the first picture back to the start.
    for (bool pumped : { false, true }) {
        SCOPED_TRACE(pumped ? "pixel buffers" : "sample buffers");
        qv::test::TempDir dir;
        const auto path = dir / "late.mov";
        MediaWriter w;
        w.configure(movieConfig(path));
        w.startWriting();
        w.startSession(sec(100));
        EXPECT_FALSE(w.hasRecordedMedia());
        // Sound from the start; the first picture 0.4 s later.
        for (int i = 0; i < 50; ++i)
            retry([&] { return w.appendAudioBuffer(tone(100 + i * 0.02)); });
        // Sound alone is enough for the writer to count as holding media; no picture has been
        // appended yet.
        EXPECT_TRUE(w.hasRecordedMedia());
        // Starting at 12 puts the first picture at 12/30 = 0.4 s and leaves 18 pictures, the count
        // expected from the file below. The first is moved to the start, not copied there, or the
        // count would be 19.
        for (int i = 12; i < 30; ++i) {
            const auto picture = frame(100 + i / 30.0);
            retry([&] {
                return pumped
                    ? w.appendVideoPixelBuffer(picture->pixelBuffer(), sec(100 + i / 30.0))
                    : w.appendVideoBuffer(picture);
            });
        }
        // A sample buffer brings its duration, so the last time includes another 1/30 s; the
        // pixel-buffer call has none to add. Moving the first picture must not disturb this value.
        EXPECT_EQ(w.lastPresentationTime(),
            pumped ? sec(100 + 29 / 30.0) : sec(100 + 29 / 30.0) + MediaTime(1, 30))
            << "the last picture's own time";
        w.finishWritingAndWait();

        const auto video = streams(probe(path), "video");
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0]["nb_read_frames"], "18");
        EXPECT_NEAR(number(video[0]["start_time"]), 0.0, 0.001) << "the movie opens on a picture";
        const auto times = qv::test::runProgram({ "ffprobe", "-v", "error", "-select_streams",
            "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", path.string() });
        // The second picture is i = 13, at 13/30 = 0.433 s. Finding that time shows that only the
        // first picture was moved, not the whole track.
        EXPECT_NE(times.output.find("0.433"), std::string::npos)
            << "the second picture keeps its time: " << times.output;
    }
}

TEST(MediaWriter, PauseOffsetsRemoveTheGapFromVideoAndAudio)
{
    qv::test::TempDir dir;
    const auto path = dir / "paused.mp4";
    MediaWriter w;
    w.setThinsVideoWhenBehind(false); // fed faster than real time: every picture counts
    w.configure(movieConfig(path, OutputFormat::mp4));
    w.startWriting();
    const double t0 = 500;
    w.startSession(sec(t0));
    // One second, a pause of two seconds, one more second.
    for (int i = 0; i < 30; ++i)
        retry([&] { return w.appendVideoBuffer(frame(t0 + i / 30.0)); });
    for (int i = 0; i < 50; ++i)
        retry([&] { return w.appendAudioBuffer(tone(t0 + i * 0.02)); });
    // Buffers after the pause are stamped from 503 s. Less the 2 s offset they continue at 501 s,
    // which is 1 s into the file and right behind the first part.
    w.addTimeOffset(sec(2));
    for (int i = 0; i < 30; ++i)
        retry([&] { return w.appendVideoBuffer(frame(t0 + 3 + i / 30.0)); });
    for (int i = 0; i < 50; ++i)
        retry([&] { return w.appendAudioBuffer(tone(t0 + 3 + i * 0.02)); });
    const auto url = QCoro::waitFor(w.finishWriting());
    EXPECT_EQ(url, path);
    EXPECT_FALSE(w.isWriting());

    const auto j = probe(path);
    const auto video = streams(j, "video");
    const auto audio = streams(j, "audio");
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(video[0]["codec_name"], "h264");
    EXPECT_EQ(video[0]["nb_read_frames"], "60");
    // Two seconds, not four: the pause has left no gap in the picture track, and the sound must
    // agree or the two would drift apart.
    EXPECT_NEAR(number(video[0]["duration"]), 2.0, 0.05);
    EXPECT_EQ(audio[0]["codec_name"], "aac");
    EXPECT_EQ(audio[0]["sample_rate"], "48000");
    EXPECT_NEAR(number(audio[0]["duration"]), 2.0, 0.06);
    // ffprobe uses one demuxer for the whole family and lists its names with "mov" first, so an
    // MP4 file matches here as well.
    EXPECT_EQ(j["format"]["format_name"].get<std::string>().find("mov"), 0u);
}

TEST(MediaWriter, ABufferOnItsWayWhenAPauseEndsKeepsItsPlaceInTheFile)
{
    // A capture thread took the last buffers before the pause, and hands them over only after
    // the owner has added the pause's offset: they belong before the pause and keep their
    // times; what follows the pause moves back by it.
    qv::test::TempDir dir;
    const auto path = dir / "late.mp4";
    MediaWriter w;
    w.setThinsVideoWhenBehind(false); // fed faster than real time: every picture counts
    w.configure(movieConfig(path, OutputFormat::mp4));
    w.startWriting();
    const double t0 = 500;
    w.startSession(sec(t0));
    // Only 27 pictures and 45 tones go in before the offset, 0.9 s of each; the remaining 0.1 s is
    // held back to arrive late.
    for (int i = 0; i < 27; ++i)
        retry([&] { return w.appendVideoBuffer(frame(t0 + i / 30.0)); });
    for (int i = 0; i < 45; ++i)
        retry([&] { return w.appendAudioBuffer(tone(t0 + i * 0.02)); });
    w.addTimeOffset(sec(2));
    // Picture 27 is stamped 500.9 s. With the offset applied it would land at 498.9 s, before the
    // session began, so the writer has to see from the time that it belongs before the pause.
    for (int i = 27; i < 30; ++i)
        retry([&] { return w.appendVideoBuffer(frame(t0 + i / 30.0)); });
    for (int i = 45; i < 50; ++i)
        retry([&] { return w.appendAudioBuffer(tone(t0 + i * 0.02)); });
    // From here the times lie after the pause: 503 s becomes 501 s, directly behind the late
    // buffers.
    for (int i = 0; i < 30; ++i)
        retry([&] { return w.appendVideoBuffer(frame(t0 + 3 + i / 30.0)); });
    for (int i = 0; i < 50; ++i)
        retry([&] { return w.appendAudioBuffer(tone(t0 + 3 + i * 0.02)); });
    EXPECT_EQ(w.currentTimeOffset(), sec(2));
    EXPECT_EQ(outcomeOf(w.finishWriting()), path.string());

    const auto j = probe(path);
    const auto video = streams(j, "video");
    const auto audio = streams(j, "audio");
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    // All 60 pictures must be there; late ones dropped or placed on top of others would lower the
    // count or change the duration.
    EXPECT_EQ(video[0]["nb_read_frames"], "60");
    EXPECT_NEAR(number(video[0]["duration"]), 2.0, 0.05);
    EXPECT_NEAR(number(audio[0]["duration"]), 2.0, 0.04);
}

TEST(MediaWriter, CancelAtAnyMomentOfAFinishReturnsPromptlyAndLeavesNoThreadBehind)
{
    // The four places where letting go can meet a finish. The last destroys the writer instead of
    // cancelling it, and there the movie must still be completed.
    enum class Moment { beforeFinish, duringFinish, afterFinish, writerDroppedDuringFinish };
    const Moment moments[] = { Moment::beforeFinish, Moment::duringFinish, Moment::afterFinish,
        Moment::writerDroppedDuringFinish };
    qv::test::TempDir dir;
    int n = 0;
    for (const Moment moment : moments) {
        SCOPED_TRACE(static_cast<int>(moment));
        const auto path = dir / ("m" + std::to_string(n++) + ".mov");
        auto w = recordingWriter(path);
        std::string outcome;
        switch (moment) {
        case Moment::beforeFinish:
            returnsPromptly([&] { w->cancel(); }, "cancel");
            // Once cancelled there is nothing left to finish, so the task ends with an error
            // rather than with a path.
            outcome = outcomeOf(w->finishWriting());
            EXPECT_EQ(outcome, "error: Writer is not currently writing");
            break;
        case Moment::duringFinish: {
            // The task is held but not waited for, so the cancel below meets a finish that may
            // still be running. Either may win, so the test accepts both outcomes and checks that
            // the file agrees with the one reported.
            auto finishing = w->finishWriting();
            returnsPromptly([&] { w->cancel(); }, "cancel during the finish");
            outcome = outcomeOf(std::move(finishing));
            // Whichever came first: a finished movie stays, a cancelled one is gone.
            if (outcome != path.string()) {
                EXPECT_EQ(outcome, "error: Invalid writer state: cancelled");
                EXPECT_FALSE(std::filesystem::exists(path));
            }
            break;
        }
        case Moment::afterFinish:
            outcome = outcomeOf(w->finishWriting());
            EXPECT_EQ(outcome, path.string());
            returnsPromptly([&] { w->cancel(); }, "cancel after the finish");
            break;
        case Moment::writerDroppedDuringFinish: {
            // The owner lets go of the writer while the finish runs: the finish completes.
            auto finishing = w->finishWriting();
            // The finish has to own whatever it still needs, because the writer object is gone
            // before the task is waited for.
            returnsPromptly([&] { w.reset(); }, "dropping the writer");
            outcome = outcomeOf(std::move(finishing));
            EXPECT_EQ(outcome, path.string());
            break;
        }
        }
        if (outcome == path.string()) {
            // A cancel never removes a finished movie.
            const auto video = streams(probe(path), "video");
            ASSERT_EQ(video.size(), 1u);
            EXPECT_EQ(video[0]["nb_read_frames"], "30");
        }
        // Counted after each moment, while the writer may still exist: a cancel or finish must
        // have ended the threads itself and not leave that to the destructor.
        EXPECT_EQ(test::threadsNamed("qv-writer"), 0);
        EXPECT_EQ(test::threadsNamed("qv-finish"), 0);
    }
}

TEST(MediaWriter, MicrophoneBuffersAreMovedOntoTheSessionTimeline)
{
    // The screen's first frame is stamped 5 s before the host clock now reads: the
    // microphone's host times must land near file time 0, not 5 s in.
    qv::test::TempDir dir;
    const auto path = dir / "mic.mov";
    MediaWriter w;
    Config c = movieConfig(path);
    // Without video settings the file holds only sound, so its audio duration shows directly where
    // the microphone landed.
    c.videoSettings.reset();
    w.configure(c);
    w.startWriting();
    const MediaTime now = platform::HostClock::now();
    // The session begins at now - 5 s and the microphone's stamps run from now on. Taken as they
    // are they would start 5 s into the file; moved onto the session's timeline, the 25 tones of
    // 0.02 s give about 0.5 s.
    w.startSession(now - sec(5));
    for (int i = 0; i < 25; ++i)
        retry([&] { return w.appendAudioBuffer(tone((now + sec(i * 0.02)).seconds()), 0, true); });
    w.finishWritingAndWait();
    const auto audio = streams(probe(path), "audio");
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_NEAR(number(audio[0]["duration"]), 0.5, 0.1);
}

TEST(MediaWriter, MicrophoneBuffersOnTheVideosClockKeepTheirTimes)
{
    // The first frame, stamped on the host clock, reached the writer 1 s late: the
    // microphone's host times already lie on the session's clock and start 1 s in.
    qv::test::TempDir dir;
    const auto path = dir / "mic.mov";
    MediaWriter w;
    Config c = movieConfig(path);
    c.videoSettings.reset();
    w.configure(c);
    w.startWriting();
    // Says that the pictures are stamped on the host clock as well, so the distance between the
    // session start and the microphone's times is real and must be kept. It is set before the
    // session starts.
    w.setVideoSharesHostClock(true);
    const MediaTime now = platform::HostClock::now();
    w.startSession(now - sec(1));
    for (int i = 0; i < 25; ++i)
        retry([&] { return w.appendAudioBuffer(tone((now + sec(i * 0.02)).seconds()), 0, true); });
    w.finishWritingAndWait();
    const auto audio = streams(probe(path), "audio");
    ASSERT_EQ(audio.size(), 1u);
    // A leading gap can appear in a file as a later start or as a longer duration. The sum covers
    // both: 1 s of gap plus 0.5 s of sound ends at 1.5 s.
    EXPECT_NEAR(number(audio[0]["start_time"]) + number(audio[0]["duration"]), 1.5, 0.1);
}

TEST(MediaWriter, SeparateTracksWriteTwoAudioStreamsAndMissingMicTrackIsRefused)
{
    qv::test::TempDir dir;
    const auto path = dir / "two.mov";
    MediaWriter single;
    single.configure(movieConfig(dir / "one.mov"));
    single.startWriting();
    single.startSession(sec(1));
    testing::internal::CaptureStdout();
    // A writer with a single audio track has no second input. Asking for track 1 is refused with a
    // message, track 2 without one, which is why exactly one line is expected from the two calls.
    EXPECT_FALSE(single.appendAudioBuffer(tone(1), 1, true));
    EXPECT_FALSE(single.appendAudioBuffer(tone(1), 2, true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "❌ Microphone audio input is nil\n");
    single.cancel();

    MediaWriter w;
    Config c = movieConfig(path);
    c.separateAudioTracks = true;
    c.audioSettings.format = Config::AudioSettings::AudioFormat::alac;
    w.configure(c);
    w.startWriting();
    w.startSession(sec(1));
    // Each round adds 1/30 s to the three tracks: one picture and 1600 audio frames for each sound
    // track. After 30 rounds each has 1 s.
    for (int i = 0; i < 30; ++i) {
        retry([&] { return w.appendVideoBuffer(frame(1 + i / 30.0)); });
        retry([&] { return w.appendAudioBuffer(tone(1 + i / 30.0, 1600), 0); });
        retry([&] { return w.appendAudioBuffer(tone(1 + i / 30.0, 1600), 1); });
    }
    w.finishWritingAndWait();
    const auto audio = streams(probe(path), "audio");
    ASSERT_EQ(audio.size(), 2u);
    for (const auto& a : audio) {
        EXPECT_EQ(a["codec_name"], "alac");
        EXPECT_NEAR(number(a["duration"]), 1.0, 0.06);
    }
}

TEST(MediaWriter, DiskFullMarksTheWriterFailedOnceAndKeepsWhatWasWritten)
{
    // This test is both parent and child. With the variable set it is the child, and the value is
    // the path of the movie to write.
    if (const char* child = std::getenv(kChildVariable)) {
        // A file-size limit stands in for a full disk.
        const std::filesystem::path path = child;
        // Sets the hard limit along with the soft one, which an ordinary process cannot raise
        // again. That is why this runs in a process of its own and not among the other tests.
        rlimit limit { 1500 * 1024, 1500 * 1024 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        MediaWriter w;
        w.setThinsVideoWhenBehind(false); // every picture reaches the disk until it is full
        Config c = movieConfig(path);
        c.videoSettings->width = 640;
        c.videoSettings->height = 480;
        w.configure(c);
        w.startWriting();
        w.startSession(sec(0));
        // A block of noise does not compress: the limit comes after a few seconds.
        uint32_t seed = 1;
        // At most 900 pictures, 30 s of movie, so the loop ends even if the limit is never
        // reached; normally the failure stops it much earlier.
        for (int i = 0; i < 900 && !w.hasFailed(); ++i) {
            auto pixels = std::make_shared<platform::PixelBuffer>(640, 480);
            pixels->fill(40, 80, 120);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128 * 4; ++x) {
                    // The generator starts from a fixed seed, so each run writes the same noise.
                    // The top byte is used because the low bits of such a sequence repeat after a
                    // short period.
                    seed = seed * 1664525u + 1013904223u;
                    pixels->row(y)[x] = static_cast<uint8_t>(seed >> 24);
                }
            auto buffer = SampleBuffer::video(pixels, sec(i / 30.0), MediaTime(1, 30));
            // Refusals are retried while the encoder is busy, but a failed writer refuses for
            // good; without the second condition the loop would not end.
            while (!w.appendVideoBuffer(buffer) && !w.hasFailed())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            w.appendAudioBuffer(tone(i / 30.0, 1600));
        }
        // Read before the finish, so "failed=1" means an append had already found the error. The
        // finish must then report it again as its own exception.
        const bool failed = w.hasFailed();
        const auto error = w.lastError();
        std::string finishError;
        try {
            w.finishWritingAndWait();
        } catch (const std::exception& e) {
            finishError = e.what();
        }
        // Printed as key=value lines because the parent sees only this process's output; it
        // searches for these texts.
        std::printf("failed=%d\nerror=%s\nfinish=%s\n", failed ? 1 : 0, error ? error->what() : "",
            finishError.c_str());
        std::fflush(stdout);
        // The child stops here. Going on would start a further child from within itself.
        return;
    }
    qv::test::TempDir dir;
    const auto path = dir / "full.mov";
    const auto result
        = runChild("DiskFullMarksTheWriterFailedOnceAndKeepsWhatWasWritten", path.string());
    const std::string& out = result.output;
    // The exit code comes first: a child killed by a signal or failing inside would make the text
    // checks below misleading.
    ASSERT_EQ(result.exitCode, 0) << out;
    EXPECT_NE(out.find("failed=1"), std::string::npos) << out;
    EXPECT_NE(
        out.find("error=Cannot write \"" + path.string() + "\": File too large"), std::string::npos)
        << out;
    EXPECT_NE(out.find("finish=Writing failed: Cannot write"), std::string::npos) << out;
    // The failure is reported once, whichever append finds it first.
    size_t lines = 0;
    // Counts how often the message occurs, moving on one byte past each hit. Video and sound both
    // keep being appended, so a failure without a latch would be printed more than once.
    for (size_t p = out.find("❌ AssetWriter failed: "); p != std::string::npos;
         p = out.find("❌ AssetWriter failed: ", p + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    // What reached the disk before the limit still decodes.
    const auto video = streams(probe(path), "video");
    ASSERT_EQ(video.size(), 1u);
    // At least 1.5 s of picture has to survive a recording that was cut off, not just a file that
    // opens.
    EXPECT_GE(std::stoi(video[0]["nb_read_frames"].get<std::string>()), 45);
}

TEST(MediaWriter, ConfigurationLinesAndContainerFollowTheSettings)
{
    qv::test::TempDir dir;
    struct Case {
        OutputFormat format;
        bool video;
        bool alphaWithoutCodec;
        std::string expectedLines;
        std::string brand;
    };
    // The first row is sound only in a MOV file, whose brand is "qt" padded with spaces to four
    // characters. The second asks for alpha with H.264: the flag is printed, but the codec stays
    // h264.
    const Case cases[] = {
        { OutputFormat::mov, false, false,
            "📊 Configuring single audio track\n✅ Added audio input\n", "qt  " },
        { OutputFormat::mp4, true, true,
            "📊 Video encoding settings:\n   Resolution: 320x240\n   Frame rate: 30 FPS\n"
            "   Codec: h264\n   Quality: high\n   Alpha channel: true\n   Target bitrate: 1 Mbps\n"
            "📊 Configuring single audio track\n✅ Added audio input\n",
            "isom" },
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto path = dir / ("c" + std::to_string(n++) + "." + std::string(rawValue(c.format)));
        Config config = movieConfig(path, c.format);
        if (!c.video)
            config.videoSettings.reset();
        else
            config.videoSettings->hasAlphaChannel = c.alphaWithoutCodec;
        MediaWriter w;
        testing::internal::CaptureStdout();
        w.configure(config);
        // Compared as a whole, so an additional or missing line fails too. The "1 Mbps" stands for
        // the 1,215,000 bits that the bitrate test gives for this size and quality.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expectedLines);
        // The encoder name is empty exactly when no video was configured.
        EXPECT_EQ(w.videoEncoderName().empty(), !c.video);
        w.startWriting();
        w.startSession(sec(0));
        for (int i = 0; i < 10; ++i) {
            if (c.video)
                retry([&] { return w.appendVideoBuffer(frame(i / 30.0)); });
            retry([&] { return w.appendAudioBuffer(tone(i * 0.02)); });
        }
        w.finishWritingAndWait();
        const auto j = probe(path);
        EXPECT_EQ(j["format"]["tags"]["major_brand"], c.brand);
        EXPECT_EQ(streams(j, "video").size(), c.video ? 1u : 0u);
    }
}

// A recording's writer whose encoder falls behind never tells the capture "not ready": it takes
// each picture and lets queued ones go, evenly spread (the platform writer's tests show how),
// counts them, and the movie still ends with the last picture captured.
TEST(MediaWriter, ARecordingsWriterTakesEveryPictureAndKeepsTheLastWhenBehind)
{
    qv::test::TempDir dir;
    const auto path = dir / "behind.mov";
    MediaWriter w;
    Config c = movieConfig(path);
    c.videoSettings->width = 1920;
    c.videoSettings->height = 1080;
    c.videoSettings->frameRate = 60;
    w.configure(c);
    w.startWriting();
    w.startSession(sec(0));
    // Handed over in microseconds each, far faster than 1080p pictures are converted and encoded.
    auto pixels = std::make_shared<platform::PixelBuffer>(1920, 1080);
    // One pixel buffer serves every picture, so nothing is filled inside the loop and the appends
    // outrun the encoder.
    pixels->fill(30, 90, 200);
    constexpr int kPictures = 120;
    // There is no retry here: each append has to be accepted at the first try, as a capture thread
    // would need it.
    for (int i = 0; i < kPictures; ++i)
        EXPECT_TRUE(
            w.appendVideoBuffer(SampleBuffer::video(pixels, sec(i / 60.0), MediaTime(1, 60))))
            << "picture " << i;
    // Read after the last append and before the finish. The frame count below must equal 120 less
    // this number, so the finish may not drop pictures without counting them.
    const int64_t thinned = w.thinnedVideoFrameCount();
    EXPECT_GT(thinned, 0);
    EXPECT_EQ(outcomeOf(w.finishWriting()), path.string());
    const auto video = streams(probe(path), "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(std::stoi(video[0]["nb_read_frames"].get<std::string>()), kPictures - thinned);
    // 120 pictures at 60 a second make 2 s. The length holds only if the last picture was kept,
    // and the tolerance of 0.02 s is little more than one picture (0.0167 s).
    EXPECT_NEAR(number(video[0]["duration"]), kPictures / 60.0, 0.02);
}

TEST(MediaWriter, RefusedVideoAppendsPrintAtMostThreeLines)
{
    qv::test::TempDir dir;
    MediaWriter w;
    w.configure(movieConfig(dir / "r.mov"));
    w.startWriting();
    testing::internal::CaptureStdout();
    // No session was started, so all four appends are refused, but only the first three print. The
    // limit keeps a capture thread from flooding the log.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(w.appendVideoBuffer(frame(i)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "⚠️ appendVideoBuffer: isWriting is false\n"
        "⚠️ appendVideoBuffer: isWriting is false\n"
        "⚠️ appendVideoBuffer: isWriting is false\n");
    w.cancel();
}
