// The screen engine on Xvfb and PulseAudio: what display, application and window recordings
// show, the window resize and close reactions, and system audio. Windows live in x 1000..1800,
// away from the platform capture tests that share the server.

#include "TestSupport.h"
#include "X11TestWindows.h"
#include "capture/HiddenApplicationsList.h"
#include "capture/ScreenCaptureEngine.h"
#include "model/Constants.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/x11/ShareableContentProvider.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace qv;
using namespace qv::platform;
using qv::test::X11TestWindows;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Returns the pixel as 0xRRGGBB, the form of the colour constants. A pixel takes four bytes, blue
// first, so the bytes 00 00 FF give 0xFF0000, red; the fourth byte is ignored. The coordinates are
// not checked against the frame's size.
uint32_t rgbAt(const PixelBuffer& frame, int x, int y)
{
    const uint8_t* p = frame.row(y) + x * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

std::string threadName()
{
    // A Linux thread name takes at most 16 bytes with its terminator, and the call fails on a
    // smaller buffer.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// A plain client of the test's sound server: lists this process's record streams and ends one
// from the server's side, as the server does when their source goes for good.
class PulseStreams {
public:
    // Drives the loop on the calling thread until the connection is settled. A failed connection
    // is not reported here: later requests then yield no operation, which finish passes over, so
    // the list of streams stays empty.
    PulseStreams()
    {
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "qv-test-streams");
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return;
        // A context still counts as good while it is connecting, so both conditions are needed:
        // waiting for READY alone would not end after a failed connection.
        iterateUntil([&] {
            return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
                || pa_context_get_state(m_context) == PA_CONTEXT_READY;
        });
    }
    ~PulseStreams()
    {
        // The context works through the loop's API, so it has to be disconnected and released
        // before the loop is freed.
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    PulseStreams(const PulseStreams&) = delete;
    PulseStreams& operator=(const PulseStreams&) = delete;

    std::vector<uint32_t> ownRecordStreams()
    {
        // The callback writes into this local through a raw pointer, so the method must not return
        // while the request is running; finish waits for that.
        struct Listing {
            std::string pid = std::to_string(::getpid());
            std::vector<uint32_t> indexes;
        } listing;
        auto found = [](pa_context*, const pa_source_output_info* info, int, void* data) {
            auto* l = static_cast<Listing*>(data);
            // The server closes the listing with a call that carries no info, and a stream may
            // lack the process property, so both pointers can be null. The property is text, hence
            // the process id kept as a string.
            const char* pid
                = info ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
            if (pid && l->pid == pid)
                l->indexes.push_back(info->index);
        };
        finish(pa_context_get_source_output_info_list(m_context, found, &listing));
        return listing.indexes;
    }
    void kill(uint32_t index)
    {
        finish(pa_context_kill_source_output(m_context, index, nullptr, nullptr));
    }

private:
    template <typename F> void iterateUntil(F done)
    {
        // Each round blocks until the loop has something to do. A negative result means the loop
        // has quit or failed, and it ends the wait even though done is still false.
        while (!done() && pa_mainloop_iterate(m_loop, 1, nullptr) >= 0) { }
    }
    void finish(pa_operation* op)
    {
        if (!op)
            return;
        iterateUntil([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        pa_operation_unref(op);
    }

    pa_mainloop* m_loop = pa_mainloop_new();
    pa_context* m_context = nullptr;
};

// Ends this process's one system-audio stream from the server's side.
void killSystemAudioStream()
{
    PulseStreams pulse;
    std::vector<uint32_t> streams;
    // Waits for exactly one stream, because the new one may not be listed yet and one from an
    // earlier recording may still be going away. A failed assertion leaves this helper alone, so
    // the calling test carries on to its own wait.
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return (streams = pulse.ownRecordStreams()).size() == 1; }));
    pulse.kill(streams.front());
}

// Holds the capture thread inside the frame handler, so the engine's frame state stands still.
struct FrameGate {
    std::mutex mutex;
    std::condition_variable changed;
    // The first frame to arrive, null until then. Frames that come after the release do not
    // replace it, so it stays the one the test examines.
    SampleBufferRef held;
    bool open = false;

    ScreenCaptureEngine::SampleHandler handler()
    {
        return [this](const SampleBufferRef& frame) {
            std::unique_lock lock(mutex);
            if (open)
                return;
            held = frame;
            changed.notify_all();
            // Waiting gives up the mutex, which lets waitHeld read the frame and release open the
            // gate. There is no timeout: without a call to release the capture thread stays here,
            // and the gate must outlive that wait.
            changed.wait(lock, [&] { return open; });
        };
    }
    SampleBufferRef waitHeld()
    {
        std::unique_lock lock(mutex);
        // After ten seconds without a frame this returns null, which the caller has to check.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return held != nullptr; });
        return held;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Collects what the engine delivers. Frames and audio arrive on different threads, so the handlers
// and the test share this state under the mutex. The handlers keep a pointer to this object, which
// must therefore stay alive while the engine can still call them.
struct Received {
    std::mutex mutex;
    // The latest frame and how many came. Holding every frame would keep the grabber's buffers
    // from its pool, and each later grab would allocate a whole display (half a second each
    // under ThreadSanitizer on a loaded machine).
    SampleBufferRef lastFrame;
    // Not reset between recordings, so waits compare it with a count taken beforehand.
    size_t frames = 0;
    std::vector<SampleBufferRef> audio;
    std::optional<CaptureStreamError> error;

    void attach(ScreenCaptureEngine& engine)
    {
        engine.setFrameHandler([this](const SampleBufferRef& s) {
            std::lock_guard lock(mutex);
            lastFrame = s;
            ++frames;
        });
        engine.setAudioHandler([this](const SampleBufferRef& s) {
            std::lock_guard lock(mutex);
            audio.push_back(s);
        });
        engine.setErrorHandler([this](const CaptureStreamError& e) {
            std::lock_guard lock(mutex);
            error = e;
        });
    }
    size_t frameCount()
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    size_t audioCount()
    {
        std::lock_guard lock(mutex);
        return audio.size();
    }
    SampleBufferRef latest()
    {
        std::lock_guard lock(mutex);
        return lastFrame;
    }
    SampleBufferRef waitFrames(size_t more)
    {
        // The target is relative to the frames already counted: with 7 received, waitFrames(3)
        // waits for 10. A timeout is not reported; the caller then gets the latest frame so far,
        // or null if none has come.
        size_t target = frameCount() + more;
        qv::test::waitUntil([&] { return frameCount() >= target; });
        return latest();
    }
};

class ScreenCaptureEngineIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::test::haveX11())
            GTEST_SKIP() << "no X server (DISPLAY unset)";
        // Points the shared settings at the test's own directory before an engine exists, so the
        // user's list of hidden applications cannot affect what is recorded.
        SettingsStore::resetShared(dir.path());
        windows = std::make_unique<X11TestWindows>();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp or a test that dropped the engine, hence the
        // null check. The stop has to come before the members are destroyed: received is declared
        // after engine and so goes first, while the engine's handlers still point to it.
        if (engine)
            qv::test::runTask(engine->stopCapture());
        SettingsStore::resetShared();
    }
    // Searches the snapshot that record loaded, so it works inside a makeMode callback but not
    // before. The pointer leads into that snapshot and is stale once record loads another; an
    // unlisted window gives null.
    const ShareableWindow* find(uint32_t id)
    {
        for (const auto& w : content.windows)
            if (w.windowID == id)
                return &w;
        return nullptr;
    }
    // Loads the content, builds the mode's filter and stream and starts it.
    void record(const std::function<RecordingMode()>& makeMode, BackgroundType background,
        bool audio = false)
    {
        engine = std::make_unique<ScreenCaptureEngine>();
        qv::test::runTask(engine->updateAvailableContent());
        content = ShareableContentProvider::load(
            { .ownBundleIdentifier = Constants::bundleIdentifier() });
        engine->setAvailableContent(content);
        // The mode is built only now because the callbacks look up windows and applications in the
        // content loaded just above.
        auto mode = makeMode();
        RecordingConfiguration config(mode, dir.path());
        config.backgroundColor = background;
        auto filter = engine->createFilter(mode, config);
        engine->configureStream(filter, mode, ResolutionMode::normal, 30, false, background, audio);
        // The handlers are attached before the start so that the first frames and audio are
        // counted too.
        received.attach(*engine);
        qv::test::runTask(engine->startCapture());
        ASSERT_TRUE(engine->isCapturing());
    }

    qv::test::TempDir dir;
    std::unique_ptr<X11TestWindows> windows;
    std::unique_ptr<ScreenCaptureEngine> engine;
    ShareableContentSnapshot content;
    Received received;
};

TEST_F(ScreenCaptureEngineIntegration, DisplayRecordingShowsOverlaysAndLeavesOutHiddenApplications)
{
    // The smaller windows are created later and lie on top of this green one. Green at a small
    // window's place therefore means it was left out, and its own colour means it was recorded.
    windows->create(
        1000, 100, 400, 300, kGreen, { .wmInstance = "base", .wmClass = "QvBase", .pid = 0 });
    windows->create(
        1050, 150, 100, 100, kRed, { .wmInstance = "hidden", .wmClass = "QvHidden", .pid = 0 });
    windows->create(1200, 150, 60, 60, kBlue, { .title = "Mouse Pointer" });
    windows->create(1300, 150, 60, 60, kWhite, { .title = "Recording Controls" });
    HiddenApplicationsList::save(SettingsStore::shared(), { { "QvHidden", "hidden.desktop" } });

    record([&] { return RecordingMode::screen(ShareableContentProvider::load().displays.front()); },
        BackgroundType::wallpaper);
    auto frame = received.waitFrames(3);
    ASSERT_TRUE(frame);
    const auto& px = *frame->pixelBuffer();
    EXPECT_EQ(rgbAt(px, 1100, 200), kGreen) << "a hidden application's window is left out";
    // The blue window covers x 1200 to 1259 and y 150 to 209, so this samples its middle.
    EXPECT_EQ(rgbAt(px, 1230, 180), kBlue) << "the pointer overlay is recorded";
    EXPECT_EQ(rgbAt(px, 1330, 180), kGreen) << "the recorder's own other windows are left out";

    // Every delivered frame is timed: the frame in the handler is the latest time.
    FrameGate gate;
    // Swaps the handler while the capture runs. With the capture thread held in the gate, no
    // further frame can change the engine's times between the two reads below.
    engine->setFrameHandler(gate.handler());
    auto held = gate.waitHeld();
    const auto times = engine->frameTimes();
    const auto last = engine->lastPTS();
    // Released before the assertions, since a failing ASSERT_TRUE would return and destroy the
    // gate with the capture thread still waiting in it.
    gate.release();
    ASSERT_TRUE(held);
    EXPECT_EQ(last, held->presentationTime());
    ASSERT_FALSE(times.empty());
    // Takes the maximum so that the check does not depend on the order in which the times are
    // kept.
    EXPECT_EQ(*std::max_element(times.begin(), times.end()), held->presentationTime());

    // Stopping forgets the times.
    qv::test::runTask(engine->stopCapture());
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_TRUE(engine->frameTimes().empty());
    EXPECT_FALSE(engine->lastPTS());
}

TEST_F(ScreenCaptureEngineIntegration, ApplicationRecordingLeavesOutOverlaysAndOtherApplications)
{
    windows->create(
        1000, 500, 300, 200, kGreen, { .wmInstance = "app", .wmClass = "QvRecorded", .pid = 0 });
    windows->create(
        1100, 550, 60, 60, kRed, { .wmInstance = "other", .wmClass = "QvOther", .pid = 0 });
    windows->create(1200, 550, 60, 60, kBlue, { .title = "Mouse Pointer" });

    record(
        [&] {
            for (const auto& app : content.applications)
                if (app.bundleIdentifier == "QvRecorded")
                    return RecordingMode::application({ app });
            // ADD_FAILURE records the failure but does not leave the lambda, which still has to
            // return a mode.
            ADD_FAILURE() << "application not listed";
            return RecordingMode::application({});
        },
        BackgroundType::white);
    auto frame = received.waitFrames(3);
    ASSERT_TRUE(frame);
    const auto& px = *frame->pixelBuffer();
    EXPECT_EQ(rgbAt(px, 1010, 510), kGreen);
    EXPECT_EQ(rgbAt(px, 1130, 580), kGreen) << "another application's window is left out";
    EXPECT_EQ(rgbAt(px, 1230, 580), kGreen) << "the pointer overlay is left out";
    // The recorded window ends at x 1299 and y 699, so this point lies outside it but still inside
    // the display-sized frame.
    EXPECT_EQ(rgbAt(px, 1400, 900), kWhite) << "the background fills the rest";
}

TEST_F(
    ScreenCaptureEngineIntegration, WindowRecordingKeepsItsSizeAsTheWindowGrowsAndReportsItsClosing)
{
    auto id = windows->create(1400, 800, 200, 100, kRed, { .title = "Growing" });
    record([&] { return RecordingMode::window(*find(id)); }, BackgroundType::black);
    ASSERT_TRUE(received.waitFrames(2));

    // Twice as wide: fitted at half its size, with bars above and below, never stretched.
    windows->resize(id, 400, 100);
    // Row 10 is red until the new size takes effect and black once the upper bar appears, so it
    // tells when a frame shows the resized window.
    ASSERT_TRUE(qv::test::waitUntil([&] {
        auto frame = received.latest();
        return frame && rgbAt(*frame->pixelBuffer(), 100, 10) == 0;
    }));
    auto frame = received.latest();
    const auto& px = *frame->pixelBuffer();
    EXPECT_EQ(px.width(), 200);
    EXPECT_EQ(px.height(), 100);
    EXPECT_EQ(engine->configuration()->width, 200);
    EXPECT_EQ(engine->configuration()->height, 100);
    // 400x100 fitted into 200x100 becomes 200x50, which leaves 25 rows on each side: red fills
    // rows 25 to 74. The samples keep a little away from those edges, where scaling may mix the
    // colours.
    for (const auto& [y, colour] : std::vector<std::pair<int, uint32_t>> { { 5, 0u }, { 22, 0u },
             { 28, kRed }, { 50, kRed }, { 72, kRed }, { 78, 0u }, { 95, 0u } })
        EXPECT_EQ(rgbAt(px, 100, y), colour) << "row " << y;

    testing::internal::CaptureStdout();
    windows->destroy(id);
    ASSERT_TRUE(qv::test::waitUntil([&] {
        std::lock_guard lock(received.mutex);
        return received.error.has_value();
    }));
    // The output is collected as soon as the handler has stored the error, so the engine has to
    // print its message before it calls the handler.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(received.error->code(), CaptureStreamError::Code::windowUnavailable);
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_NE(
        out.find(
            "ScreenCaptureEngine: Stream stopped with error: qv.platform.CaptureStream (2) - "),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("   userInfo: [\"window\": "), std::string::npos) << out;
}

TEST_F(ScreenCaptureEngineIntegration, RecordingsOfChosenWindowsEndOnceAllOfThemAreGone)
{
    struct Row {
        const char* name;
        int windowCount;
        BackgroundType background;
    };
    for (const Row& row : { Row { "one window on the wallpaper", 1, BackgroundType::wallpaper },
             Row { "two windows on black", 2, BackgroundType::black } }) {
        SCOPED_TRACE(row.name);
        std::vector<uint32_t> ids;
        // At 100 wide and 120 apart the windows do not overlap: the first covers x 1400 to 1499,
        // the second starts at 1520.
        for (int i = 0; i < row.windowCount; ++i)
            ids.push_back(windows->create(1400 + 120 * i, 700, 100, 80, kRed));
        // An error left from the previous row would end this row's wait for one at once.
        received.error.reset();
        record(
            [&] {
                std::vector<ShareableWindow> chosen;
                for (uint32_t id : ids)
                    chosen.push_back(*find(id));
                return chosen.size() == 1 ? RecordingMode::window(chosen.front())
                                          : RecordingMode::windows(chosen);
            },
            row.background);
        ASSERT_TRUE(received.waitFrames(2));
        // Closes all windows but the last. With a single window the loop has no rounds, and the
        // closing below is the whole test.
        for (size_t i = 0; i + 1 < ids.size(); ++i) {
            windows->destroy(ids[i]);
            const size_t frames = received.frameCount();
            // Twenty further frames give the engine time to notice the closed window, so a
            // recording that ended too early would show here.
            ASSERT_TRUE(qv::test::waitUntil([&] { return received.frameCount() >= frames + 20; }))
                << "a window of the recording is left";
            EXPECT_TRUE(engine->isCapturing());
        }
        windows->destroy(ids.back());
        ASSERT_TRUE(qv::test::waitUntil([&] {
            std::lock_guard lock(received.mutex);
            return received.error.has_value();
        }));
        EXPECT_EQ(received.error->code(), CaptureStreamError::Code::windowUnavailable);
        EXPECT_FALSE(engine->isCapturing());
        // A restart finds nothing to record either: the recording's give-up comes.
        try {
            qv::test::runTask(engine->startCapture());
            ADD_FAILURE() << "restarted the recording of windows that are gone";
        } catch (const CaptureStreamError& error) {
            EXPECT_EQ(error.code(), CaptureStreamError::Code::windowUnavailable);
        }
    }
}

TEST_F(ScreenCaptureEngineIntegration, SystemAudioComesFromTheDefaultSinkMonitor)
{
    if (!qv::test::havePulseAudio())
        GTEST_SKIP() << "no PulseAudio (QV_TEST_PULSE unset)";
    record(
        [&] {
            return RecordingMode::screenArea(
                ShareableContentProvider::load().displays.front(), Rect(0, 0, 64, 64));
        },
        BackgroundType::wallpaper, true);
    // Audio may come before the first frame on a loaded machine: wait for both.
    ASSERT_TRUE(qv::test::waitUntil([&] {
        std::lock_guard lock(received.mutex);
        return received.audio.size() >= 3 && received.lastFrame;
    }));
    // Held to the end of the test, so the handlers cannot change the audio list or the latest
    // frame while they are compared.
    std::lock_guard lock(received.mutex);
    const auto& pcm = received.audio.front()->pcm();
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->sampleRate, 48000);
    EXPECT_EQ(pcm->channelCount, 2);
    // Audio and video share one clock: their times lie within a second of each other.
    ASSERT_TRUE(received.lastFrame);
    EXPECT_LT(std::abs(received.audio.back()->presentationTime().seconds()
                  - received.lastFrame->presentationTime().seconds()),
        1.0);
}

TEST_F(ScreenCaptureEngineIntegration, SystemAudioFailureReachesTheErrorHandlerOnTheCaptureThread)
{
    if (!qv::test::havePulseAudio())
        GTEST_SKIP() << "no PulseAudio (QV_TEST_PULSE unset)";
    record(
        [&] {
            return RecordingMode::screenArea(
                ShareableContentProvider::load().displays.front(), Rect(0, 0, 64, 64));
        },
        BackgroundType::wallpaper, true);
    std::atomic<int> calls { 0 };
    std::atomic<bool> recovered { false };
    std::string thread;
    // Replaces the handler that received attached, so it stores the error itself for the checks
    // below.
    engine->setErrorHandler([&](const CaptureStreamError& e) {
        {
            std::lock_guard lock(received.mutex);
            received.error = e;
            thread = threadName();
        }
        ++calls;
        // What a recording does: stop the capture from inside the handler.
        auto stopped = engine->stopCapture();
        // Set only after stopCapture has returned. The test then expects the engine to have
        // stopped, so the stop must take effect without the handler waiting for the returned task.
        recovered = true;
    });
    ASSERT_TRUE(qv::test::waitUntil([&] { return received.audioCount() >= 2; }));
    killSystemAudioStream();
    ASSERT_TRUE(qv::test::waitUntil([&] { return recovered.load(); }));
    {
        std::lock_guard lock(received.mutex);
        // The failure arises in the audio stream, yet the handler is expected on the capture
        // thread, the same one that delivers frames.
        EXPECT_EQ(thread, "qv.screencap");
        ASSERT_TRUE(received.error);
        EXPECT_EQ(received.error->code(), CaptureStreamError::Code::audioFailed);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the wording after it open.
        EXPECT_EQ(
            std::string(received.error->what()).rfind("System audio capture stopped: ", 0), 0u)
            << received.error->what();
    }
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_FALSE(engine->lastPTS());

    // The stored filter and settings start a new stream, system audio included.
    const size_t frames = received.frameCount(), audio = received.audioCount();
    // No filter or stream is configured again. The counts were taken beforehand because received
    // keeps those of the first run.
    qv::test::runTask(engine->startCapture());
    EXPECT_TRUE(qv::test::waitUntil(
        [&] { return received.frameCount() >= frames + 2 && received.audioCount() >= audio + 2; }));
    // Still one after the restart: neither the stop inside the handler nor the new stream reported
    // another error.
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(ScreenCaptureEngineIntegration, DroppingTheEngineInsideItsHandlersEndsTheCapture)
{
    if (!qv::test::havePulseAudio())
        GTEST_SKIP() << "no PulseAudio (QV_TEST_PULSE unset)";
    enum class Handler { frame, audio, error };
    struct Case {
        const char* name;
        Handler handler;
        // The thread expected to call the handler, and so the one on which the engine is
        // destroyed.
        const char* thread;
    };
    const Case cases[] = {
        { "frame handler", Handler::frame, "qv.screencap" },
        { "audio handler", Handler::audio, "qv-pulse" },
        { "error handler after system audio failed", Handler::error, "qv.screencap" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record(
            [&] {
                return RecordingMode::screenArea(
                    ShareableContentProvider::load().displays.front(), Rect(0, 0, 64, 64));
            },
            BackgroundType::wallpaper, true);
        ASSERT_TRUE(qv::test::waitUntil(
            [&] { return received.audioCount() >= 1 && received.frameCount() >= 1; }));
        std::atomic<bool> dropped { false };
        std::string thread;
        auto drop = [&] {
            // A call that comes after the drop must neither touch the engine nor record another
            // thread's name.
            if (dropped.load())
                return;
            thread = threadName();
            // The destructor runs on the very thread that is calling the handler, so it must not
            // wait for that thread to finish.
            engine.reset(); // the last reference
            // Works even if the engine's copy of the handler is gone by now, because drop and the
            // variables it refers to belong to the test. Setting the flag last also makes the
            // thread name ready to read once the test sees it.
            dropped = true;
        };
        switch (c.handler) {
        case Handler::frame:
            engine->setFrameHandler([&](const SampleBufferRef&) { drop(); });
            break;
        case Handler::audio:
            engine->setAudioHandler([&](const SampleBufferRef&) { drop(); });
            break;
        case Handler::error:
            // Set before the stream is ended, so that the failure reaches this handler and not the
            // one from received.
            engine->setErrorHandler([&](const CaptureStreamError&) { drop(); });
            killSystemAudioStream();
            break;
        }
        ASSERT_TRUE(qv::test::waitUntil([&] { return dropped.load(); }));
        EXPECT_EQ(thread, c.thread);
        // The system-audio stream ends although its own thread let the engine go.
        PulseStreams pulse;
        // The next case depends on this too: killSystemAudioStream waits for exactly one stream,
        // so none may be left over from an earlier engine.
        EXPECT_TRUE(qv::test::waitUntil([&] { return pulse.ownRecordStreams().empty(); }));
    }
}

} // namespace
