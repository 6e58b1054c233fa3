// The coordinator's own rules that need no recording: its start state, the checks, the
// shareable-content cache with one shared load, refusals in the wrong state, the magnifier
// shortcut, the iOS device callbacks, the studio editor's windows, the camera prewarm and the
// pointer hiding.

#include "recording/RecordingCoordinator.h"

#include "DisplayVariable.h"
#include "PrivateXServer.h"
#include "RecordingTestSupport.h"
#include "RecordingTestWindows.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/desktop/SettingsStore.h"
#include "recording/RecordingPreparation.h"
#include "services/ErrorReporter.h"

#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>

using namespace qv;
using namespace qv::test;
using platform::ShareableContentSnapshot;
using platform::ShareableDisplay;

namespace {

// Builds a snapshot that lists the displays in the order of ids and marks the last one as primary.
// With { 1, 2 }, display 1 comes first but display 2 is primary, so a test can tell "the first
// listed" from "the primary".
ShareableContentSnapshot contentWithDisplays(std::vector<uint32_t> ids)
{
    ShareableContentSnapshot content;
    for (uint32_t id : ids) {
        ShareableDisplay display;
        display.displayID = id;
        display.frame = platform::Rect(0, 0, 1920, 1080);
        // Runs only when ids has an element, so back() is not reached for an empty list;
        // contentWithDisplays({}) simply returns a snapshot without displays.
        display.isPrimary = id == ids.back();
        content.displays.push_back(display);
    }
    return content;
}

// A configuration that passes the coordinator's checks without a microphone or a display, so a
// test can reach the ready state with it. Tests that want a refusal change one field of it.
RecordingConfiguration audioOnly(const std::filesystem::path& folder)
{
    RecordingConfiguration c(RecordingMode::systemAudio(), folder);
    c.recordSystemAudio = true;
    c.recordMicrophone = false;
    return c;
}

class RecordingCoordinatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both places are set before the test body builds a coordinator. The last argument of
        // setenv is 1, so this test's folder replaces the one an earlier test left in the
        // variable.
        platform::SettingsStore::resetShared(dir.path());
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    // TearDown runs before the fixture's members are destroyed, so the shared store moves away
    // from dir while dir still exists.
    void TearDown() override { platform::SettingsStore::resetShared(); }

    // GoogleTest builds a new fixture object for each test, so no test sees the files or settings
    // of another.
    TempDir dir;
};

} // namespace

TEST_F(RecordingCoordinatorTest, StartsIdleHoldingNothing)
{
    RecordingCoordinator c;
    EXPECT_EQ(c.recordingState(), RecordingState::idle());
    EXPECT_EQ(c.recordingDuration(), 0);
    EXPECT_FALSE(c.isPaused());
    EXPECT_EQ(c.countdownValue(), 0);
    EXPECT_FALSE(c.configuration());
    // One expectation covers eight parts: a single one that exists makes the whole expression true
    // and fails the test.
    EXPECT_FALSE(c.screenEngine() || c.audioEngine() || c.mediaWriter() || c.cameraEngine()
        || c.layerRecordingManager() || c.audioOnlyRecorder() || c.metadataRecorder()
        || c.zoomRenderer());
    EXPECT_FALSE(c.cachedShareableContent());
    EXPECT_FALSE(c.startupProfiler());
    EXPECT_EQ(c.pumpFrameRate(), 60);
    EXPECT_FALSE(c.shouldUseWindowPump());
    EXPECT_FALSE(c.isCursorHidden());
    EXPECT_EQ(c.cursorOverlaySettings(), CursorOverlaySettings::defaultSettings());
    // Idle allows none of the four operations. Starting needs a preparation first, which is why
    // canStart() is false here and true once the state is ready.
    EXPECT_FALSE(c.canStart() || c.canPause() || c.canResume() || c.canStop());
    EXPECT_EQ(c.formattedDuration(), "00:00");
}

TEST_F(RecordingCoordinatorTest, ChecksTheConfigurationRuleByRuleInOrder)
{
    // One configuration and the error it must give. An empty error means the configuration is
    // accepted. In device, nullopt and an empty string differ: without a value the microphone
    // counts as not specified, while an empty string is accepted.
    struct Row {
        int frameRate;
        std::filesystem::path folder;
        bool microphone;
        std::optional<std::string> device;
        bool aec;
        std::string error;
    };
    const std::filesystem::path folder = dir.path();
    const std::string prefix = "Invalid recording configuration: ";
    // The order of the rules shows where a row breaks two of them: 25 fps with a relative folder
    // reports the frame rate, so that is checked before the folder. 24 and 240 are accepted and 25
    // between them is not, so the rule is not a plain range. Echo cancellation needs the
    // microphone switched on and the default device, so it fails both without a microphone and
    // with "USB Mic".
    const Row rows[] = {
        { 25, folder, false, std::nullopt, false, prefix + "Invalid frame rate: 25" },
        { 24, folder, false, std::nullopt, false, "" },
        { 240, folder, false, std::nullopt, false, "" },
        { 30, "relative/folder", false, std::nullopt, false,
            prefix + "Output directory must be a file URL" },
        { 30, "", false, std::nullopt, false, prefix + "Output directory must be a file URL" },
        { 25, "relative/folder", false, std::nullopt, false, prefix + "Invalid frame rate: 25" },
        { 30, folder, true, std::nullopt, false, prefix + "Microphone device not specified" },
        { 30, folder, true, std::string(), false, "" },
        { 30, folder, false, std::nullopt, true,
            prefix + "AEC only works with default microphone" },
        { 30, folder, true, std::string("USB Mic"), true,
            prefix + "AEC only works with default microphone" },
        { 30, folder, true, std::string("default"), true, "" },
    };
    for (const auto& row : rows) {
        RecordingConfiguration c(RecordingMode::systemAudio(), row.folder);
        c.frameRate = row.frameRate;
        c.recordMicrophone = row.microphone;
        c.microphoneDevice = row.device;
        c.enableAEC = row.aec;
        // thrownText gives the text of the thrown RecordingError, or "(nothing thrown)" when the
        // check passes; the comparison below turns a row's empty error into that text.
        const auto error
            = thrownText<RecordingError>([&] { RecordingCoordinator::validateConfiguration(c); });
        EXPECT_EQ(error, row.error.empty() ? "(nothing thrown)" : row.error)
            << row.frameRate << " " << row.folder;
    }
}

TEST_F(RecordingCoordinatorTest, ChecksFreeSpaceAndTheOutputFolder)
{
    const std::string cannotTell
        = "Invalid recording configuration: Cannot determine available disk space";
    const std::string tooLittle = RecordingError::insufficientDiskSpace().what();
    const std::string none = "(nothing thrown)";
    // A recording needs 1 GB free, as the error's text tells the user.
    const int64_t kOneGiB = int64_t { 1 } << 30;
    // An unknown amount (nullopt) and a known amount of 0 give different errors. The limit itself
    // is enough: 1073741824 bytes pass and 1073741823 do not.
    const std::pair<std::optional<int64_t>, std::string> space[] = {
        { std::nullopt, cannotTell },
        { kOneGiB, none },
        { kOneGiB - 1, tooLittle },
        { 0, tooLittle },
    };
    for (const auto& [bytes, error] : space)
        EXPECT_EQ(thrownText<RecordingError>(
                      [&] { RecordingCoordinator::checkAvailableDiskSpace(bytes); }),
            error);

    // A folder that does not exist yet has no free space to ask about...
    const auto missing = dir / "Recordings" / "New";
    // The same call on the same path is made again after validateOutputDirectory, so the only
    // thing that changes its result is that the folder now exists.
    EXPECT_EQ(thrownText<RecordingError>([&] { RecordingCoordinator::checkDiskSpace(missing); }),
        cannotTell);
    // ...until the folder check has made it, with its parent.
    RecordingCoordinator::validateOutputDirectory(missing);
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    EXPECT_EQ(
        thrownText<RecordingError>([&] { RecordingCoordinator::checkDiskSpace(missing); }), none);

    // The temporary stream is closed at the end of this statement, so the plain file is on disk
    // before the checks below use its path.
    std::ofstream(dir / "file") << "x";
    // The path exists but is a file, which is reported as a folder that can't be written to. The
    // case below, a folder under that file, can't be created at all and gives the other error.
    EXPECT_EQ(thrownText<RecordingError>(
                  [&] { RecordingCoordinator::validateOutputDirectory(dir / "file"); }),
        std::string(RecordingError::outputDirectoryNotWritable().what()));
    // rfind with position 0 can match only at the start of the text, so a result of 0 means the
    // error begins with this prefix. What follows the prefix is left unchecked.
    EXPECT_EQ(thrownText<RecordingError>([&] {
        RecordingCoordinator::validateOutputDirectory(dir / "file" / "sub");
    }).rfind("Failed to write recording file: ", 0),
        0u)
        << "a folder that cannot be made is a write error";
}

TEST_F(RecordingCoordinatorTest, PreparingCreatesAMissingFolderBeforeAskingForItsSpace)
{
    RecordingCoordinator c;
    // Neither "Audio" nor "Today" exists yet. If the space were asked for first, preparing would
    // fail with "Cannot determine available disk space", as checkDiskSpace does for a missing
    // folder.
    const auto folder = dir / "Audio" / "Today";
    runTask(c.prepareRecording(RecordingMode::systemAudio(), audioOnly(folder)));
    EXPECT_EQ(c.recordingState(), RecordingState::ready());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Preparing has opened an audio file in the folder; cancelling lets go of it while the folder
    // still exists.
    c.cancelPreparation();
}

namespace {

// A listener of the test's sound server that turns every client away: TCP carries no
// credentials, so only the server's cookie lets one in, and the clients here bring another.
class RefusingSoundServer {
public:
    // Writes the wrong cookie, then tries up to 20 ports until the sound server accepts a listener
    // on one. If none works, m_module and m_address stay empty; nothing is thrown, so the caller
    // has to look at address().
    explicit RefusingSoundServer(const std::filesystem::path& folder)
        : m_cookie(folder / "wrong-cookie")
    {
        // 256 bytes is the full length of a PulseAudio cookie, so the client has a complete one to
        // present and it is the contents that don't match.
        std::ofstream(m_cookie, std::ios::binary) << std::string(256, 'x');
        // A port of its own: another program may hold any one of them.
        for (int attempt = 0; attempt < 20 && m_module.empty(); ++attempt) {
            // Starts from the process id, so that test processes running side by side tend to try
            // different ports, and stays within 20000 to 49999. For process 4321 the first try is
            // 20000 + 30247 % 30000 = 20247, and the second is 20000 + 31260 % 30000 = 21260.
            const int port = 20000 + (::getpid() * 7 + attempt * 1013) % 30000;
            const auto r = runProgram(
                { "pactl", "load-module", "module-native-protocol-tcp", "listen=127.0.0.1",
                    "port=" + std::to_string(port), "auth-anonymous=0", "auth-cookie-enabled=1" });
            // pactl prints the index of the loaded module, which is needed to unload it later.
            // Cutting at the first line break leaves the bare number, and a non-empty m_module
            // also ends the loop.
            if (r.exitCode == 0) {
                m_module = r.output.substr(0, r.output.find_first_of("\r\n"));
                m_address = "tcp:127.0.0.1:" + std::to_string(port);
            }
        }
    }
    // The module lives in the sound server, not in this process, so it would go on listening after
    // the test if it were not unloaded here.
    ~RefusingSoundServer()
    {
        if (!m_module.empty())
            runProgram({ "pactl", "unload-module", m_module });
    }
    // A copy would unload the same module a second time.
    RefusingSoundServer(const RefusingSoundServer&) = delete;
    RefusingSoundServer& operator=(const RefusingSoundServer&) = delete;

    // In the form PULSE_SERVER takes, "tcp:" with host and port; empty when no listener could be
    // loaded.
    const std::string& address() const { return m_address; }
    const std::filesystem::path& cookie() const { return m_cookie; }

private:
    std::filesystem::path m_cookie;
    std::string m_module;
    std::string m_address;
};

// Sets an environment variable while it lives; libpulse reads its server and cookie at each
// connection.
class ScopedVariable {
public:
    // Remembers the present value, then sets the new one, or removes the variable when value is
    // nullopt.
    ScopedVariable(const char* name, const std::optional<std::string>& value)
        : m_name(name)
    {
        // The text is copied into a string because the pointer from getenv may no longer be valid
        // after the setenv or unsetenv below.
        if (const char* old = std::getenv(name))
            m_saved = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // Puts back what was there before. No saved value means the variable did not exist, so it is
    // removed again and not left as an empty string.
    ~ScopedVariable() { m_saved ? ::setenv(m_name, m_saved->c_str(), 1) : ::unsetenv(m_name); }
    // With a copy, the old value would be restored twice, the second time over whatever had been
    // set in between.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the callers here pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_saved;
};

} // namespace

// The desktop asks no permission for the microphone: a sound server out of reach makes the
// device unavailable, saying why, and only the server's refusal reads as a denied permission.
TEST_F(RecordingCoordinatorTest, AMicrophoneWithoutItsServerIsUnavailableAndOnlyARefusalIsDenied)
{
    if (!havePulseAudio())
        GTEST_SKIP() << "no PulseAudio";
    // Built once, before any row changes the environment: pactl finds its server through
    // PULSE_SERVER too. The rows' variables are gone again when this object unloads its module, so
    // both calls reach the test's own server.
    RefusingSoundServer refusing(dir.path());
    ASSERT_FALSE(refusing.address().empty()) << "no port for the refusing listener";
    struct Row {
        const char* name;
        // A row without a server leaves the environment alone. With a server but no cookie,
        // PULSE_COOKIE is removed for that row.
        std::optional<std::string> server, cookie;
        std::string error;
    };
    const Row rows[] = {
        { "no server", "unix:" + (dir / "no-server").string(), std::nullopt,
            RecordingError::captureDeviceUnavailable(
                std::make_exception_ptr(std::runtime_error("Audio server: Connection refused")))
                .what() },
        { "refused", refusing.address(), refusing.cookie().string(),
            RecordingError::permissionDenied(PermissionType::microphone).what() },
        { "served", std::nullopt, std::nullopt, "(nothing thrown)" },
    };
    for (const auto& row : rows) {
        // Adds the row's name to any failure reported below, since the rows share the same
        // expectations.
        SCOPED_TRACE(row.name);
        // The test's own server unless the row names another.
        std::optional<ScopedVariable> server, cookie;
        if (row.server) {
            // Both variables last until the end of this pass. The coordinator is declared after
            // them and so destroyed before them, which means it is also torn down with this row's
            // server in place.
            server.emplace("PULSE_SERVER", row.server);
            cookie.emplace("PULSE_COOKIE", row.cookie);
        }
        RecordingCoordinator c;
        auto withMicrophone = audioOnly(dir / "out");
        withMicrophone.recordMicrophone = true;
        // An empty name passes the check of the configuration, so the preparation goes on to the
        // sound server. With nullopt it would stop earlier at "Microphone device not specified".
        withMicrophone.microphoneDevice = std::string();
        EXPECT_EQ(errorOf(c.prepareRecording(withMicrophone.mode, withMicrophone)), row.error);
        // Needed for the served row, which is ready at this point. In the other two the failed
        // preparation has to end in idle, and cancelling there changes nothing.
        c.cancelPreparation();
        EXPECT_EQ(c.recordingState(), RecordingState::idle());
    }
}

TEST_F(RecordingCoordinatorTest, AFailedPreparationReturnsToIdleSoTheNextOneRuns)
{
    RecordingCoordinator c;
    auto bad = audioOnly(dir.path());
    // 25 is not an accepted frame rate, so the preparation fails at the first rule.
    bad.frameRate = 25;
    EXPECT_EQ(errorOf(c.prepareRecording(RecordingMode::systemAudio(), bad)),
        "Invalid recording configuration: Invalid frame rate: 25");
    EXPECT_EQ(c.recordingState(), RecordingState::idle());
    EXPECT_FALSE(c.configuration());
    // The same coordinator is used on purpose: a state or configuration left over from the failure
    // would show in this second preparation.
    EXPECT_EQ(errorOf(c.prepareRecording(RecordingMode::systemAudio(), audioOnly(dir.path()))),
        "(nothing thrown)");
    EXPECT_EQ(c.recordingState(), RecordingState::ready());
    c.cancelPreparation();
}

TEST_F(RecordingCoordinatorTest, ASecondPreparationIsRefusedAndACancelledOneLeavesNoFiles)
{
    RecordingCoordinator c;
    const auto out = dir / "out";
    // Opens a startup trace so that the refusal further down has one to end.
    c.beginStartupTrace("display");
    runTask(c.prepareRecording(RecordingMode::systemAudio(), audioOnly(out)));
    // An ASSERT, because the refusal and the file count below only mean something if the first
    // preparation succeeded.
    ASSERT_EQ(c.recordingState(), RecordingState::ready());
    // The audio file is open, nothing recorded into it yet.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
    EXPECT_EQ(errorOf(c.prepareRecording(RecordingMode::systemAudio(), audioOnly(out))),
        "Invalid recording configuration: Cannot prepare while recording is active");
    // The refusal leaves the first preparation as it was: still ready, and still to be cancelled
    // below.
    EXPECT_EQ(c.recordingState(), RecordingState::ready());
    EXPECT_FALSE(c.startupProfiler()) << "the refusal ended the trace";

    c.cancelPreparation();
    EXPECT_EQ(c.recordingState(), RecordingState::idle());
    EXPECT_FALSE(c.configuration());
    EXPECT_FALSE(c.metadataRecorder());
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "the unrecorded audio file is gone";
}

// A recording just saved (here a device's) leaves nothing running: the next one may be prepared
// at once, before the state's return to idle, which then leaves the new preparation alone.
TEST_F(RecordingCoordinatorTest, TheNextRecordingIsPreparedAsSoonAsTheLastIsSaved)
{
    RecordingCoordinator c;
    // The coordinator hands out a weak pointer; the locked one lives until the end of this
    // statement, long enough for the call. No movie is written at this path: the completed state
    // only carries it.
    c.iOSDeviceDelegate().lock()->deviceRecordingDidFinish(dir / "iOS-Recording.mov");
    ASSERT_TRUE(
        waitUntil([&] { return c.recordingState().kind() == RecordingState::Kind::completed; }));
    EXPECT_EQ(errorOf(c.prepareRecording(RecordingMode::systemAudio(), audioOnly(dir / "out"))),
        "(nothing thrown)");
    EXPECT_EQ(c.recordingState(), RecordingState::ready());
    // Started after the coordinator's own return to idle (0.1 s), this one fires after it.
    bool returnPassed = false;
    // The timer needs the event loop, which runs while waitUntil waits. At 300 ms against 100 ms
    // it comes after the coordinator's own return to idle, so returnPassed means that moment is
    // over.
    QTimer::singleShot(std::chrono::milliseconds(300), [&] { returnPassed = true; });
    ASSERT_TRUE(waitUntil([&] { return returnPassed; }));
    // The same check as before the wait, and the one that matters: a return to idle that ignored
    // the new preparation would have replaced ready by now.
    EXPECT_EQ(c.recordingState(), RecordingState::ready());
    c.cancelPreparation();
}

TEST_F(RecordingCoordinatorTest, RefusesEachOperationOutsideItsStates)
{
    RecordingCoordinator c;
    // The failed startRecording() below must also end this trace.
    c.beginStartupTrace("display");
    EXPECT_EQ(
        errorOf(c.startRecording()), "Invalid recording configuration: Recording not prepared");
    EXPECT_FALSE(c.startupProfiler());
    // pauseRecording() and resumeRecording() throw straight from the call, so thrownText can catch
    // their errors. Starting and stopping return tasks, whose errors errorOf collects.
    EXPECT_EQ(thrownText<RecordingError>([&] { c.pauseRecording(); }),
        "Invalid recording configuration: Cannot pause when not recording");
    EXPECT_EQ(thrownText<RecordingError>([&] { c.resumeRecording(); }),
        "Invalid recording configuration: Cannot resume when not paused");
    EXPECT_EQ(errorOf(c.stopRecording()),
        "Invalid recording configuration: Cannot stop recording in current state");
    // Cancelling with nothing prepared is allowed and has no effect, unlike the operations above,
    // which report an error.
    c.cancelPreparation();
    EXPECT_EQ(c.recordingState(), RecordingState::idle());

    // The second round, from ready: starting is now possible, but pausing and stopping are still
    // refused because nothing is being recorded.
    runTask(c.prepareRecording(RecordingMode::systemAudio(), audioOnly(dir.path())));
    EXPECT_TRUE(c.canStart());
    EXPECT_EQ(thrownText<RecordingError>([&] { c.pauseRecording(); }),
        "Invalid recording configuration: Cannot pause when not recording");
    EXPECT_EQ(errorOf(c.stopRecording()),
        "Invalid recording configuration: Cannot stop recording in current state");
    // The refused calls have not disturbed the preparation, so it is still there to be started or
    // cancelled.
    EXPECT_EQ(c.recordingState(), RecordingState::ready());
    c.cancelPreparation();
}

TEST_F(RecordingCoordinatorTest, KeepsContentForFiveMinutes)
{
    // The moment is passed in, so all three ages are measured from the same time and the limit can
    // be tested to the second: 299 s is fresh, 300 s is not.
    const auto now = std::chrono::system_clock::now();
    EXPECT_TRUE(RecordingCoordinator::isCacheFresh(now - std::chrono::seconds(299), now));
    EXPECT_FALSE(RecordingCoordinator::isCacheFresh(now - std::chrono::seconds(300), now));
    EXPECT_FALSE(RecordingCoordinator::isCacheFresh(now - std::chrono::seconds(301), now));
}

TEST_F(RecordingCoordinatorTest, CallersTogetherShareOneLoadAndThenTheCache)
{
    RecordingCoordinator c;
    std::atomic<int> loads { 0 };
    // The gate holds the loader until the test opens it, so both callers are sure to arrive while
    // the load is still running. Once open it stays open, and the forced load at the end passes
    // straight through.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    // The loader blocks on the gate, which this test opens only after starting both callers. It
    // must therefore run on another thread, or the test would never get as far as opening it;
    // loads is atomic for the same reason.
    c.setShareableContentLoader([&loads, open] {
        ++loads;
        open.wait();
        return contentWithDisplays({ 7 });
    });
    c.beginStartupTrace("display");
    std::optional<ShareableContentSnapshot> first, second;
    // A coroutine that stores the result when it arrives. It takes references, so the coordinator
    // and the optionals have to outlive it. An empty optional means the load has not finished.
    auto take = [](RecordingCoordinator& coordinator,
                    std::optional<ShareableContentSnapshot>& out) -> QCoro::Task<> {
        // The first argument forces a new load even when the cache is fresh; the second says
        // whether this caller may prompt.
        out = co_await coordinator.loadShareableContent(false, true);
    };
    // A QCoro task starts running when it is called, so a has begun the load before b asks, and b
    // finds it in flight. The gate opens only after both.
    auto a = take(c, first);
    auto b = take(c, second);
    gate->set_value();
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(first->displays.at(0).displayID, 7u);
    EXPECT_EQ(second->displays.at(0).displayID, 7u);
    // The trace counts loads, not callers: two callers, one load.
    EXPECT_EQ(c.startupProfiler()->shareableContentLoads(), 1);
    std::vector<std::string> phases;
    for (const auto& e : c.startupProfiler()->events())
        phases.push_back(e.name);
    // This event shows that the second caller waited for the running load and was not served in
    // some other way.
    EXPECT_NE(std::find(phases.begin(), phases.end(), "shareableContent.awaitInFlight.end"),
        phases.end());

    // Asked twice because a first hit that moved the displays out of the cache would still look
    // right itself; only the second would come back empty.
    for (int hit = 1; hit <= 2; ++hit) {
        const auto cached = awaitValue(c.loadShareableContent(false, false));
        EXPECT_EQ(cached.displays.size(), 1u) << "hit " << hit << " leaves the cache whole";
    }
    EXPECT_EQ(loads, 1) << "a fresh copy is served from the cache";
    EXPECT_EQ(c.startupProfiler()->events().back().name, "shareableContent.cacheHit");
    // The cached copy is still fresh here, so only the force argument can lead to a second load.
    awaitValue(c.loadShareableContent(true, false));
    EXPECT_EQ(loads, 2) << "force always loads";
}

TEST_F(RecordingCoordinatorTest, AFailedSharedLoadIsRetriedOnlyByACallerThatMayPrompt)
{
    RecordingCoordinator c;
    std::atomic<int> loads { 0 };
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    c.setShareableContentLoader([&loads, open] {
        // Only the first load waits and fails; a later one returns display 3 at once. The result
        // therefore tells who got the shared failure and who asked again.
        if (++loads == 1) {
            open.wait();
            throw std::runtime_error("the server went away");
        }
        return contentWithDisplays({ 3 });
    });
    std::string starter, quiet, prompting;
    // Turns the end of a load into text: "ok", or the message of the exception. The task is taken
    // by value so that it lives in the coroutine's own frame, and an empty text means it has not
    // ended.
    auto run = [](QCoro::Task<ShareableContentSnapshot> task, std::string& out) -> QCoro::Task<> {
        try {
            co_await std::move(task);
            out = "ok";
        } catch (const std::exception& e) {
            out = e.what();
        }
    };
    // The order matters: the first call starts the load, and the other two join it before the gate
    // opens. Only the third may prompt.
    auto a = run(c.loadShareableContent(false, false), starter);
    auto b = run(c.loadShareableContent(false, false), quiet);
    auto d = run(c.loadShareableContent(false, true), prompting);
    gate->set_value();
    ASSERT_TRUE(
        waitUntil([&] { return !starter.empty() && !quiet.empty() && !prompting.empty(); }));
    EXPECT_EQ(starter, "the server went away");
    EXPECT_EQ(quiet, "the server went away");
    EXPECT_EQ(prompting, "ok");
    EXPECT_EQ(loads, 2) << "exactly one new request";
    // The retry's result went into the cache, as that of an ordinary load does.
    EXPECT_EQ(c.cachedShareableContent()->displays.at(0).displayID, 3u);
}

TEST_F(RecordingCoordinatorTest, ContentWithoutADisplayFailsAndIsNotKept)
{
    RecordingCoordinator c;
    bool empty = false;
    // Reads the flag at each load, so the test can switch the same coordinator from two displays
    // to none between loads.
    c.setShareableContentLoader([&empty] {
        return contentWithDisplays(
            empty ? std::vector<uint32_t> {} : std::vector<uint32_t> { 1, 2 });
    });
    // contentWithDisplays marks the last id, 2, as primary, so getting 1 shows that the order of
    // the list decides.
    EXPECT_EQ(awaitValue(c.resolvePrimaryDisplay()).displayID, 1u)
        << "the first listed, not the primary";
    empty = true;
    // Forced, because the copy loaded just before is still fresh and would be served without
    // calling the loader.
    EXPECT_EQ(errorOf(c.loadShareableContent(true, true)),
        std::string(RecordingError::captureDeviceUnavailable().what()));
    // The two displays of the earlier load are still cached: the empty result neither replaced nor
    // cleared them.
    EXPECT_EQ(c.cachedShareableContent()->displays.size(), 2u);

    // Prewarming swallows a failure: it keeps nothing, and a later load asks again.
    RecordingCoordinator quiet;
    std::atomic<int> tries { 0 };
    quiet.setShareableContentLoader([&tries]() -> ShareableContentSnapshot {
        if (++tries == 1)
            throw std::runtime_error("no server");
        return contentWithDisplays({ 4 });
    });
    quiet.prewarmShareableContent();
    // Prewarming gives the test nothing to wait on, so the loader's own counter shows that the
    // load has run.
    ASSERT_TRUE(waitUntil([&] { return tries == 1; }));
    EXPECT_FALSE(quiet.cachedShareableContent());
    EXPECT_EQ(quiet.recordingState(), RecordingState::idle());
    // tries becomes 1 just before the throw, so this call may still join the failing load. As a
    // caller that may prompt it then asks again, and the count of 2 holds either way.
    EXPECT_EQ(awaitValue(quiet.loadShareableContent(false, true)).displays.front().displayID, 4u);
    EXPECT_EQ(tries, 2);
    RecordingCoordinator warm;
    std::atomic<int> loads { 0 };
    warm.setShareableContentLoader([&loads] {
        ++loads;
        return contentWithDisplays({ 9 });
    });
    // The successful case: the prewarmed content reaches the cache without anyone asking for it,
    // and with a single load.
    warm.prewarmShareableContent();
    ASSERT_TRUE(waitUntil([&] { return warm.cachedShareableContent().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
}

// The monitors change (`xrandr --setmonitor` on a server of the test's own) after the first load
// has read them and before it ends: what it read is not kept, and the next caller gets the
// monitors of now.
TEST_F(RecordingCoordinatorTest, MonitorsChangedDuringTheFirstLoadAreNotCachedStale)
{
    if (!haveX11())
        GTEST_SKIP() << "no X server (DISPLAY unset)";
    // Declared before the coordinator, as is the variable below, so both outlive it: the
    // coordinator is destroyed while its server is still running.
    PrivateXServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    DisplayVariable onServer(server.name().c_str());
    RecordingCoordinator c;
    std::atomic<int> loads { 0 };
    std::atomic<bool> read { false };
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    // Reads the real monitors and then holds back the first result, which puts the change of
    // monitors between the reading and the end of the load. Later loads are not held.
    c.setShareableContentLoader([&loads, &read, open] {
        auto content = RecordingPreparation::loadShareableContent();
        if (++loads == 1) {
            read = true;
            open.wait();
        }
        return content;
    });
    std::optional<ShareableContentSnapshot> served;
    auto take = [](RecordingCoordinator& coordinator,
                    std::optional<ShareableContentSnapshot>& out) -> QCoro::Task<> {
        out = co_await coordinator.loadShareableContent(false, true);
    };
    auto first = take(c, served);
    // The monitors may change only once the first load has read them; otherwise it would see the
    // new ones and there would be no stale copy to test.
    ASSERT_TRUE(waitUntil([&] { return read.load(); }));
    // Splits the screen into two monitors side by side, each 960 x 1080 pixels: one at x = 0 and
    // one at x = 960, together 1920 wide. The numbers after the slashes are millimetres, and the
    // star makes "Right" the primary.
    for (const std::vector<std::string>& monitor :
        { std::vector<std::string> { "Left", "960/254x1080/286+0+0", "none" },
            { "*Right", "960/254x1080/286+960+0", "screen" } })
        ASSERT_EQ(runProgram({ "xrandr", "-d", server.name(), "--setmonitor", monitor[0],
                                 monitor[1], monitor[2] })
                      .exitCode,
            0);
    gate->set_value();
    // True when the content shows the new monitors, both 960 wide. The test for an empty list is
    // needed because all_of is true for a list without elements.
    auto halves = [](const std::optional<ShareableContentSnapshot>& content) {
        return content && !content->displays.empty()
            && std::all_of(content->displays.begin(), content->displays.end(),
                [](const ShareableDisplay& d) { return d.frame.width == 960; });
    };
    // The first caller may get what was read as the change came; nothing keeps it after.
    ASSERT_TRUE(waitUntil([&] { return served.has_value(); }));
    // Waited for, since news of the change reaches the coordinator in its own time. Either outcome
    // is fine: an emptied cache or one that already holds the new monitors.
    EXPECT_TRUE(waitUntil([&] {
        const auto& cached = c.cachedShareableContent();
        return !cached || halves(cached);
    })) << "the screen read before the change stays cached";
    // Not forced, so a stale copy, had one been kept, would be served here and fail the check.
    EXPECT_TRUE(halves(awaitValue(c.loadShareableContent(false, false))));
}

TEST_F(RecordingCoordinatorTest, TheMagnifierShortcutReachesOnlyTheNewestCoordinator)
{
    FakeWindows fakes;
    auto first = std::make_unique<RecordingCoordinator>(fakes.windows());
    auto& shortcut = fakes.shortcuts->handlers[KeyboardShortcuts::ShortcutKey::toggleMagnifier];
    // Checks that building the coordinator registered a handler before the test calls it.
    ASSERT_TRUE(shortcut);
    shortcut();
    ASSERT_TRUE(waitUntil([&] { return first->cursorOverlayController().isMagnifierEnabled(); }));

    auto second = std::make_unique<RecordingCoordinator>(fakes.windows());
    // Looked up again because the second coordinator has registered its own handler under the same
    // key in the shared fakes.
    fakes.shortcuts->handlers[KeyboardShortcuts::ShortcutKey::toggleMagnifier]();
    ASSERT_TRUE(waitUntil([&] { return second->cursorOverlayController().isMagnifierEnabled(); }));
    // The first press switched this magnifier on. Had the second press reached it as well, it
    // would have been switched off again.
    EXPECT_TRUE(first->cursorOverlayController().isMagnifierEnabled()) << "untouched";
    second.reset();
    fakes.shortcuts
        ->handlers[KeyboardShortcuts::ShortcutKey::toggleMagnifier](); // finds no coordinator
    // Shows that the last press did not fall back to the older coordinator: its magnifier was
    // still on, so one direct toggle switches it off.
    first->cursorOverlayController().toggleMagnifier();
    EXPECT_FALSE(first->cursorOverlayController().isMagnifierEnabled());
}

TEST_F(RecordingCoordinatorTest, AnIOSDeviceRecordingEndsCompletedOrFailedAndThenIdle)
{
    auto alerts = std::make_shared<FakeAlerts>();
    // The presenter is shared by the whole process, so it is taken out again at the end of the
    // test.
    ErrorReporter::setAlertPresenter(alerts);
    RecordingCoordinator c;
    std::vector<RecordingState> states;
    // Collects the states in order, because completed and failed give way to idle soon after and
    // could be missed by asking for the current state.
    QObject::connect(&c, &RecordingCoordinator::recordingStateChanged,
        [&](const RecordingState& s) { states.push_back(s); });
    auto delegate = c.iOSDeviceDelegate().lock();
    ASSERT_TRUE(delegate);

    delegate->deviceRecordingDidFinish(dir / "iOS-Recording-2025-01-01T10-00-00Z.mov");
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states[0], RecordingState::completed(dir / "iOS-Recording-2025-01-01T10-00-00Z.mov"));
    EXPECT_EQ(states[1], RecordingState::idle());

    // Cleared before each callback, so the wait for two states counts only those of the new one.
    states.clear();
    delegate->deviceRecordingDidFail(RecordingError::streamInterrupted());
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states[0], RecordingState::failed(RecordingError::streamInterrupted()));
    EXPECT_EQ(states[1], RecordingState::idle());
    // Exactly one alert after two callbacks: the completed recording raised none.
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "Recording Failed");
    EXPECT_EQ(alerts->alerts[0].message,
        "iOS device recording failed\n\n"
            + std::string(RecordingError::streamInterrupted().what()));

    states.clear();
    // An error that is not a RecordingError. The state carries captureDeviceUnavailable in its
    // place, while the alert still shows the original text.
    delegate->deviceRecordingDidFail(std::runtime_error("The device was unplugged"));
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states[0], RecordingState::failed(RecordingError::captureDeviceUnavailable()));
    EXPECT_EQ(
        alerts->alerts.back().message, "iOS device recording failed\n\nThe device was unplugged");
    ErrorReporter::setAlertPresenter(nullptr);
}

TEST_F(RecordingCoordinatorTest, KeepsEachStudioEditorWindowUntilItCloses)
{
    FakeWindows fakes;
    RecordingCoordinator c(fakes.windows());
    c.openStudioEditor(dir / "Recording-2025-01-01-10-00-00");
    // Opening the same folder again gives a second window; the first is not reused.
    c.openStudioEditor(dir / "Recording-2025-01-01-10-00-00");
    ASSERT_EQ(c.studioEditorWindows().size(), 2u);
    // The fake keeps only weak pointers, so the coordinator's list has to keep the windows alive.
    // The locked pointer keeps this one valid while close() takes it off that list.
    auto firstWindow = fakes.studioEditor->opened[0].lock();
    EXPECT_EQ(firstWindow->title, "Studio Editor - Recording-2025-01-01-10-00-00");
    firstWindow->close();
    ASSERT_EQ(c.studioEditorWindows().size(), 1u);
    EXPECT_EQ(c.studioEditorWindows()[0], fakes.studioEditor->opened[1].lock());
    // A null window matches no entry, so the list stays as it is.
    c.studioEditorWindowWillClose(nullptr);
    EXPECT_EQ(c.studioEditorWindows().size(), 1u);

    // Built without the set of windows, the coordinator has nothing to open an editor with; the
    // call does nothing and is not an error.
    RecordingCoordinator withoutWindows;
    withoutWindows.openStudioEditor(dir / "Recording-2025-01-01-10-00-00");
    EXPECT_TRUE(withoutWindows.studioEditorWindows().empty());
}

TEST_F(RecordingCoordinatorTest, InstallsTheSixSystemEventObserversOnce)
{
    RecordingCoordinator c;
    c.installSystemEventObservers();
    // A second install must add nothing; otherwise the count would be 12 and events would be
    // handled twice.
    c.installSystemEventObservers();
    EXPECT_EQ(c.systemEventObserverCount(), 6u);
    c.removeSystemEventObservers();
    EXPECT_EQ(c.systemEventObserverCount(), 0u);
}

TEST_F(RecordingCoordinatorTest, LogsAStreamErrorWithItsUserInfoOnlyWhenThereIsSome)
{
    using platform::CaptureStreamError;
    // Both messages go into one capture and are compared as a whole, so an extra userInfo line
    // after the first error would fail the test as surely as a missing one after the second.
    testing::internal::CaptureStdout();
    RecordingCoordinator::logStreamError(
        CaptureStreamError(CaptureStreamError::Code::grabFailed, "No picture"));
    RecordingCoordinator::logStreamError(CaptureStreamError(
        CaptureStreamError::Code::windowUnavailable, "Gone", { { "window", "0x1e00007" } }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "🛑 Capture stream error: qv.platform.CaptureStream (3) - No picture\n"
        "🛑 Capture stream error: qv.platform.CaptureStream (2) - Gone\n"
        "   userInfo: [\"window\": \"0x1e00007\"]\n");
}

TEST_F(RecordingCoordinatorTest, PrewarmsOneCameraPerNameAndStopsIt)
{
    // A switch for the whole process, set back below. The inner block ends first, so its
    // coordinator is destroyed while the synthetic camera still exists.
    platform::CameraDirectory::setSyntheticCameraEnabled(true);
    {
        RecordingCoordinator c;
        c.prewarmCamera(std::nullopt);
        auto engine = c.cameraEngine();
        ASSERT_TRUE(engine);
        EXPECT_EQ(c.prewarmedCameraDeviceName(), "default");
        // No name, an empty name and "default" all mean the default camera, so the engine that is
        // already warm is kept.
        c.prewarmCamera(std::string());
        c.prewarmCamera(std::string("default"));
        EXPECT_EQ(c.cameraEngine(), engine) << "one engine for the one name";
        c.prewarmCamera(std::string("Synthetic Camera"));
        EXPECT_NE(c.cameraEngine(), engine);
        EXPECT_EQ(c.prewarmedCameraDeviceName(), "Synthetic Camera");
        // An unknown name falls back to a camera that is there, but the name remembered is the one
        // asked for, not that of the device in use.
        c.prewarmCamera(std::string("Camera Nobody Has"));
        ASSERT_TRUE(c.cameraEngine());
        EXPECT_EQ(c.cameraEngine()->currentDevice()->localizedName, "Synthetic Camera");
        EXPECT_EQ(c.prewarmedCameraDeviceName(), "Camera Nobody Has");
        c.stopPrewarmedCamera();
        EXPECT_FALSE(c.cameraEngine());
        EXPECT_FALSE(c.prewarmedCameraDeviceName());
    }
    platform::CameraDirectory::setSyntheticCameraEnabled(false);
    if (!CameraCaptureEngine::discoverCameras().empty())
        return; // a real camera is attached: the no-camera case can't be shown here
    RecordingCoordinator c;
    // Started only now, after the return above, so a capture is not left open when a real camera
    // ends the test early.
    testing::internal::CaptureStdout();
    c.prewarmCamera(std::string("default"));
    // The engines above may still report their own start from their queues: look for our line.
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
        testing::HasSubstr("⚠️ Prewarm camera failed: device not found\n"));
    // A failed prewarm leaves neither an engine nor a name behind, the same as after
    // stopPrewarmedCamera().
    EXPECT_FALSE(c.cameraEngine());
    EXPECT_FALSE(c.prewarmedCameraDeviceName());
}
