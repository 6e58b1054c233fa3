// The screen engine on Xvfb and PulseAudio: what display, application and window recordings
// show, the window resize and close reactions, and system audio. Windows live in x 1000..1800,
// away from the platform capture tests that share the server.

#include "capture/HiddenApplicationsList.h"
#include "capture/ScreenCaptureEngine.h"
#include "model/Constants.h"
#include "platform/SettingsStore.h"
#include "platform/ShareableContentProvider.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace qv;
using namespace qv::platform;
using qv::test::X11TestWindows;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

uint32_t rgbAt(const PixelBuffer& frame, int x, int y)
{
    const uint8_t* p = frame.row(y) + x * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

struct Received {
    std::mutex mutex;
    std::vector<SampleBufferRef> frames;
    std::vector<SampleBufferRef> audio;
    std::optional<CaptureStreamError> error;

    void attach(ScreenCaptureEngine& engine)
    {
        engine.setFrameHandler([this](const SampleBufferRef& s) {
            std::lock_guard lock(mutex);
            frames.push_back(s);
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
        return frames.size();
    }
    SampleBufferRef latest()
    {
        std::lock_guard lock(mutex);
        return frames.empty() ? nullptr : frames.back();
    }
    SampleBufferRef waitFrames(size_t more)
    {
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
        SettingsStore::resetShared(dir.path());
        windows = std::make_unique<X11TestWindows>();
    }
    void TearDown() override
    {
        if (engine)
            qv::test::runTask(engine->stopCapture());
        SettingsStore::resetShared();
    }
    const ShareableWindow* find(uint32_t id)
    {
        for (const auto& w : content.windows)
            if (w.windowID == id)
                return &w;
        return nullptr;
    }
    // Loads the content, builds the mode's filter and stream and starts it.
    void record(const std::function<RecordingMode()>& makeMode, BackgroundType background, bool audio = false)
    {
        engine = std::make_unique<ScreenCaptureEngine>();
        qv::test::runTask(engine->updateAvailableContent());
        content = ShareableContentProvider::load({.ownBundleIdentifier = Constants::bundleIdentifier()});
        engine->setAvailableContent(content);
        auto mode = makeMode();
        RecordingConfiguration config(mode, dir.path());
        config.backgroundColor = background;
        auto filter = engine->createFilter(mode, config);
        engine->configureStream(filter, mode, ResolutionMode::normal, 30, false, background, audio);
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
    windows->create(1000, 100, 400, 300, kGreen, {.wmInstance = "base", .wmClass = "QvBase", .pid = 0});
    windows->create(1050, 150, 100, 100, kRed, {.wmInstance = "hidden", .wmClass = "QvHidden", .pid = 0});
    windows->create(1200, 150, 60, 60, kBlue, {.title = "Mouse Pointer"});
    windows->create(1300, 150, 60, 60, kWhite, {.title = "Recording Controls"});
    HiddenApplicationsList::save(SettingsStore::shared(), {{"QvHidden", "hidden.desktop"}});

    record([&] { return RecordingMode::screen(ShareableContentProvider::load().displays.front()); }, BackgroundType::wallpaper);
    auto frame = received.waitFrames(3);
    ASSERT_TRUE(frame);
    const auto& px = *frame->pixelBuffer();
    EXPECT_EQ(rgbAt(px, 1100, 200), kGreen) << "a hidden application's window is left out";
    EXPECT_EQ(rgbAt(px, 1230, 180), kBlue) << "the pointer overlay is recorded";
    EXPECT_EQ(rgbAt(px, 1330, 180), kGreen) << "the recorder's own other windows are left out";

    // Every delivered frame is timed; stopping forgets the times.
    EXPECT_FALSE(engine->frameTimes().empty());
    EXPECT_EQ(engine->lastPTS(), engine->frameTimes().back());
    qv::test::runTask(engine->stopCapture());
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_TRUE(engine->frameTimes().empty());
    EXPECT_FALSE(engine->lastPTS());
}

TEST_F(ScreenCaptureEngineIntegration, ApplicationRecordingLeavesOutOverlaysAndOtherApplications)
{
    windows->create(1000, 500, 300, 200, kGreen, {.wmInstance = "app", .wmClass = "QvRecorded", .pid = 0});
    windows->create(1100, 550, 60, 60, kRed, {.wmInstance = "other", .wmClass = "QvOther", .pid = 0});
    windows->create(1200, 550, 60, 60, kBlue, {.title = "Mouse Pointer"});

    record(
        [&] {
            for (const auto& app : content.applications)
                if (app.bundleIdentifier == "QvRecorded")
                    return RecordingMode::application({app});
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
    EXPECT_EQ(rgbAt(px, 1400, 900), kWhite) << "the background fills the rest";
}

TEST_F(ScreenCaptureEngineIntegration, WindowRecordingGrowsOnceWithTheWindowAndReportsItsClosing)
{
    auto id = windows->create(1400, 800, 200, 100, kRed, {.title = "Growing"});
    record([&] { return RecordingMode::window(*find(id)); }, BackgroundType::black);
    ASSERT_TRUE(received.waitFrames(2));
    EXPECT_EQ(engine->configuration()->width, 200);

    testing::internal::CaptureStdout();
    windows->resize(id, 301, 251); // odd: the stream evens it down
    ASSERT_TRUE(qv::test::waitUntil([&] { return engine->configuration()->width != 200; }));
    // Frames in flight name the same size: the stream does not keep growing.
    received.waitFrames(6);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine->configuration()->width, 300);
    EXPECT_EQ(engine->configuration()->height, 250);
    EXPECT_EQ(out.find("🔄 Window resized: contentScale="), out.rfind("🔄 Window resized: contentScale=")) << out;
    EXPECT_NE(out.find(", updating stream to 300x250"), std::string::npos) << out;
    EXPECT_NE(out.find("✅ Stream configuration updated successfully"), std::string::npos);
    auto frame = received.latest();
    EXPECT_EQ(frame->pixelBuffer()->width(), 300);
    EXPECT_EQ(rgbAt(*frame->pixelBuffer(), 150, 120), kRed);

    testing::internal::CaptureStdout();
    windows->destroy(id);
    ASSERT_TRUE(qv::test::waitUntil([&] {
        std::lock_guard lock(received.mutex);
        return received.error.has_value();
    }));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(received.error->code(), CaptureStreamError::Code::WindowUnavailable);
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_NE(out.find("ScreenCaptureEngine: Stream stopped with error: qv.platform.CaptureStream (2) - "), std::string::npos) << out;
    EXPECT_NE(out.find("   userInfo: [\"window\": "), std::string::npos) << out;
}

TEST_F(ScreenCaptureEngineIntegration, SystemAudioComesFromTheDefaultSinkMonitor)
{
    if (!qv::test::havePulseAudio())
        GTEST_SKIP() << "no PulseAudio (QV_TEST_PULSE unset)";
    record([&] { return RecordingMode::screenArea(ShareableContentProvider::load().displays.front(), Rect(0, 0, 64, 64)); },
           BackgroundType::wallpaper, true);
    ASSERT_TRUE(qv::test::waitUntil([&] {
        std::lock_guard lock(received.mutex);
        return received.audio.size() >= 3;
    }));
    std::lock_guard lock(received.mutex);
    const auto& pcm = received.audio.front()->pcm();
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->sampleRate, 48000);
    EXPECT_EQ(pcm->channelCount, 2);
    // Audio and video share one clock: their times lie within a second of each other.
    ASSERT_FALSE(received.frames.empty());
    EXPECT_LT(std::abs(received.audio.back()->presentationTime().seconds() -
                       received.frames.back()->presentationTime().seconds()), 1.0);
}

} // namespace
