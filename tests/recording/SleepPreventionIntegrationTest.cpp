// Sleep prevention where the desktop offers no screen-saver service (a plain window manager's
// session): recordings on an X server of the test's own with a two-second screen saver, in a
// session bus of its own where nothing answers for the screen saver. While a recording runs the
// X server's screen saver never comes on; once the recording has stopped, or failed, it does.

#include "recording/RecordingCoordinator.h"

#include "PrivateSessionBus.h"
#include "PrivateXServer.h"
#include "RecordingTestSupport.h"
#include "RecordingTestWindows.h"
#include "X11TestWindows.h"
#include "platform/desktop/SettingsStore.h"
#include "services/ErrorReporter.h"
#include "services/SleepPreventer.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;
using Kind = RecordingState::Kind;

namespace {

struct Saver {
    bool on = false;
    uint32_t idleMs = 0; // since the last input
};

// What the server's MIT-SCREEN-SAVER extension says now.
Saver saverOf(X11TestWindows& x)
{
    xcb_connection_t* c = x.connection();
    auto* info
        = xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, x.root()), nullptr);
    Saver saver;
    if (info) {
        saver.on = info->state == XCB_SCREENSAVER_STATE_ON;
        saver.idleMs = info->ms_since_user_input;
        std::free(info);
    }
    return saver;
}

} // namespace

TEST(SleepPrevention, WithoutADesktopServiceTheXScreenSaverStaysOffWhileARecordingRuns)
{
    PrivateXServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    // Before anything of ours connects to either.
    ::setenv("DISPLAY", server.name().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ASSERT_EQ(runProgram({ "xset", "-display", server.name(), "s", "2" }).exitCode, 0);

    TempDir dir;
    platform::SettingsStore::resetShared(dir / "settings");
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    auto alerts = std::make_shared<FakeAlerts>();
    ErrorReporter::setAlertPresenter(alerts);
    X11TestWindows x;
    x.create(100, 100, 320, 240, 0x2050C0);
    FakeWindows fakes;
    auto coordinator = std::make_unique<RecordingCoordinator>(fakes.windows());
    const auto display = awaitValue(coordinator->resolvePrimaryDisplay());

    // The screen saver works here: idle past its timeout, it comes on.
    ASSERT_TRUE(waitUntil([&] { return saverOf(x).on; }, 20s));

    struct Ending {
        const char* what;
        bool fails; // the package's folder goes while it records: its stop fails
    };
    for (const Ending ending : { Ending { "stopped", false }, Ending { "failed", true } }) {
        SCOPED_TRACE(ending.what);
        RecordingConfiguration c(
            RecordingMode::screenArea(display, platform::Rect(100, 100, 320, 240)), dir / "out");
        c.frameRate = 30;
        c.encoder = VideoEncoder::h264;
        c.recordSystemAudio = false;
        c.preventSleep = true;
        if (ending.fails) {
            c.studioConfig = StudioRecordingConfiguration();
            c.studioConfig->enableSeparateLayers = true;
        }
        runTask(coordinator->prepareRecording(c.mode, c));
        ASSERT_EQ(coordinator->recordingState(), RecordingState::ready());
        testing::internal::CaptureStdout();
        runTask(coordinator->startRecording());
        const bool prevented = waitUntil([] {
            return !SleepPreventer::shared().isBusy()
                && SleepPreventer::shared().isSleepPrevented();
        });
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(coordinator->recordingState().isRecording());
        ASSERT_TRUE(prevented) << printed;
        EXPECT_NE(printed.find("⚠️ Failed to prevent sleep, error code: "
                               "org.freedesktop.DBus.Error.ServiceUnknown\n"),
            std::string::npos)
            << printed;
        EXPECT_NE(printed.find("⚡ Sleep prevention enabled through the X server: Screen "
                               "recording in progress\n"),
            std::string::npos)
            << printed;

        // Idle for twice the timeout while it records: never on.
        bool cameOn = false;
        EXPECT_TRUE(waitUntil(
            [&] {
                const Saver saver = saverOf(x);
                cameOn = cameOn || saver.on;
                return saver.idleMs >= 4000;
            },
            30s));
        EXPECT_FALSE(cameOn) << "the screen saver came on during the recording";
        EXPECT_TRUE(coordinator->recordingState().isRecording());

        if (ending.fails)
            std::filesystem::remove_all(
                coordinator->layerRecordingManager()->recordingPackage()->packageURL);
        EXPECT_EQ(errorOf(coordinator->stopRecording()) == "(nothing thrown)", !ending.fails);
        ASSERT_TRUE(
            waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; }, 20s));
        EXPECT_FALSE(SleepPreventer::shared().isSleepPrevented());
        EXPECT_TRUE(waitUntil([&] { return saverOf(x).on; }, 20s))
            << "the screen saver is back once the recording has ended";
    }
    coordinator.reset();
    ErrorReporter::setAlertPresenter(nullptr);
    platform::SettingsStore::resetShared();
}
