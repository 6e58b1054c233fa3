// Whole recordings through the coordinator on Xvfb, with the real capture engines and writers,
// PulseAudio where audio is recorded and the synthetic camera: a recording with countdown,
// pause and resume to a movie with its metadata file; a package with the camera, also when the
// camera changes while it prepares, and with a camera that fails at any point; a package asked for
// an alpha channel this machine cannot record, opaque and saying so; an audio-only recording handed
// to the desktop; an iOS device's recording ending beside a screen recording; and the ways a
// recording can end early (a cancel while it prepares or counts down, which never touches the last
// package, a stop while it starts or before anything or only sound was recorded, a capture that
// fails to start, a failing writer, a stop that fails, a failing auto-stop, each told to the user);
// and a window that grows while recorded, fitted into the movie without being stretched. The
// recorded area is x 1500..1820, y 700..940 (the growing window's x 1200..1680), away from the
// capture tests that share the server.

#include "recording/RecordingCoordinator.h"

#include "HeldDBusService.h"
#include "MovieFinishFailure.h"
#include "MovieProbe.h"
#include "PulseTestSource.h"
#include "RecordingTestSupport.h"
#include "RecordingTestWindows.h"
#include "TestCameras.h"
#include "X11TestWindows.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/core/HostClock.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/x11/CursorHiding.h"
#include "platform/x11/ScreenEventWatcher.h"
#include "platform/x11/ShareableContentProvider.h"
#include "services/ErrorReporter.h"
#include "services/RecordingConfigurationLoader.h"
#include "services/TimerManager.h"
#include "writing/AlphaChannelRecorder.h"

#include <QUrl>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace qv;
using namespace qv::test;
using Kind = RecordingState::Kind;

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// The file manager test and the two sleep tests all claim their service under this one connection
// name. Each holds its HeldDBusService as a local of the test body, so the name is given up before
// the next test asks for it.
const QString kServiceConnection = QStringLiteral("recording-test-services");

// Records the calls that reach the screen saver service. QDBusContext is what gives the slots
// message(), from which they tell who is calling, and the Q_CLASSINFO sets the D-Bus interface the
// slots answer under. The lists grow for the whole run, so a test compares their sizes with those
// it read before it started.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::vector<QString> inhibits;
    std::vector<uint> releases;
public slots:
    uint Inhibit(const QString&, const QString& reason)
    {
        // A call that isn't from this program gets cookie 0 and leaves no record. Other programs
        // on the session bus can reach the service while a test holds its name, and their calls
        // would upset the counts the tests wait on.
        if (!isFromThisProgram(message()))
            return 0;
        inhibits.push_back(reason);
        // Each inhibit gets the same cookie, so the tests tell releases apart by how many came and
        // not by their value.
        return 42;
    }
    void UnInhibit(uint cookie)
    {
        if (isFromThisProgram(message()))
            releases.push_back(cookie);
    }
};

class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<QStringList> shown;
public slots:
    // Keeps the list of URIs of one call as one entry, so a test can tell a single call with two
    // files from two calls. The second argument is ignored.
    void ShowItems(const QStringList& uris, const QString&)
    {
        if (isFromThisProgram(message()))
            shown.push_back(uris);
    }
};

// Registered objects live for the whole run: Qt's D-Bus thread may read them at any call.
FakeScreenSaver& screenSaver()
{
    // Made on the first call and never deleted, so no destructor at exit takes the object away
    // while it may still be registered. What it recorded in one test is still there in the next.
    static auto* service = new FakeScreenSaver;
    return *service;
}
FakeFileManager& fileManager()
{
    static auto* service = new FakeFileManager;
    return *service;
}

// Lists one level only, so a package counts as one entry however many files it holds. A folder
// that doesn't exist gives an empty list, just as an empty one does. The order is whatever the
// file system gives, so callers compare counts or a single entry.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
    return files;
}

// A file that is missing reads as an empty string, which lets a test poll for a file that another
// process has yet to write.
std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a new coordinator with fake panels and real captures, its own temporary folder,
// and two coloured windows to record. Every state the coordinator announces is appended to states,
// so a test can check passing states that are gone by the time it looks.
class CoordinatorIntegration : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveX11())
            GTEST_SKIP() << "no X server (DISPLAY unset)";
        // Settings and the state folder move into the test's temporary folder before the
        // coordinator is made. What one test stores, such as trimAfterRecord, can't reach the
        // next, and the startup log is read back from under dir / "state".
        platform::SettingsStore::resetShared(dir / "settings");
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ErrorReporter::setAlertPresenter(alerts);
        windows = std::make_unique<X11TestWindows>();
        // Something to record: two colours side by side in the recorded area.
        windows->create(1500, 700, 160, 240, 0x2050C0);
        windows->create(1660, 700, 160, 240, 0xE0A020);
        // The connection is made right after construction, so states holds everything from the
        // first preparation on. Tests clear it just before the step they check, which makes
        // states[0] the first state of that step.
        coordinator = std::make_unique<RecordingCoordinator>(fakes.windows());
        QObject::connect(coordinator.get(), &RecordingCoordinator::recordingStateChanged,
            [this](const RecordingState& state) { states.push_back(state); });
    }
    void TearDown() override
    {
        // Google Test calls TearDown even when SetUp skipped, and then there is no coordinator,
        // hence the null tests. A test that left at a failed assertion may still be recording, so
        // the recording is stopped here; errorOf turns an exception into text, which is dropped.
        if (coordinator && coordinator->canStop())
            errorOf(coordinator->stopRecording());
        // Completed and failed are passing states that the coordinator leaves for idle on its own.
        // Waiting until they are over keeps that last step from running into the destruction
        // below.
        if (coordinator)
            waitUntil([&] {
                return coordinator->recordingState().kind() != Kind::completed
                    && coordinator->recordingState().kind() != Kind::failed;
            });
        // Destroyed here and not with the members: states is declared after the coordinator and
        // would go first, while the connected lambda could still append to it. The alert presenter
        // is detached only afterwards, so an alert raised on the way down still reaches the fake.
        coordinator.reset();
        ErrorReporter::setAlertPresenter(nullptr);
        platform::SettingsStore::resetShared();
    }

    // The plain recording the tests start from: 320 by 240 at 30 frames a second, H.264, with no
    // system audio and no sleep inhibition. A test that needs sound, a countdown, a camera or a
    // package switches it on, and skips itself if the machine lacks the service it needs.
    RecordingConfiguration areaConfiguration()
    {
        const auto display = awaitValue(coordinator->resolvePrimaryDisplay());
        RecordingConfiguration c(
            RecordingMode::screenArea(display, platform::Rect(1500, 700, 320, 240)), out);
        c.frameRate = 30;
        c.encoder = VideoEncoder::h264;
        c.recordSystemAudio = false;
        c.preventSleep = false;
        return c;
    }
    // Runs the preparation to its end but doesn't check the outcome. Tests that depend on the
    // ready state assert it themselves.
    void prepare(const RecordingConfiguration& c)
    {
        runTask(coordinator->prepareRecording(c.mode, c));
    }
    // Looks at the state of the moment, so a state that lasts only briefly can slip past between
    // two looks. Use sawState for those.
    bool waitForState(Kind kind)
    {
        return waitUntil(
            [&] { return coordinator->recordingState().kind() == kind; }, std::chrono::seconds(20));
    }
    // Searches the announced states since states was last cleared, whether or not the coordinator
    // is still in the one asked for.
    bool sawState(Kind kind) const
    {
        return std::any_of(states.begin(), states.end(),
            [kind](const RecordingState& s) { return s.kind() == kind; });
    }
    // The count is the recording's total and not a number of further frames. To wait for new ones,
    // add to the total read before, as in written + 5.
    bool waitForFramesWritten(int64_t count)
    {
        return waitUntil([&] { return coordinator->frameStatistics().written >= count; },
            std::chrono::seconds(20));
    }
    // True if any of the duration, auto-stop, cursor sampling or countdown timers still runs. They
    // sit in the shared TimerManager, so one left behind would also outlive the coordinator that
    // started it.
    static bool anyRecordingTimer()
    {
        for (const char* id :
            { TimerManager::TimerID::recordingDuration, TimerManager::TimerID::recordingAutoStop,
                TimerManager::TimerID::cursorSampling, TimerManager::TimerID::recordingCountdown })
            if (TimerManager::shared().isActive(id))
                return true;
        return false;
    }

    TempDir dir;
    std::filesystem::path out = dir / "Recordings";
    // The fake panel, status bar, shortcuts and trimmer. The coordinator is built from
    // fakes.windows(), so this member is declared before it and is destroyed after it.
    FakeWindows fakes;
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
    std::unique_ptr<X11TestWindows> windows;
    std::unique_ptr<RecordingCoordinator> coordinator;
    std::vector<RecordingState> states;
};

} // namespace

TEST_F(CoordinatorIntegration, RecordsThroughCountdownPauseAndResumeToAMovieWithItsMetadata)
{
    // With this setting the finished movie is handed to the trimmer, whose fake lists what it was
    // asked to open.
    platform::SettingsStore::shared().setValue(QStringLiteral("trimAfterRecord"), true);
    auto c = areaConfiguration();
    c.countdown = 1;
    std::vector<int> countdown;
    QObject::connect(coordinator.get(), &RecordingCoordinator::countdownValueChanged,
        [&](int seconds) { countdown.push_back(seconds); });
    // Sees workspace changes throughout, so the test knows when one has happened.
    int seen = 0;
    auto barrier = platform::ScreenEventWatcher::observe(
        platform::ScreenEvent::workspaceChanged, [&] { ++seen; });
    // The trace has to begin before the preparation, since the log checked at the end must hold
    // phases from the button click on.
    coordinator->beginStartupTrace("area");
    prepare(c);
    ASSERT_EQ(coordinator->recordingState(), RecordingState::ready());
    ASSERT_TRUE(coordinator->mediaWriter() && coordinator->screenEngine()
        && coordinator->metadataRecorder());
    EXPECT_FALSE(coordinator->zoomRenderer()) << "click-to-zoom is off";

    // The capture of standard output starts before the recording, so log lines from its very start
    // are included. Google Test allows one capture at a time, so it is closed further down before
    // the second one opens.
    testing::internal::CaptureStdout();
    runTask(coordinator->startRecording());
    ASSERT_TRUE(coordinator->recordingState().isRecording());
    // A countdown of one second is announced as 1, then 0 twice. The panel has to be given exactly
    // the sequence the signal carries.
    EXPECT_EQ(countdown, (std::vector<int> { 1, 0, 0 }));
    EXPECT_EQ(fakes.panel->countdown, (std::vector<int> { 1, 0, 0 }));
    EXPECT_TRUE(fakes.statusBar->visible && fakes.panel->visible);
    EXPECT_EQ(fakes.shortcuts->monitoringStarts, 1);
    EXPECT_TRUE(coordinator->cursorOverlayController().isMonitoring());
    ASSERT_TRUE(waitForFramesWritten(5));
    ASSERT_TRUE(waitUntil([&] { return !coordinator->startupProfiler(); }))
        << "the first frame ends the trace";
    // Some time must have passed before the pause, or the comparisons with pausedAt below would
    // hold for a duration stuck at zero.
    ASSERT_TRUE(waitUntil([&] { return coordinator->recordingDuration() > 0.2; }));

    // A workspace change while recording is logged.
    const uint32_t desktop = windows->atom("_NET_CURRENT_DESKTOP");
    // Writes 0 into the root window's current desktop property each time. The X server notifies
    // watchers of a property change even when the new value equals the old one, so this works on a
    // server without a window manager or a second desktop.
    auto changeDesktop = [&] {
        const uint32_t zero = 0;
        xcb_change_property(windows->connection(), XCB_PROP_MODE_REPLACE, windows->root(), desktop,
            XCB_ATOM_CARDINAL, 32, 1, &zero);
        windows->sync();
    };
    changeDesktop();
    ASSERT_TRUE(waitUntil([&] { return seen >= 1; }));

    coordinator->pauseRecording();
    EXPECT_TRUE(coordinator->isPaused());
    EXPECT_EQ(fakes.panel->pauseStates, std::vector<bool> { true });
    const double pausedAt = coordinator->recordingDuration();
    const auto written = coordinator->frameStatistics().written;
    // The capture goes on delivering during the pause; only the writing stops. Waiting for ten
    // more captured frames shows that frames really arrived and were held back. At 30 frames a
    // second ten frames take about 0.33 s, which is why the offset must exceed 0.25 after the
    // resume.
    const auto captured = coordinator->frameStatistics().captured;
    ASSERT_TRUE(
        waitUntil([&] { return coordinator->frameStatistics().captured >= captured + 10; }));
    // At most the one frame that was already past the pause test when the pause came.
    EXPECT_LE(coordinator->frameStatistics().written, written + 1)
        << "nothing is written while paused";
    EXPECT_EQ(coordinator->recordingDuration(), pausedAt);
    coordinator->resumeRecording();
    EXPECT_GT(coordinator->timeOffset(), 0.25) << "ten frames at 30 fps lie in the pause";
    // The writer's offset is compared after rounding the coordinator's seconds to 1/600 s in the
    // same way, so the two can be tested for equality: 0.35 s becomes 210/600 on both sides.
    EXPECT_EQ(coordinator->mediaWriter()->currentTimeOffset().seconds(),
        platform::MediaTime::fromSeconds(coordinator->timeOffset(), 600).seconds());
    ASSERT_TRUE(waitForFramesWritten(written + 5));
    EXPECT_GE(coordinator->recordingDuration(), pausedAt);

    // Cleared so that index 0 is finalizing and index 1 the outcome. The size is asserted before
    // the indexing because a missing state would otherwise read past the end.
    states.clear();
    runTask(coordinator->stopRecording());
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], RecordingState::finalizing());
    ASSERT_EQ(states[1].kind(), Kind::completed);
    const auto movie = states[1].as<RecordingState::Completed>()->fileURL;
    EXPECT_EQ(movie.parent_path(), out);
    EXPECT_EQ(movie.extension(), ".mov");
    // The stop returns with the movie completed, and the return to idle follows by itself. The
    // hidden panels, the dropped configuration and the zero duration are checked only after that.
    ASSERT_TRUE(waitForState(Kind::idle));
    EXPECT_FALSE(fakes.statusBar->visible || fakes.panel->visible);
    EXPECT_FALSE(coordinator->configuration());
    EXPECT_EQ(coordinator->recordingDuration(), 0);
    EXPECT_FALSE(anyRecordingTimer());
    ASSERT_TRUE(waitUntil([&] { return !fakes.trimmer->opened.empty(); }));
    EXPECT_EQ(fakes.trimmer->opened, std::vector<std::filesystem::path> { movie });

    // Counts the log lines of a workspace change by searching again from one character past each
    // hit, so several lines in one captured text are all counted.
    auto logged = [](const std::string& printed) {
        size_t n = 0;
        for (size_t p = printed.find("🛰️ System event: activeSpaceDidChange at ");
             p != std::string::npos;
             p = printed.find("🛰️ System event: activeSpaceDidChange at ", p + 1))
            ++n;
        return n;
    };
    std::string printed = testing::internal::GetCapturedStdout();
    const size_t whileRecording = logged(printed);
    EXPECT_GE(whileRecording, 1u) << printed;
    testing::internal::CaptureStdout();
    // The test's own observer is still active after the stop. Once it has seen this change the
    // event has certainly been delivered, so an empty log means that the coordinator no longer
    // listens and not that the event is late.
    const int seenBefore = seen;
    changeDesktop(); // after the stop: no longer logged
    ASSERT_TRUE(waitUntil([&] { return seen > seenBefore; }));
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(logged(printed), 0u) << printed;

    const std::string probe = probeJson(movie, true);
    EXPECT_NE(probe.find("\"codec_name\": \"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("\"width\": 320"), std::string::npos) << probe;
    EXPECT_TRUE(std::filesystem::exists(out / (movie.stem().string() + ".metadata.json")));
    // The two leading spaces belong to the search text, so a phase is found only where its name
    // begins and not inside a longer dotted name.
    const std::string log = readAll(dir / "state" / "quorvantelis" / "startup-timing.log");
    for (const char* phase : { "  recordButtonClicked", "  prepareRecording.ready",
             "  countdown.end", "  screenCapture.start.end", "  mediaWriterSessionStarted",
             "  firstVideoFrameAppended" })
        EXPECT_NE(log.find(phase), std::string::npos) << phase << "\n" << log;
}

TEST_F(CoordinatorIntegration, RecordsThePackageWithTheCameraItPreparedAndKeepsTheCamerasName)
{
    platform::CameraDirectory::setSyntheticCameraEnabled(true);
    platform::SettingsStore::shared().setValue(QStringLiteral("trimAfterRecord"), true);
    coordinator->prewarmCamera(std::nullopt); // the default camera, under "default"
    const auto prewarmed = coordinator->cameraEngine();
    ASSERT_TRUE(prewarmed);
    // The camera prewarmed above was asked for without a name and is held under "default". This
    // recording asks by name, the two don't match, and so the preparation must make another
    // engine.
    auto c = areaConfiguration();
    c.recordCamera = true;
    c.cameraDevice = std::string("Synthetic Camera");
    prepare(c);
    ASSERT_EQ(coordinator->recordingState(), RecordingState::ready());
    ASSERT_TRUE(coordinator->cameraEngine() && coordinator->layerRecordingManager());
    EXPECT_NE(coordinator->cameraEngine(), prewarmed) << "prewarmed for another name";
    EXPECT_EQ(coordinator->prewarmedCameraDeviceName(), "Synthetic Camera")
        << "the name of the camera held";
    // Once ready, and while recording, the camera is the recording's: a stop of the prewarmed
    // camera leaves it alone.
    const auto held = coordinator->cameraEngine();
    coordinator->stopPrewarmedCamera();
    EXPECT_EQ(coordinator->cameraEngine(), held);

    runTask(coordinator->startRecording());
    coordinator->stopPrewarmedCamera();
    EXPECT_EQ(coordinator->cameraEngine(), held);
    ASSERT_TRUE(waitForFramesWritten(10));
    const auto cameraWriter = coordinator->layerRecordingManager()->getCameraWriter();
    ASSERT_TRUE(cameraWriter);
    // A camera timestamp shows that at least one picture went into the camera's own file. Stopping
    // earlier could leave no .camera.mov to check.
    ASSERT_TRUE(waitUntil([&] { return cameraWriter->lastPresentationTime().has_value(); }))
        << "the camera writes its own file";
    runTask(coordinator->stopRecording());
    const auto package = coordinator->layerRecordingManager()->recordingPackage();
    ASSERT_TRUE(package);
    EXPECT_EQ(coordinator->recordingState(), RecordingState::completed(package->packageURL));
    for (const char* name : { ".screen.mov", ".camera.mov", ".metadata.json", ".package.json" })
        EXPECT_TRUE(std::filesystem::exists(package->packageURL / name)) << name;
    ASSERT_TRUE(waitUntil([&] { return !fakes.trimmer->opened.empty(); }));
    // The trimmer gets the screen movie inside the package, while the completed state carries the
    // package folder.
    EXPECT_EQ(fakes.trimmer->opened.front(), package->screenVideoURL);
    ASSERT_TRUE(waitForState(Kind::idle));

    // Prewarming the camera that recorded keeps it rather than opening another.
    const auto recorded = coordinator->cameraEngine();
    coordinator->prewarmCamera(std::string("Synthetic Camera"));
    EXPECT_EQ(coordinator->cameraEngine(), recorded);
    // The camera kept after the recording is let go before the synthetic device is taken away from
    // the directory.
    coordinator->stopPrewarmedCamera();
    platform::CameraDirectory::setSyntheticCameraEnabled(false);
}

// "enableAlphaChannel" stored on where no HEVC encoder with alpha exists (Debian 12's FFmpeg,
// which has ProRes 4444): the package holds an opaque movie, and its manifest says so.
TEST_F(CoordinatorIntegration, APackageAskedForAnAlphaChannelItCannotHaveSaysItHasNone)
{
    if (AlphaChannelRecorder::isAlphaChannelSupported())
        GTEST_SKIP() << "this machine has an HEVC encoder with alpha";
    // Both settings are needed: separate layers make the recording a package, and the alpha
    // setting is the request that can't be met. They take effect only through
    // loadStudioConfiguration below, since areaConfiguration doesn't read them.
    for (const char* key : { "enableAlphaChannel", "enableSeparateLayers" })
        platform::SettingsStore::shared().setValue(QLatin1String(key), true);
    // Another program's colour over the whole recorded area (a display recording leaves out
    // ours; the area's rectangle counts from the display's bottom).
    windows->create(
        1500, 1080 - 700 - 240, 320, 240, 0x2050C0, X11TestWindows::Options { .pid = 0 });
    // The window just made is at y 1080 - 700 - 240 = 140 from the top. Counted from the bottom of
    // a display 1080 high that is 700 to 940, the area being recorded.
    auto c = areaConfiguration();
    RecordingConfigurationLoader().loadStudioConfiguration(c);
    ASSERT_TRUE(c.studioConfig && c.studioConfig->enableAlphaChannel);
    prepare(c);
    runTask(coordinator->startRecording());
    ASSERT_TRUE(waitForFramesWritten(5));
    runTask(coordinator->stopRecording());
    const auto package = coordinator->layerRecordingManager()->recordingPackage();
    ASSERT_TRUE(package);
    ASSERT_EQ(coordinator->recordingState(), RecordingState::completed(package->packageURL));
    const std::string manifest = readAll(package->packageURL / ".package.json");
    EXPECT_NE(manifest.find("\"hasAlphaChannel\": false"), std::string::npos) << manifest;
    // The manifest is checked as text above and again through the program's own reader, so a value
    // that is written correctly but read back wrongly would show too.
    EXPECT_FALSE(RecordingPackage::readFile(package->packageURL / ".package.json")
                     .configuration.hasAlphaChannel);

    // The movie: H.264 without an alpha plane; decoded, every picture is opaque, and the last
    // shows the screen as it was.
    const std::string probe = probeJson(package->screenVideoURL);
    EXPECT_NE(probe.find("\"codec_name\": \"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("\"pix_fmt\": \"yuv420p\""), std::string::npos) << probe;
    // ffmpeg turns each picture into rgba and cuts out the single pixel at x 80, y 120. The output
    // is therefore exactly four bytes a picture, and five pictures give 20 bytes.
    const auto pixels
        = runProgram({ "ffmpeg", "-v", "error", "-i", package->screenVideoURL.string(), "-vf",
            "format=rgba,crop=1:1:80:120", "-f", "rawvideo", "-" });
    ASSERT_EQ(pixels.exitCode, 0);
    ASSERT_GE(pixels.output.size(), 4u * 5);
    ASSERT_EQ(pixels.output.size() % 4, 0u);
    // Plain char may be signed, in which case the byte 255 would read as -1. Going through
    // unsigned char makes the comparisons mean what they say.
    const auto channel
        = [&](std::size_t i) { return static_cast<unsigned char>(pixels.output[i]); };
    for (std::size_t frame = 0; frame < pixels.output.size() / 4; ++frame)
        EXPECT_EQ(channel(frame * 4 + 3), 255) << "picture " << frame << " is not opaque";
    // The colour is checked in the last picture only. The tolerance of 12 leaves room for lossy
    // H.264 and the conversion to yuv420p and back.
    const std::size_t last = pixels.output.size() - 4;
    EXPECT_NEAR(channel(last), 0x20, 12);
    EXPECT_NEAR(channel(last + 1), 0x50, 12);
    EXPECT_NEAR(channel(last + 2), 0xC0, 12);
    ASSERT_TRUE(waitForState(Kind::idle));
}

TEST_F(
    CoordinatorIntegration, ACameraChangeWhileThePreparationTakesThePrewarmedCameraKeepsItRecording)
{
    platform::CameraDirectory::setSyntheticCameraEnabled(true);
    // Both rounds run on the same coordinator, so the second also shows that a new recording can
    // take a camera after the first is over.
    for (bool stop : { true, false }) {
        SCOPED_TRACE(stop ? "camera stopped" : "another camera prewarmed");
        coordinator->prewarmCamera(std::string("Synthetic Camera"));
        const auto prewarmed = coordinator->cameraEngine();
        ASSERT_TRUE(prewarmed);
        auto c = areaConfiguration();
        c.recordCamera = true;
        c.cameraDevice = std::string("Synthetic Camera");
        coordinator->beginStartupTrace("area");
        // The task is held and not awaited: the preparation has run as far as its first
        // suspension. The trace event checked below proves that this lies past the point where it
        // took the camera, and only then does the test change the camera.
        auto preparing = coordinator->prepareRecording(c.mode, c);
        const auto& events = coordinator->startupProfiler()->events();
        ASSERT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& e) {
            return e.name == "prepareEngines.begin";
        })) << "the preparation has taken the prewarmed camera";
        if (stop)
            coordinator->stopPrewarmedCamera();
        else
            coordinator->prewarmCamera(std::string("default"));
        // Only now does the preparation continue to its end, with the camera change already made
        // behind its back.
        runTask(std::move(preparing));
        ASSERT_EQ(coordinator->recordingState(), RecordingState::ready());
        EXPECT_EQ(coordinator->cameraEngine(), prewarmed) << "the recording has the camera it took";

        runTask(coordinator->startRecording());
        const auto cameraWriter = coordinator->layerRecordingManager()->getCameraWriter();
        ASSERT_TRUE(cameraWriter);
        ASSERT_TRUE(waitUntil([&] { return cameraWriter->lastPresentationTime().has_value(); }))
            << "the camera writes its file";
        // A stop before the screen's first picture keeps nothing (no sound is recorded here).
        ASSERT_TRUE(waitForFramesWritten(1)) << "the screen writes its movie";
        runTask(coordinator->stopRecording());
        const auto package = coordinator->layerRecordingManager()->recordingPackage();
        ASSERT_TRUE(package && package->cameraVideoURL);
        EXPECT_TRUE(std::filesystem::exists(*package->cameraVideoURL));
        ASSERT_TRUE(waitForState(Kind::idle));
    }
    coordinator->stopPrewarmedCamera();
    platform::CameraDirectory::setSyntheticCameraEnabled(false);
}
namespace {

// A stream's length in seconds as ffprobe reads it, 0 without the stream.
double streamSeconds(const std::filesystem::path& movie, const std::string& type)
{
    // Zero is also returned when the stream names no duration. The length comparisons then fail
    // with a readable number and don't stop the test with an exception.
    const auto stream = streamOf(probeMovie(movie), type);
    return stream.is_null() || !stream.contains("duration") ? 0 : numberOf(stream["duration"]);
}

// The pictures of a movie's video, every one decoded.
int decodedPictures(const std::filesystem::path& movie)
{
    // The second argument asks for the frames to be read and counted. The count comes from
    // decoding, so pictures that are listed in the movie but unreadable don't add to it.
    const auto stream = streamOf(probeMovie(movie, true), "video");
    return stream.is_null() ? 0 : int(numberOf(stream["nb_read_frames"]));
}

} // namespace

// A camera that fails at any point of a package recording: its open refused at Record, its stream
// dying midway, or the prewarmed stream dying before Record, the device then failing again or
// working again. The screen and its sound are kept whole; a camera movie is kept and listed only
// when it holds pictures; the user is told after the stop how far the camera recorded and why, and
// nothing when it recorded throughout.
TEST_F(CoordinatorIntegration, ACameraThatFailsIsToldAndTheRestOfTheRecordingIsKept)
{
    if (!havePulseAudio())
        GTEST_SKIP() << "no PulseAudio";
    PulseTestSource microphone("camerafails", 520);
    ASSERT_TRUE(microphone.isLoaded());
    auto cameras = std::make_shared<TestCameras>();
    platform::CameraDirectory::setHardwareBackend(cameras);
    const std::string notRecorded = "The camera did not record, so this recording has no camera "
                                    "video. The rest of the recording was saved.\n\n";
    // One way for the camera to fail, with what is expected of it. An empty told means that no
    // alert may appear at all; cameraKept stands both for the file on disk and for its entry in
    // the manifest.
    struct Case {
        const char* name;
        bool prewarmedStreamDies;
        bool openFailsAtRecord;
        int framesBeforeFailure; // of the recording's stream; below 0, it never fails
        std::optional<std::string> told; // the alert's message, up to the seconds it names
        bool cameraKept;
    };
    // In the second row the stream dies after 20 pictures, so a movie exists and must be kept. In
    // the first and third the device refuses to open, so no picture ever arrives, and a frame
    // limit would have no effect.
    const Case cases[] = {
        { "its start fails at Record", false, true, -1, notRecorded + TestCameras::kOpenError,
            false },
        { "its stream dies midway", false, false, 20, "The camera stopped ", true },
        { "the prewarmed stream died, and the device fails at Record", true, true, -1,
            notRecorded + TestCameras::kOpenError, false },
        { "the prewarmed stream died, and the device works again", true, false, -1, std::nullopt,
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cameras, the coordinator and the alerts are shared by all the cases. The device has
        // to work again here, or the prewarming in the third and fourth cases would fail at its
        // own start.
        cameras->openFails = false;
        cameras->framesBeforeFailure = -1;
        alerts->alerts.clear();
        std::shared_ptr<CameraCaptureEngine> prewarmed;
        if (c.prewarmedStreamDies) {
            coordinator->prewarmCamera(std::string(TestCameras::kName));
            prewarmed = coordinator->cameraEngine();
            ASSERT_TRUE(prewarmed);
            ASSERT_TRUE(waitUntil([&] { return prewarmed->isCapturing(); }));
            // The failure count runs on from case to case, so it is compared with the value before
            // the break. The wait also covers the engine: the device reporting a failure isn't
            // enough until the engine has noticed that it no longer captures.
            const int failures = cameras->failures;
            cameras->breakRunningStreams();
            ASSERT_TRUE(waitUntil(
                [&] { return cameras->failures > failures && !prewarmed->isCapturing(); }));
        }
        // Set only now, after the prewarming, which needs a device that opens.
        cameras->openFails = c.openFailsAtRecord;
        cameras->framesBeforeFailure = c.framesBeforeFailure;
        auto config = areaConfiguration();
        config.recordCamera = true;
        config.cameraDevice = std::string(TestCameras::kName);
        config.recordMicrophone = true;
        config.microphoneDevice = microphone.name();
        prepare(config);
        const auto camera = coordinator->cameraEngine();
        ASSERT_TRUE(camera && coordinator->layerRecordingManager());
        // The recording takes over the prewarmed engine even though its stream is dead. The engine
        // therefore has to open the device again at Record, and this is where the last two cases
        // differ.
        EXPECT_TRUE(!prewarmed || camera == prewarmed)
            << "the recording takes the prewarmed camera";
        const int failuresBefore = cameras->failures, deliveredBefore = cameras->delivered;
        runTask(coordinator->startRecording());
        // The camera's part has played out: refused, died, or recording.
        ASSERT_TRUE(waitUntil([&] {
            if (c.openFailsAtRecord)
                return camera->cameraFileFailure().has_value();
            if (c.framesBeforeFailure >= 0)
                return cameras->failures > failuresBefore;
            return cameras->delivered > deliveredBefore + 20;
        }));
        // Recorded well past the camera's end, however slowly a busy machine delivered its
        // pictures before it.
        const double cameraPlayedOut = coordinator->recordingDuration();
        ASSERT_TRUE(waitForFramesWritten(30));
        ASSERT_TRUE(waitUntil([&] {
            // Records to at least 2 s, and at least 1.5 s past the camera's end. A camera that
            // ended by 0.9 s means waiting until 2.4 s; one that ended by 0.3 s means 2.0 s. With
            // 0.3 s of tolerance for the screen movie, this still leaves more than the 0.8 s gap
            // demanded below.
            return coordinator->recordingDuration() > std::max(2.0, cameraPlayedOut + 1.5);
        }));

        // Read before the stop, so the screen movie and its sound must be at least this long, less
        // a small tolerance.
        const double recorded = coordinator->recordingDuration();
        states.clear();
        runTask(coordinator->stopRecording());
        ASSERT_GE(states.size(), 2u);
        ASSERT_EQ(states[1].kind(), Kind::completed);
        const auto folder = states[1].as<RecordingState::Completed>()->fileURL;
        const auto screen = folder / ".screen.mov", cameraMovie = folder / ".camera.mov";

        // Told once, after the stop, or not at all.
        if (c.told) {
            ASSERT_EQ(alerts->alerts.size(), 1u);
            const auto& alert = alerts->alerts.front();
            EXPECT_EQ(alert.title, c.cameraKept ? "Camera Stopped" : "Camera Not Recorded");
            // A search from the end limited to position 0 finds the text only at the very start,
            // so this is a test for the prefix. The seconds and the reason that follow it vary and
            // are checked separately.
            EXPECT_EQ(alert.message.rfind(*c.told, 0), 0u) << alert.message;
        } else {
            EXPECT_TRUE(alerts->alerts.empty())
                << alerts->alerts.front().title << ": " << alerts->alerts.front().message;
        }

        // The screen and its sound, whole: up to the stop.
        const double screenSeconds = streamSeconds(screen, "video");
        EXPECT_GT(screenSeconds, recorded - 0.3);
        EXPECT_GE(decodedPictures(screen), 30);
        // The sound is decoded to one channel of 32-bit floats at 48000 a second. Bytes divided by
        // 4 and then by 48000 give its length: 384000 bytes are 96000 samples, or 2 s.
        const auto sound = runProgram({ "ffmpeg", "-v", "error", "-i", screen.string(), "-map",
            "0:a:0", "-ac", "1", "-ar", "48000", "-f", "f32le", "-" });
        ASSERT_EQ(sound.exitCode, 0) << sound.output;
        EXPECT_GT(double(sound.output.size() / sizeof(float)) / 48000, recorded - 0.3);

        // A camera movie only with pictures, and listed exactly then.
        EXPECT_EQ(std::filesystem::exists(cameraMovie), c.cameraKept);
        // Read from the package on disk, so this checks what a later opening of the package would
        // be told.
        const auto listed = LayerRecordingManager::loadPackage(folder).cameraVideoURL;
        EXPECT_EQ(listed.has_value(), c.cameraKept);
        if (c.cameraKept) {
            EXPECT_EQ(*listed, cameraMovie);
            EXPECT_GT(decodedPictures(cameraMovie), 0);
            const double cameraSeconds = streamSeconds(cameraMovie, "video");
            if (c.told) {
                // It ends where it died, the seconds the alert names.
                EXPECT_LT(cameraSeconds, screenSeconds - 0.8);
                const auto& message = alerts->alerts.front().message;
                // The number starts right after the prefix, and std::stod stops at the first
                // character that can't belong to it, here the blank before "s into the recording".
                const double named = std::stod(message.substr(c.told->size()));
                EXPECT_NEAR(named, cameraSeconds, 0.1) << message;
                EXPECT_NE(
                    message.find(std::string(" s into the recording, so its video ends "
                                             "there. The rest of the recording was saved.\n\n")
                        + TestCameras::kStreamError),
                    std::string::npos)
                    << message;
            } else {
                EXPECT_GT(cameraSeconds, screenSeconds - 0.5) << "recorded throughout";
            }
        }
        ASSERT_TRUE(waitForState(Kind::idle));
        // The engine is let go between cases, so that a case without prewarming makes its own
        // instead of inheriting the last one.
        coordinator->stopPrewarmedCamera();
    }
    platform::CameraDirectory::setHardwareBackend(nullptr);
}

TEST_F(CoordinatorIntegration, AnIOSDeviceRecordingsEndLeavesTheRunningRecordingAlone)
{
    prepare(areaConfiguration());
    runTask(coordinator->startRecording());
    ASSERT_TRUE(waitForFramesWritten(3));
    // The coordinator hands out its device delegate as a weak pointer. The lock both shows that
    // the delegate is alive and keeps it so for the two calls below.
    auto device = coordinator->iOSDeviceDelegate().lock();
    ASSERT_TRUE(device);
    states.clear();
    // The device's end is reported twice, once as a success and once as a failure, while the
    // screen is being recorded. Neither may add a state; the failure may only raise an alert.
    device->deviceRecordingDidFinish(dir / "iOS-Recording-2025-01-01T10-00-00Z.mov");
    device->deviceRecordingDidFail(std::runtime_error("The device was unplugged"));
    ASSERT_TRUE(waitUntil([&] { return !alerts->alerts.empty(); }));
    EXPECT_EQ(
        alerts->alerts.back().message, "iOS device recording failed\n\nThe device was unplugged");
    EXPECT_TRUE(states.empty()) << "the device's recording changed the screen recording's state";
    EXPECT_TRUE(coordinator->recordingState().isRecording());

    runTask(coordinator->stopRecording());
    EXPECT_EQ(coordinator->recordingState().kind(), Kind::completed);
}

TEST_F(CoordinatorIntegration, HandsAnAudioOnlyRecordingToTheDefaultApplicationAndTheFileManager)
{
    if (!havePulseAudio() || !haveSessionBus())
        GTEST_SKIP() << "needs PulseAudio and a session bus";
    // A small script named xdg-open is put first on the PATH, so the program's call reaches it and
    // no application opens. It appends its argument on a line of its own, which means a second
    // call would leave a second line.
    const auto bin = dir / "bin";
    std::filesystem::create_directory(bin);
    const auto opened = dir / "opened.txt";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    HeldDBusService service(
        kServiceConnection, kFileManagerService, kFileManagerPath, &fileManager());
    ASSERT_TRUE(service.isRegistered() && service.claim());
    const size_t shownBefore = fileManager().shown.size();

    RecordingConfiguration c(RecordingMode::systemAudio(), out);
    c.recordSystemAudio = true;
    c.preventSleep = false;
    coordinator->beginStartupTrace("display");
    prepare(c);
    runTask(coordinator->startRecording());
    // No video frame will come to end the trace, so the start itself must end it. Otherwise the
    // profiler would stay for the rest of the recording.
    EXPECT_FALSE(coordinator->startupProfiler()) << "an audio-only start ends its trace";
    ASSERT_TRUE(waitUntil([&] { return coordinator->recordingDuration() > 1.0; }));
    runTask(coordinator->stopRecording());
    ASSERT_EQ(coordinator->recordingState().kind(), Kind::completed);
    const auto file = coordinator->recordingState().as<RecordingState::Completed>()->fileURL;
    EXPECT_EQ(file.extension(), ".m4a");
    // The two handovers are independent, one a D-Bus call and one a process of its own, and either
    // may arrive first. The PATH is put back only after both, so the script is still found when it
    // is needed.
    ASSERT_TRUE(waitUntil(
        [&] { return fileManager().shown.size() > shownBefore && readAll(opened).size() > 0; }));
    ::setenv("PATH", path.c_str(), 1);
    // The file manager and xdg-open must both be given the same percent-encoded file URL. The
    // exact comparison with one line also shows that the file was opened once.
    const QString url
        = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    EXPECT_EQ(fileManager().shown.back(), QStringList { url });
    EXPECT_EQ(readAll(opened), url.toStdString() + "\n");
    EXPECT_TRUE(fakes.trimmer->opened.empty());
}

TEST_F(CoordinatorIntegration, ACancelWhilePreparingOrReadyLeavesNoFileAndNeverTurnsReady)
{
    auto c = areaConfiguration();
    states.clear();
    // The task comes back suspended in the preparing state. The cancel turns the coordinator idle
    // at once, and the task is then run to its end to see that it neither throws nor brings the
    // recording back.
    auto preparing = coordinator->prepareRecording(c.mode, c);
    ASSERT_EQ(coordinator->recordingState(), RecordingState::preparing());
    coordinator->cancelPreparation();
    EXPECT_EQ(coordinator->recordingState(), RecordingState::idle());
    EXPECT_EQ(errorOf(std::move(preparing)), "(nothing thrown)");
    EXPECT_EQ(coordinator->recordingState(), RecordingState::idle());
    EXPECT_FALSE(sawState(Kind::ready)) << "never ready after the cancel, not even for a moment";
    EXPECT_FALSE(coordinator->mediaWriter());
    EXPECT_TRUE(filesIn(out).empty());

    prepare(c);
    // The preparation already creates the movie file, so a cancel in the ready state has something
    // to delete, unlike the first cancel.
    ASSERT_EQ(filesIn(out).size(), 1u) << "the movie the preparation started";
    coordinator->cancelPreparation();
    EXPECT_EQ(coordinator->recordingState(), RecordingState::idle());
    EXPECT_TRUE(filesIn(out).empty()) << "nothing was recorded into it";
}

TEST_F(CoordinatorIntegration, ACancelOfTheNextRecordingNeverTouchesTheFinishedPackage)
{
    auto c = areaConfiguration();
    c.studioConfig = StudioRecordingConfiguration();
    c.studioConfig->enableSeparateLayers = true;
    prepare(c);
    runTask(coordinator->startRecording());
    ASSERT_TRUE(waitForFramesWritten(5));
    runTask(coordinator->stopRecording());
    ASSERT_TRUE(coordinator->layerRecordingManager());
    // The path is copied now, because later preparations may give the coordinator another manager
    // and another package.
    const auto finished = coordinator->layerRecordingManager()->recordingPackage()->packageURL;
    ASSERT_TRUE(waitForState(Kind::idle));

    // Cancelled while it prepares (the panel's stop, or quitting), then once it is ready.
    auto preparing = coordinator->prepareRecording(c.mode, c);
    ASSERT_EQ(coordinator->recordingState(), RecordingState::preparing());
    // The two cancels come at different moments: here nothing has been made ready yet, while below
    // the new package already lies beside the finished one. In both cases only the new recording
    // may go.
    coordinator->cancelPreparation();
    EXPECT_EQ(errorOf(std::move(preparing)), "(nothing thrown)");
    prepare(c);
    ASSERT_EQ(filesIn(out).size(), 2u) << "the finished package and the one prepared";
    coordinator->cancelPreparation();

    ASSERT_EQ(filesIn(out), std::vector<std::filesystem::path> { finished });
    for (const char* name : { ".screen.mov", ".metadata.json", ".package.json" })
        EXPECT_TRUE(std::filesystem::exists(finished / name)) << name;
}

TEST_F(CoordinatorIntegration, ACancelDuringTheCountdownStartsNothing)
{
    auto c = areaConfiguration();
    c.countdown = 3;
    // Switched on so that the missing "Sleep prevention enabled" line further down says something:
    // it would have been printed if the start had gone on past the countdown.
    c.preventSleep = true;
    prepare(c);
    testing::internal::CaptureStdout();
    // The start runs until the countdown waits with 3 on display, then hands back its task. The
    // cancel therefore comes before any capture or panel exists.
    auto starting = coordinator->startRecording();
    ASSERT_EQ(coordinator->countdownValue(), 3);
    coordinator->cancelPreparation();
    EXPECT_EQ(errorOf(std::move(starting)), "(nothing thrown)");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(coordinator->recordingState(), RecordingState::idle());
    EXPECT_EQ(fakes.statusBar->shows + fakes.panel->shows, 0);
    EXPECT_EQ(coordinator->frameStatistics().captured, 0);
    EXPECT_FALSE(anyRecordingTimer());
    EXPECT_EQ(printed.find("Sleep prevention enabled"), std::string::npos) << printed;
    EXPECT_TRUE(filesIn(out).empty());
}

TEST_F(CoordinatorIntegration, AStopWhileTheStartIsUnderWayEndsItThere)
{
    auto c = areaConfiguration();
    c.preventSleep = true;
    prepare(c);
    testing::internal::CaptureStdout();
    auto starting = coordinator->startRecording(); // runs until it lets the panel draw
    ASSERT_TRUE(coordinator->recordingState().isRecording());
    // The stop runs to its end first and the suspended start is resumed only afterwards. The start
    // must notice that its recording is over and leave quietly; if it carried on, a capture and
    // timers would run with no one to stop them.
    const std::string stopped = errorOf(coordinator->stopRecording());
    EXPECT_EQ(errorOf(std::move(starting)), "(nothing thrown)");
    const std::string printed = testing::internal::GetCapturedStdout();
    // Stopped before a single frame: nothing to finish, nothing kept and said so, and the start
    // added nothing after it.
    EXPECT_EQ(stopped,
        "Failed to write recording file: Nothing was captured: no picture and no sound. No file "
        "was kept.");
    EXPECT_TRUE(filesIn(out).empty());
    EXPECT_FALSE(coordinator->screenEngine()->isCapturing());
    EXPECT_EQ(coordinator->frameStatistics().captured, 0);
    EXPECT_FALSE(anyRecordingTimer());
    EXPECT_EQ(printed.find("🎥 Starting screen capture..."), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Sleep prevention enabled"), std::string::npos) << printed;
    EXPECT_TRUE(waitForState(Kind::idle));
    EXPECT_FALSE(fakes.statusBar->visible || fakes.panel->visible);
}

TEST_F(CoordinatorIntegration, ACaptureThatFailsToStartLeavesNothingRunningOrOnDiskAndReturnsToIdle)
{
    if (!havePulseAudio())
        GTEST_SKIP() << "no PulseAudio";
    // The audio-only round differs in what has to be undone: a package with separate tracks in
    // place of a single movie, and no screen capture. It runs on the coordinator the first failure
    // has left behind.
    for (bool audioOnly : { false, true }) {
        SCOPED_TRACE(audioOnly ? "audio only" : "an area");
        // A microphone that goes away between the preparation and the start.
        const auto module = runProgram(
            { "pactl", "load-module", "module-sine-source", "source_name=qvcoordmic" });
        // On success pactl prints the index of the new module. The first line of that output is
        // what unloads it again below.
        ASSERT_EQ(module.exitCode, 0);
        auto c = audioOnly ? RecordingConfiguration(RecordingMode::systemAudio(), out)
                           : areaConfiguration();
        // Audio only: a package with both tracks, made by the preparation.
        c.recordSystemAudio = audioOnly;
        c.separateAudioTracks = audioOnly;
        c.recordMicrophone = true;
        c.microphoneDevice = std::string("qvcoordmic");
        c.preventSleep = false;
        prepare(c);
        ASSERT_TRUE(coordinator->audioEngine());
        ASSERT_EQ(filesIn(out).size(), 1u) << "the file the preparation made";
        // The microphone goes after the audio engine was prepared, so the failure comes from the
        // start and not from the preparation. The engine and the file already exist and must both
        // be cleared away.
        runProgram({ "pactl", "unload-module", module.output.substr(0, module.output.find('\n')) });

        coordinator->beginStartupTrace(audioOnly ? "display" : "area");
        EXPECT_EQ(errorOf(coordinator->startRecording()),
            std::string(RecordingError::captureDeviceUnavailable().what()));
        EXPECT_EQ(coordinator->recordingState(), RecordingState::idle());
        EXPECT_TRUE(filesIn(out).empty()) << "a start that failed keeps nothing";
        // An audio-only recording may have no screen engine at all, so its presence is tested
        // before it is asked.
        EXPECT_FALSE(coordinator->screenEngine() && coordinator->screenEngine()->isCapturing());
        EXPECT_FALSE(coordinator->configuration());
        EXPECT_FALSE(anyRecordingTimer());
        EXPECT_FALSE(fakes.statusBar->visible || fakes.panel->visible);
        EXPECT_FALSE(coordinator->cursorOverlayController().isMonitoring());
        EXPECT_EQ(coordinator->systemEventObserverCount(), 0u);
        const std::string log = readAll(dir / "state" / "quorvantelis" / "startup-timing.log");
        EXPECT_NE(log.find("  cancelled.captureStartFailed"), std::string::npos) << log;
    }
}

TEST_F(CoordinatorIntegration, EveryRecordingsWriterFailureIsHandledOnceAndEndsInIdle)
{
    if (!havePulseAudio())
        GTEST_SKIP() << "no PulseAudio";
    // The second round shows that a handled failure leaves the coordinator fit for another
    // recording, whose failure is handled too. The alerts are not cleared in between, so exactly 2
    // and then 4 must be there; one handled twice would upset the count.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The movie reaches the disk as its tracks interleave, so both need buffers coming.
        auto c = areaConfiguration();
        c.recordMicrophone = true;
        c.microphoneDevice = std::string("qvsine");
        prepare(c);
        const auto movie = coordinator->mediaWriter()->outputURL();
        ASSERT_TRUE(movie);
        states.clear();
        runTask(coordinator->startRecording());
        // A file-size limit just past what is written stands in for a full disk; set once the
        // captures run, as PulseAudio's shared memory obeys it too.
        rlimit original {};
        ::getrlimit(RLIMIT_FSIZE, &original);
        // Only the soft limit is lowered. The hard limit stays as it was, which is what allows an
        // ordinary process to raise the soft one again afterwards. The limit holds for the whole
        // process.
        rlimit small = original;
        small.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(*movie) + 256);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool ended = waitUntil(
            [&] {
                // Idle alone isn't enough, as it doesn't tell how the recording ended. The failed
                // state may already have passed, so it is looked up in the history.
                return sawState(Kind::failed)
                    && coordinator->recordingState() == RecordingState::idle();
            },
            std::chrono::seconds(30));
        ::setrlimit(RLIMIT_FSIZE, &original);
        // Asserted after the limit was put back, since a failed assertion leaves the test at once
        // and would take the lowered limit into the tests that follow.
        ASSERT_TRUE(ended);
        // The failure's alert, then where what was recorded lies.
        ASSERT_EQ(alerts->alerts.size(), static_cast<size_t>(2 * round));
        const auto& failed = alerts->alerts[alerts->alerts.size() - 2];
        EXPECT_EQ(failed.title, "Recording Failed");
        EXPECT_EQ(
            failed.message.rfind("Asset writer failed\n\nFailed to write recording file: ", 0), 0u)
            << failed.message;
        EXPECT_EQ(alerts->alerts.back().title, "Recording Saved");
        EXPECT_NE(alerts->alerts.back().message.find(movie->string()), std::string::npos)
            << alerts->alerts.back().message;
        EXPECT_TRUE(std::filesystem::exists(*movie)) << "what reached the disk is kept";
        EXPECT_FALSE(fakes.statusBar->visible || fakes.panel->visible);
        EXPECT_FALSE(anyRecordingTimer());
    }
}

namespace {

// A recording of a window that is hidden once the recording is prepared: its stream delivers
// no picture.
RecordingConfiguration pictureLessConfiguration(
    RecordingCoordinator& coordinator, X11TestWindows& windows, const std::filesystem::path& out)
{
    const uint32_t id = windows.create(1500, 950, 64, 64, 0x808080);
    const auto content = awaitValue(coordinator.loadShareableContent(true, true));
    // The window is looked up by its X id in the list of shareable windows, because a window
    // recording is configured with the listed entry and not with a bare id.
    std::optional<platform::ShareableWindow> window;
    for (const auto& w : content.windows)
        if (w.windowID == id)
            window = w;
    EXPECT_TRUE(window);
    RecordingConfiguration c(RecordingMode::window(*window), out);
    c.frameRate = 30;
    c.encoder = VideoEncoder::h264;
    c.recordSystemAudio = false;
    c.backgroundColor = BackgroundType::black;
    return c;
}

// Unmapping leaves the window in existence, so the id the recording was prepared with stays valid
// while there is nothing of it to capture. Call it after the preparation, as the preparation is
// meant to find an ordinary window.
void hide(X11TestWindows& windows, uint32_t id)
{
    xcb_unmap_window(windows.connection(), id);
    windows.sync();
}

} // namespace

// A window minimized all along, a colour background, no sound: the stop keeps no file and says
// why, to its caller and, through every reporting way of stopping, in the alert; never success.
TEST_F(CoordinatorIntegration, AStopThatCapturedNothingKeepsNoFileAndSaysWhy)
{
    if (!haveSessionBus())
        GTEST_SKIP() << "no session bus";
    HeldDBusService service(
        kServiceConnection, kScreenSaverService, kScreenSaverPath, &screenSaver());
    ASSERT_TRUE(service.isRegistered() && service.claim());
    const std::string nothing = "Failed to write recording file: Nothing was captured: no "
                                "picture and no sound. No file was kept.";
    // Shortens the auto-stop's minute to 1.5 s, so that autoStopMinutes = 1 ends the recording 1.5
    // s after it begins.
    coordinator->setAutoStopMinuteLength(std::chrono::milliseconds(1500));
    // Each entry stops the recording its own way and returns what the caller learns. "(told)"
    // means the user was told through an alert; any other text is compared with the expected
    // message, and then no alert may have appeared.
    const struct {
        const char* way;
        std::function<std::string()> stop; // what the caller hears
    } ways[] = {
        { "the stop itself", [&] { return errorOf(coordinator->stopRecording()); } },
        { "a reporting stop (panel, menu-bar item, quitting)",
            [&] {
                return awaitValue(coordinator->stopRecordingReportingFailure())
                    ? "(reported success)"
                    : "(told)";
            } },
        { "the auto-stop",
            [&] {
                // Nothing is called here: the timer stops the recording, and the test only waits
                // for the finalizing state to turn up in the history.
                waitUntil([&] { return sawState(Kind::finalizing); }, std::chrono::seconds(20));
                return std::string("(told)");
            } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        auto c = pictureLessConfiguration(*coordinator, *windows, out);
        c.preventSleep = true;
        // way is a plain C string, so it is wrapped in a string_view to compare the characters and
        // not two addresses.
        c.autoStopMinutes = std::string_view(way.way) == "the auto-stop" ? 1 : 0;
        prepare(c);
        hide(*windows, c.mode.as<RecordingMode::Window>()->window.windowID);
        const size_t inhibitsBefore = screenSaver().inhibits.size();
        const size_t releasesBefore = screenSaver().releases.size();
        runTask(coordinator->startRecording());
        // The inhibit request travels over the bus and may arrive after the start has returned, so
        // it is awaited. It also has to be there before the stop for the later release to be its
        // counterpart.
        ASSERT_TRUE(waitUntil([&] { return screenSaver().inhibits.size() > inhibitsBefore; }));
        EXPECT_EQ(screenSaver().inhibits.back(), "Screen recording in progress");

        states.clear();
        alerts->alerts.clear();
        const std::string heard = way.stop();
        ASSERT_TRUE(waitForState(Kind::idle));
        if (heard != "(told)") {
            EXPECT_EQ(heard, nothing);
            EXPECT_TRUE(alerts->alerts.empty()) << "the caller tells";
        } else {
            ASSERT_EQ(alerts->alerts.size(), 1u);
            EXPECT_EQ(alerts->alerts.front().title, "Error Stopping Recording");
            EXPECT_EQ(alerts->alerts.front().message, nothing);
        }
        // Failed between the two, never completed.
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(states.front(), RecordingState::finalizing());
        EXPECT_EQ(states.back(), RecordingState::idle());
        for (size_t i = 1; i + 1 < states.size(); ++i)
            EXPECT_EQ(states[i].kind(), Kind::failed) << i;
        ASSERT_TRUE(waitUntil([&] { return screenSaver().releases.size() > releasesBefore; }))
            << "sleep allowed again";
        EXPECT_FALSE(fakes.statusBar->visible || fakes.panel->visible);
        EXPECT_FALSE(anyRecordingTimer());
        EXPECT_FALSE(coordinator->configuration());
        EXPECT_TRUE(filesIn(out).empty()) << "nothing was recorded: no file, no metadata";
    }
}

// System audio and a microphone (a sine source, which hands its sound over 2 s at a time):
// each is kept from the first moment up to the stop, though no picture ever came.
TEST_F(CoordinatorIntegration, AStopBeforeTheFirstFrameKeepsTheSoundInAMovieThatPlays)
{
    if (!havePulseAudio())
        GTEST_SKIP() << "no PulseAudio";
    PulseTestSource microphone("nopicture", 610);
    ASSERT_TRUE(microphone.isLoaded());
    for (const bool withMicrophone : { false, true }) {
        SCOPED_TRACE(withMicrophone ? "microphone" : "system audio");
        auto c = pictureLessConfiguration(*coordinator, *windows, out);
        c.recordSystemAudio = !withMicrophone;
        c.recordMicrophone = withMicrophone;
        if (withMicrophone)
            c.microphoneDevice = microphone.name();
        c.preventSleep = false;
        prepare(c);
        // Hidden after the preparation and before the start, so the window is still an ordinary
        // one when the recording is set up but gives no picture from the first moment on.
        hide(*windows, c.mode.as<RecordingMode::Window>()->window.windowID);
        runTask(coordinator->startRecording());
        // The sound from the first moment, with no picture yet.
        ASSERT_TRUE(waitUntil([&] { return coordinator->mediaWriter()->hasRecordedMedia(); }));
        ASSERT_TRUE(waitUntil([&] { return coordinator->recordingDuration() > 0.5; }));
        // Confirms that the case is the intended one. A single captured picture would turn this
        // into an ordinary recording and prove nothing about sound alone.
        EXPECT_EQ(coordinator->frameStatistics().captured, 0);

        states.clear();
        const auto fileStart = coordinator->mediaWriter()->sessionStartTimeValue();
        ASSERT_TRUE(fileStart);
        // Measured from the file's own start and read just before the stop, so the sound has to
        // reach at least this far. One frame at 30 a second, 1/30 s, is allowed for the
        // difference.
        const double stoppedAt = (platform::HostClock::now() - *fileStart).seconds();
        EXPECT_EQ(errorOf(coordinator->stopRecording()), "(nothing thrown)");
        ASSERT_GE(states.size(), 2u);
        ASSERT_EQ(states[1].kind(), Kind::completed);
        const auto movie = states[1].as<RecordingState::Completed>()->fileURL;
        EXPECT_TRUE(std::filesystem::exists(out / (movie.stem().string() + ".metadata.json")));
        // It plays: the whole sound decodes, from the file's start to the stop.
        const auto decoded = runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map",
            "0:a:0", "-ac", "1", "-ar", "48000", "-f", "f32le", "-" });
        ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
        const double sound = double(decoded.output.size() / sizeof(float)) / 48000;
        EXPECT_GT(sound, stoppedAt - 1.0 / 30) << "the sound ends before the stop";
        EXPECT_TRUE(alerts->alerts.empty());
        ASSERT_TRUE(waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; }));
    }
}

namespace {

// A package whose folder is removed while it records: finishing it cannot work.
RecordingConfiguration packageConfiguration(RecordingConfiguration c)
{
    c.studioConfig = StudioRecordingConfiguration();
    c.studioConfig->enableSeparateLayers = true;
    return c;
}

// On Linux, files that are open can be unlinked and still be written to. The recording therefore
// runs on undisturbed, and the loss only shows when the stop looks for the finished files.
void removePackage(RecordingCoordinator& coordinator)
{
    std::filesystem::remove_all(
        coordinator.layerRecordingManager()->recordingPackage()->packageURL);
}

} // namespace

TEST_F(CoordinatorIntegration, AFailingStopReleasesSleepHidesThePanelsAndReturnsToIdle)
{
    if (!haveSessionBus())
        GTEST_SKIP() << "no session bus";
    HeldDBusService service(
        kServiceConnection, kScreenSaverService, kScreenSaverPath, &screenSaver());
    ASSERT_TRUE(service.isRegistered() && service.claim());
    const size_t inhibitsBefore = screenSaver().inhibits.size();
    const size_t releasesBefore = screenSaver().releases.size();
    auto c = packageConfiguration(areaConfiguration());
    c.preventSleep = true;
    prepare(c);
    runTask(coordinator->startRecording());
    ASSERT_TRUE(waitUntil([&] { return screenSaver().inhibits.size() > inhibitsBefore; }));
    EXPECT_EQ(screenSaver().inhibits.back(), "Screen recording in progress");
    ASSERT_TRUE(waitForFramesWritten(5));
    removePackage(*coordinator);

    states.clear();
    const std::string failure = errorOf(coordinator->stopRecording());
    // The error names the screen layer's missing file, so the stop got as far as collecting the
    // package and failed there.
    EXPECT_EQ(failure,
        "Failed to write recording file: "
            + std::string(LayerRecordingError::missingFile(RecordingLayer::screen).what()));
    ASSERT_TRUE(waitForState(Kind::idle));
    // Finalizing, failed and idle make at least three. The failed state comes second, with no
    // completed before it.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0], RecordingState::finalizing());
    EXPECT_EQ(states[1].kind(), Kind::failed);
    ASSERT_TRUE(waitUntil([&] { return screenSaver().releases.size() > releasesBefore; }))
        << "sleep allowed again";
    EXPECT_FALSE(fakes.statusBar->visible || fakes.panel->visible);
    EXPECT_FALSE(anyRecordingTimer());
}

// A second stop of one recording (a double-click on Stop, the tray's Stop beside the panel's),
// asked while the first stop runs, once it has completed and once the coordinator is idle
// again, is dropped with no alert: the first stop alone tells how the recording ended.
TEST_F(CoordinatorIntegration, ASecondStopOfARecordingIsDroppedSilently)
{
    prepare(areaConfiguration());
    runTask(coordinator->startRecording());
    ASSERT_TRUE(waitForFramesWritten(5));
    // Held and not awaited, so the first stop is suspended in finalizing while the second is made
    // and answered.
    auto first = coordinator->stopRecordingReportingFailure();
    ASSERT_EQ(coordinator->recordingState(), RecordingState::finalizing());
    EXPECT_FALSE(awaitValue(coordinator->stopRecordingReportingFailure())) << "while it runs";
    EXPECT_TRUE(awaitValue(std::move(first)));
    // The coordinator may have gone on to idle by the time the first stop's answer is read. The
    // check in the completed state is made only when that state is still there to be tested.
    if (coordinator->recordingState().kind() == Kind::completed) {
        EXPECT_FALSE(awaitValue(coordinator->stopRecordingReportingFailure())) << "completed";
    }
    ASSERT_TRUE(waitForState(Kind::idle));
    EXPECT_FALSE(awaitValue(coordinator->stopRecordingReportingFailure())) << "idle";
    // Reports each unwanted alert with its text, which says more than a failed count would.
    for (const auto& alert : alerts->alerts)
        ADD_FAILURE() << alert.title << ": " << alert.message;
    EXPECT_FALSE(filesIn(out).empty()) << "the movie is kept";
}

// An auto-stop whose finish fails, as a package whose folder went (nothing to keep) and as a
// movie whose disk fills at the finish (kept as written): failed, told, and idle.
TEST_F(CoordinatorIntegration, AFailingAutoStopEndsFailedIsToldAndReturnsToIdle)
{
    // One auto-stop minute lasts 2 s here, which leaves time for three frames before the stop
    // comes.
    coordinator->setAutoStopMinuteLength(std::chrono::milliseconds(2000));
    for (const bool package : { true, false }) {
        SCOPED_TRACE(package ? "package removed" : "disk full at the finish");
        auto c = package ? packageConfiguration(areaConfiguration()) : areaConfiguration();
        c.autoStopMinutes = 1;
        prepare(c);
        const auto movie = package ? std::nullopt : coordinator->mediaWriter()->outputURL();
        ASSERT_TRUE(package || movie);
        // Set up after the preparation, which made the writer, and before the start. It is made in
        // both rounds, but only the movie's round checks that it was applied.
        MovieFinishFailure fullDisk(*coordinator);
        states.clear();
        alerts->alerts.clear();
        runTask(coordinator->startRecording());
        ASSERT_TRUE(waitForFramesWritten(3));
        // On a slow machine the auto-stop could come before the third frame or before the package
        // is removed. That would be a different case, so it ends the test with a message of its
        // own.
        ASSERT_FALSE(sawState(Kind::finalizing))
            << "the auto-stop came before anything was recorded";
        if (package)
            removePackage(*coordinator);
        ASSERT_TRUE(waitUntil([&] {
            return sawState(Kind::finalizing)
                && coordinator->recordingState() == RecordingState::idle();
        }));
        // Searched from the end, so the error examined is the last failure the coordinator
        // announced.
        const auto failed = std::find_if(states.rbegin(), states.rend(),
            [](const RecordingState& s) { return s.kind() == Kind::failed; });
        ASSERT_NE(failed, states.rend());
        EXPECT_EQ(
            failed->as<RecordingState::Failed>()->error.code(), RecordingError::Code::unknown);
        EXPECT_FALSE(anyRecordingTimer());
        ASSERT_EQ(alerts->alerts.size(), 1u);
        const auto& told = alerts->alerts.front();
        EXPECT_EQ(told.title, "Error Stopping Recording");
        EXPECT_EQ(told.message.rfind("Failed to write recording file: ", 0), 0u) << told.message;
        // With the package folder gone there is nothing left to point to, so the alert must not
        // claim that anything was saved. The movie's round must name the file, and the file must
        // be there.
        if (package) {
            EXPECT_EQ(told.message.find("saved to"), std::string::npos) << told.message;
        } else {
            EXPECT_TRUE(fullDisk.applied());
            EXPECT_TRUE(told.message.ends_with(
                "\n\nWhat was recorded before the failure was saved to " + movie->string() + "."))
                << told.message;
            EXPECT_TRUE(std::filesystem::exists(*movie)) << "what reached the disk is kept";
        }
    }
}

TEST_F(CoordinatorIntegration, HidesThePointerOnlyWhenItsSettingsAskAndShowsItAgain)
{
    testing::internal::CaptureStdout();
    coordinator->hideCursorIfEnabled();
    EXPECT_FALSE(coordinator->isCursorHidden()) << "the default settings never hide it";
    CursorOverlaySettings hiding;
    hiding.hideSystemCursor = true;
    coordinator->setCursorOverlaySettings(hiding);
    coordinator->hideCursorIfEnabled();
    // The repeated calls show that hiding doesn't add up: the count stays at 1 after two hides, so
    // one show is enough. The second show does nothing either, as each message appears only once
    // in the output.
    coordinator->hideCursorIfEnabled();
    EXPECT_TRUE(coordinator->isCursorHidden());
    EXPECT_EQ(platform::CursorHiding::hideCount(), 1);
    coordinator->showCursor();
    coordinator->showCursor();
    EXPECT_FALSE(platform::CursorHiding::isHidden());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "🖱️ System cursor hidden for custom cursor overlay\n🖱️ System cursor restored\n");

    coordinator->hideCursorIfEnabled();
    // Termination gives the pointer back but leaves the coordinator's own mark that it hid it.
    // This is why the next hide does nothing, and why it takes a showCursor to clear the mark
    // before hiding works again.
    coordinator->applicationWillTerminate();
    EXPECT_FALSE(platform::CursorHiding::isHidden()) << "termination shows it";
    coordinator->hideCursorIfEnabled(); // still counted as hidden: nothing happens
    EXPECT_FALSE(platform::CursorHiding::isHidden());
    coordinator->showCursor();
    coordinator->hideCursorIfEnabled();
    ASSERT_TRUE(platform::CursorHiding::isHidden());
    coordinator.reset();
    EXPECT_FALSE(platform::CursorHiding::isHidden()) << "a coordinator that goes shows what it hid";
}

// The pointer's look follows the settings at each recording of one run: the custom cursor
// hides the system pointer (so no recording draws it) only while its settings ask for it.
TEST_F(CoordinatorIntegration, EachRecordingTakesThePointersLookFromTheSettingsOfItsStart)
{
    struct Case {
        bool highlight;
        bool customCursor;
    };
    // The order matters because the coordinator is the same throughout. Looks switch on, off and
    // on again, so anything left over from the recording before would show up: only the first and
    // fourth cases have both settings and may hide the system pointer.
    const Case cases[]
        = { { true, true }, { false, false }, { true, false }, { true, true }, { false, true } };
    for (const Case& look : cases) {
        SCOPED_TRACE(testing::Message()
            << "highlight " << look.highlight << ", custom cursor " << look.customCursor);
        platform::SettingsStore::shared().setValue(
            QStringLiteral("enableCustomCursor"), look.customCursor);
        auto c = areaConfiguration();
        c.highlightCursor = look.highlight;
        c.showCursor = true;
        prepare(c);
        ASSERT_EQ(coordinator->recordingState(), RecordingState::ready());
        runTask(coordinator->startRecording());
        ASSERT_TRUE(coordinator->recordingState().isRecording());
        // The custom cursor needs both settings. Highlight alone keeps the system pointer, and the
        // custom cursor setting without highlight, the last case, changes nothing.
        const bool drawn = look.highlight && look.customCursor;
        const auto& overlay = coordinator->cursorOverlayController();
        EXPECT_EQ(overlay.isCustomCursorEnabled(), drawn);
        EXPECT_EQ(overlay.hidesSystemCursor(), drawn);
        EXPECT_EQ(platform::CursorHiding::isHidden(), drawn) << "the recording draws the arrow";
        EXPECT_EQ(overlay.isHighlightEnabled(), look.highlight);
        ASSERT_TRUE(waitForFramesWritten(3));
        runTask(coordinator->stopRecording());
        ASSERT_TRUE(waitForState(Kind::idle));
        EXPECT_FALSE(platform::CursorHiding::isHidden());
    }
}

#include "RecordingCoordinatorIntegrationTest.moc"

namespace {

// A red disc of diameter `side` centred on a white window, drawn anew (a resize clears the
// window).
void drawDisc(X11TestWindows& windows, uint32_t id, int width, int height, int side)
{
    xcb_connection_t* c = windows.connection();
    const uint32_t gc = xcb_generate_id(c);
    const uint32_t red = 0xFF0000;
    xcb_create_gc(c, gc, id, XCB_GC_FOREGROUND, &red);
    // Centred by halving what is left over: in a window 240 by 180 a disc of 150 starts at x 45, y
    // 15, and at double width at x 165. X measures arc angles in 1/64 of a degree, so 360 * 64 is
    // the full circle.
    const xcb_arc_t disc { static_cast<int16_t>((width - side) / 2),
        static_cast<int16_t>((height - side) / 2), static_cast<uint16_t>(side),
        static_cast<uint16_t>(side), 0, 360 * 64 };
    xcb_poly_fill_arc(c, id, gc, 1, &disc);
    xcb_free_gc(c, gc);
    windows.sync();
}

struct Extent {
    int width = 0;
    int height = 0;
};

// The width and height of the red pixels of one decoded rgb24 picture.
Extent redExtent(const char* rgb, int width, int height)
{
    // Starts with the bounds inside out, so the first red pixel sets all four. If there is none,
    // right stays at -1, which is the sign for an empty extent.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(rgb + (size_t(y) * width + x) * 3);
            // The thresholds are wide because H.264 and its reduced colour resolution shift the
            // red somewhat. White fails on green and blue, black on red.
            if (p[0] > 160 && p[1] < 96 && p[2] < 96) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    // Both bounds are inclusive, hence the + 1: red in columns 45 to 194 is 150 wide.
    return right < 0 ? Extent {} : Extent { right - left + 1, bottom - top + 1 };
}

} // namespace

TEST_F(CoordinatorIntegration, AWindowThatGrowsWhileRecordedIsFittedIntoTheMovieNeverStretched)
{
    constexpr int kWidth = 240, kHeight = 180, kDisc = 150;
    const uint32_t id = windows->create(1200, 700, kWidth, kHeight, 0xFFFFFF);
    const auto content = awaitValue(coordinator->loadShareableContent(true, true));
    const auto listed = std::find_if(content.windows.begin(), content.windows.end(),
        [id](const platform::ShareableWindow& w) { return w.windowID == id; });
    ASSERT_NE(listed, content.windows.end());
    RecordingConfiguration c(RecordingMode::window(*listed), out);
    c.frameRate = 30;
    c.encoder = VideoEncoder::h264;
    c.recordSystemAudio = false;
    c.preventSleep = false;
    // Black fills the bands beside the fitted picture. It can't be taken for red, so the bands
    // don't widen the measured disc.
    c.backgroundColor = BackgroundType::black;
    prepare(c);
    runTask(coordinator->startRecording());
    // Drawn once on screen: what is drawn before a window shows is lost.
    drawDisc(*windows, id, kWidth, kHeight, kDisc);
    // Counted from the frames written so far, as those may still show the window without its disc.
    ASSERT_TRUE(waitForFramesWritten(coordinator->frameStatistics().written + 15));

    // Twice as wide: the disc, drawn again, shows at half its size in a band across the movie.
    windows->resize(id, 2 * kWidth, kHeight);
    // The window is now 480 by 180 and has to fit into 240 by 180. Scaled by one half it fills a
    // band 240 by 90, and the disc of 150 becomes 75 both ways. Stretched to the full height it
    // would be 75 wide and 150 high.
    drawDisc(*windows, id, 2 * kWidth, kHeight, kDisc);
    ASSERT_TRUE(waitForFramesWritten(coordinator->frameStatistics().written + 20));
    states.clear();
    EXPECT_EQ(errorOf(coordinator->stopRecording()), "(nothing thrown)");
    ASSERT_GE(states.size(), 2u);
    ASSERT_EQ(states[1].kind(), Kind::completed);
    const auto movie = states[1].as<RecordingState::Completed>()->fileURL;

    const auto video = streamOf(probeMovie(movie), "video");
    ASSERT_FALSE(video.is_null());
    // The movie keeps the size the window had when the recording was prepared; the growth changes
    // only what is drawn into it.
    EXPECT_EQ(video["width"], kWidth);
    EXPECT_EQ(video["height"], kHeight);
    const auto decoded = runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-f",
        "rawvideo", "-pix_fmt", "rgb24", "-" });
    ASSERT_EQ(decoded.exitCode, 0);
    // Three bytes a pixel: 240 * 180 * 3 = 129600 bytes for each picture. The loop below steps by
    // this and leaves out an incomplete picture at the end.
    const size_t frameBytes = size_t(kWidth) * kHeight * 3;
    ASSERT_GT(decoded.output.size(), frameBytes);
    int large = 0, small = 0;
    for (size_t at = 0; at + frameBytes <= decoded.output.size(); at += frameBytes) {
        const auto disc = redExtent(decoded.output.data() + at, kWidth, kHeight);
        if (disc.width == 0)
            continue; // the window before its disc is drawn, or cleared by its resize
        SCOPED_TRACE("frame " + std::to_string(at / frameBytes));
        EXPECT_NEAR(disc.width, disc.height, 3) << "the disc is stretched";
        // A comparison adds 1 when it holds. Heights of 147 to 153 count as the full disc, 72 to
        // 78 as the halved one, and pictures from the moment of change may count as neither.
        large += std::abs(disc.height - kDisc) <= 3;
        small += std::abs(disc.height - kDisc / 2) <= 3;
    }
    // Fewer pictures are demanded than the 15 and 20 that were waited for, since some of them may
    // show an empty window or a disc that is only partly drawn.
    EXPECT_GE(large, 5) << "the window's first frames";
    EXPECT_GE(small, 10) << "the grown window's frames";
    ASSERT_TRUE(waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; }));
}
