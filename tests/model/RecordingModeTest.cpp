#include "model/RecordingMode.h"
#include "model/RecordingState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace qv;
using namespace std::chrono_literals;

namespace {

platform::ShareableDisplay display(uint32_t id, std::string name = "DP-1")
{
    platform::ShareableDisplay d;
    d.displayID = id;
    d.name = std::move(name);
    return d;
}

platform::ShareableWindow window(uint32_t id, std::string title = "")
{
    platform::ShareableWindow w;
    w.windowID = id;
    w.title = std::move(title);
    return w;
}

platform::ShareableApplication app(std::string bundle, int32_t pid)
{
    return { std::move(bundle), "App", pid };
}

platform::CaptureDevice device(std::string id, std::string name = "iPad")
{
    platform::CaptureDevice d;
    d.uniqueID = std::move(id);
    d.localizedName = std::move(name);
    d.kind = platform::CaptureDeviceKind::iOSDevice;
    return d;
}

} // namespace

TEST(RecordingModeTest, EqualityByIdentityOfTheCapturedThing)
{
    struct Row {
        const char* what;
        RecordingMode a, b;
        bool equal;
    };
    const platform::Rect r { 10, 10, 200, 100 };
    const std::vector<Row> rows = {
        { "same display id, other objects", RecordingMode::screen(display(1, "DP-1")),
            RecordingMode::screen(display(1, "renamed")), true },
        { "other display", RecordingMode::screen(display(1)), RecordingMode::screen(display(2)),
            false },
        { "area, same rect", RecordingMode::screenArea(display(1), r),
            RecordingMode::screenArea(display(1), r), true },
        { "area, other origin", RecordingMode::screenArea(display(1), r),
            RecordingMode::screenArea(display(1), { 11, 10, 200, 100 }), false },
        { "area, other size", RecordingMode::screenArea(display(1), r),
            RecordingMode::screenArea(display(1), { 10, 10, 200, 101 }), false },
        { "area, mirrored form of the same rect", RecordingMode::screenArea(display(1), r),
            RecordingMode::screenArea(display(1), { 210, 110, -200, -100 }), true },
        { "area, other display", RecordingMode::screenArea(display(1), r),
            RecordingMode::screenArea(display(2), r), false },
        { "screen vs area on one display", RecordingMode::screen(display(1)),
            RecordingMode::screenArea(display(1), r), false },
        { "window by id", RecordingMode::window(window(7, "a")),
            RecordingMode::window(window(7, "b")), true },
        { "windows, same order", RecordingMode::windows({ window(1), window(2) }),
            RecordingMode::windows({ window(1), window(2) }), true },
        { "windows, other order", RecordingMode::windows({ window(1), window(2) }),
            RecordingMode::windows({ window(2), window(1) }), false },
        { "windows, prefix", RecordingMode::windows({ window(1) }),
            RecordingMode::windows({ window(1), window(2) }), false },
        { "windows, both empty", RecordingMode::windows({}), RecordingMode::windows({}), true },
        { "window vs windows", RecordingMode::window(window(1)),
            RecordingMode::windows({ window(1) }), false },
        { "apps, other instances", RecordingMode::application({ app("org.a", 1), app("org.b", 2) }),
            RecordingMode::application({ app("org.a", 10), app("org.b", 20) }), true },
        { "apps, other order", RecordingMode::application({ app("org.a", 1), app("org.b", 2) }),
            RecordingMode::application({ app("org.b", 2), app("org.a", 1) }), false },
        { "system audio", RecordingMode::systemAudio(), RecordingMode::systemAudio(), true },
        { "device by unique id", RecordingMode::iOSDevice(device("abc")),
            RecordingMode::iOSDevice(device("abc")), true },
        { "other device", RecordingMode::iOSDevice(device("abc")),
            RecordingMode::iOSDevice(device("xyz")), false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.a == row.b, row.equal);
        EXPECT_EQ(row.b == row.a, row.equal);
    }

    // One mode of each kind, built twice with other incidental details: equal only to its twin,
    // never to a mode of another kind.
    const std::vector<RecordingMode> modes = {
        RecordingMode::screen(display(1)),
        RecordingMode::screenArea(display(1), r),
        RecordingMode::window(window(1)),
        RecordingMode::windows({ window(1) }),
        RecordingMode::application({ app("org.a", 1) }),
        RecordingMode::systemAudio(),
        RecordingMode::iOSDevice(device("1")),
    };
    const std::vector<RecordingMode> twins = {
        RecordingMode::screen(display(1, "renamed")),
        RecordingMode::screenArea(display(1, "renamed"), { 10, 10, 200, 100 }),
        RecordingMode::window(window(1, "retitled")),
        RecordingMode::windows({ window(1, "retitled") }),
        RecordingMode::application({ app("org.a", 99) }),
        RecordingMode::systemAudio(),
        RecordingMode::iOSDevice(device("1", "Ann's iPad")),
    };
    ASSERT_EQ(modes.size(), twins.size());
    for (std::size_t i = 0; i < modes.size(); ++i)
        for (std::size_t j = 0; j < twins.size(); ++j)
            EXPECT_EQ(modes[i] == twins[j], i == j)
                << modes[i].displayName() << " / " << twins[j].displayName();
}

TEST(RecordingModeTest, NamesAndClassification)
{
    struct Row {
        RecordingMode mode;
        const char* name;
        bool audioOnly;
    };
    const std::vector<Row> rows = {
        { RecordingMode::screen(display(1)), "Screen Recording", false },
        { RecordingMode::screenArea(display(1), {}), "Area Recording", false },
        { RecordingMode::window(window(1)), "Window Recording", false },
        { RecordingMode::windows({}), "Multi-Window Recording", false },
        { RecordingMode::application({}), "Application Recording", false },
        { RecordingMode::systemAudio(), "Audio Recording", true },
        { RecordingMode::iOSDevice(device("x")), "iOS Device Recording", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.mode.displayName(), row.name);
        EXPECT_EQ(row.mode.isAudioOnly(), row.audioOnly);
        EXPECT_EQ(row.mode.hasVideo(), !row.audioOnly);
    }
}

TEST(RecordingStateTest, PredicatesAndNames)
{
    const auto now = std::chrono::system_clock::now();
    struct Row {
        RecordingState state;
        const char* name;
        bool recording, paused;
    };
    const std::vector<Row> rows = {
        { RecordingState::idle(), "Idle", false, false },
        { RecordingState::preparing(), "Preparing...", false, false },
        { RecordingState::ready(), "Ready", false, false },
        { RecordingState::recording(now), "Recording", true, false },
        { RecordingState::paused(now, 3.0), "Paused", false, true },
        { RecordingState::finalizing(), "Finalizing...", false, false },
        { RecordingState::completed("/tmp/a.mov"), "Completed", false, false },
        { RecordingState::failed(RecordingError::streamInterrupted()), "Failed", false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RecordingState& s = row.state;
        EXPECT_EQ(s.displayName(), row.name);
        EXPECT_EQ(s.isRecording(), row.recording);
        EXPECT_EQ(s.isPaused(), row.paused);
        EXPECT_EQ(s.isActive(), row.recording || row.paused);
        EXPECT_EQ(s.canPause(), row.recording);
        EXPECT_EQ(s.canResume(), row.paused);
        EXPECT_EQ(s.canStop(), row.recording || row.paused);
    }
    EXPECT_EQ(RecordingState(), RecordingState::idle());
}

TEST(RecordingStateTest, EqualOnlyToTheSameCaseWithTheSamePayload)
{
    using S = RecordingState;
    const auto t = std::chrono::system_clock::now();
    // Each case built twice: through its factory and from its plain record, with payloads made
    // apart, so no comparison sets a value against itself.
    const std::vector<S> built = {
        S::idle(),
        S::preparing(),
        S::ready(),
        S::recording(t),
        S::paused(t, 2.5),
        S::finalizing(),
        S::completed("/tmp/a.mov"),
        S::failed(RecordingError::fileWriteError("x")),
    };
    const std::vector<S> fromRecords = {
        S(S::Value { S::Idle {} }),
        S(S::Value { S::Preparing {} }),
        S(S::Value { S::Ready {} }),
        S(S::Value { S::Recording { t + 0s } }),
        S(S::Value { S::Paused { t, 5.0 / 2 } }),
        S(S::Value { S::Finalizing {} }),
        S(S::Value { S::Completed { std::filesystem::path("/tmp") / "a.mov" } }),
        // Failed states compare by description: the same text from another source is equal.
        S(S::Value { S::Failed {
            RecordingError::fileWriteError(std::make_exception_ptr(std::runtime_error("x"))) } }),
    };
    ASSERT_EQ(built.size(), fromRecords.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
        for (std::size_t j = 0; j < fromRecords.size(); ++j) {
            SCOPED_TRACE(std::string(built[i].displayName()) + " / "
                + std::string(fromRecords[j].displayName()));
            EXPECT_EQ(built[i] == fromRecords[j], i == j);
            EXPECT_EQ(fromRecords[j] == built[i], i == j);
        }
    }

    // The same case with another payload.
    const std::pair<S, S> differing[] = {
        { S::recording(t), S::recording(t + 1s) },
        { S::paused(t, 2.5), S::paused(t, 2.0) },
        { S::paused(t, 2.5), S::paused(t + 1s, 2.5) },
        { S::completed("/tmp/a.mov"), S::completed("/tmp/b.mov") },
        { S::failed(RecordingError::fileWriteError("x")),
            S::failed(RecordingError::fileWriteError("y")) },
        { S::failed(RecordingError::fileWriteError("x")),
            S::failed(RecordingError::invalidConfiguration("x")) },
    };
    for (const auto& [a, b] : differing) {
        SCOPED_TRACE(a.displayName());
        EXPECT_FALSE(a == b);
        EXPECT_FALSE(b == a);
    }
}
