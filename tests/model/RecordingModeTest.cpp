#include "model/RecordingMode.h"
#include "model/RecordingState.h"

#include <gtest/gtest.h>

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

platform::CaptureDevice device(std::string id)
{
    platform::CaptureDevice d;
    d.uniqueID = std::move(id);
    d.kind = platform::CaptureDeviceKind::IOSDevice;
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

TEST(RecordingStateTest, Equality)
{
    const auto t = std::chrono::system_clock::now();
    EXPECT_EQ(RecordingState::preparing(), RecordingState::preparing());
    EXPECT_NE(RecordingState::preparing(), RecordingState::ready());
    EXPECT_EQ(RecordingState::recording(t), RecordingState::recording(t));
    EXPECT_NE(RecordingState::recording(t), RecordingState::recording(t + 1s));
    EXPECT_EQ(RecordingState::paused(t, 2.5), RecordingState::paused(t, 2.5));
    EXPECT_NE(RecordingState::paused(t, 2.5), RecordingState::paused(t, 2.0));
    EXPECT_NE(RecordingState::paused(t, 2.5), RecordingState::paused(t + 1s, 2.5));
    EXPECT_EQ(RecordingState::completed("/tmp/a.mov"), RecordingState::completed("/tmp/a.mov"));
    EXPECT_NE(RecordingState::completed("/tmp/a.mov"), RecordingState::completed("/tmp/b.mov"));

    // Failed states compare by description: different cases with one text are equal, one case
    // whose underlying errors differ is not.
    EXPECT_EQ(RecordingState::failed(RecordingError::fileWriteError("x")),
        RecordingState::failed(
            RecordingError::fileWriteError(std::make_exception_ptr(std::runtime_error("x")))));
    EXPECT_NE(RecordingState::failed(RecordingError::fileWriteError("x")),
        RecordingState::failed(RecordingError::fileWriteError("y")));
    EXPECT_EQ(RecordingState::failed(RecordingError::invalidConfiguration("r")),
        RecordingState::failed(RecordingError::invalidConfiguration("r")));
}
