// The application, running, hears of a change of the monitors (`xrandr --setmonitor`, then
// `--delmonitor`, on the test's Xvfb): the display it records from its bar is the primary
// monitor of now, not the screen it cached before, the pointer's highlight lies on the pointer
// on screen and in the movie, and monitors removed leave nothing of theirs behind. The monitors
// are put back as they were, whatever the outcome.
#include "recording/RecordingCoordinator.h"
#include "ui/shell/QuorvantelisApp.h"

#include "AppTestSettings.h"
#include "AppTestWindows.h"
#include "MovieProbe.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "XTestInput.h"
#include "platform/desktop/SettingsStore.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace qv;
using qv::test::waitUntil;

constexpr int kSide = 80; // the square around the pointer looked at in the movie

bool xrandr(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xrandr");
    return test::runProgram(arguments).exitCode == 0;
}

// How many pixels of the square of `kSide` centred on `at`, in each picture of the movie, are
// not white.
std::vector<int> markedPixelsAround(const std::filesystem::path& movie, QPoint at)
{
    const auto out = test::runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map",
        "0:v:0", "-fps_mode", "passthrough", "-vf",
        "crop=w=" + std::to_string(kSide) + ":h=" + std::to_string(kSide) + ":x="
            + std::to_string(at.x() - kSide / 2) + ":y=" + std::to_string(at.y() - kSide / 2),
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-" });
    const size_t frameBytes = size_t(kSide) * kSide * 3;
    std::vector<int> counts;
    for (size_t frame = 0; frame + frameBytes <= out.output.size(); frame += frameBytes) {
        int marked = 0;
        for (size_t i = frame; i < frame + frameBytes; i += 3)
            marked += std::min({ uint8_t(out.output[i]), uint8_t(out.output[i + 1]),
                          uint8_t(out.output[i + 2]) })
                < 200;
        counts.push_back(marked);
    }
    return counts;
}

// The display a Display recording takes, as the bar asks for it.
platform::Rect primaryDisplayFrame(RecordingCoordinator& coordinator)
{
    std::optional<platform::ShareableDisplay> display;
    test::runTask([](RecordingCoordinator& c,
                      std::optional<platform::ShareableDisplay>& out) -> QCoro::Task<> {
        out = co_await c.resolvePrimaryDisplay();
    }(coordinator, display));
    return display ? display->frame : platform::Rect();
}

class MonitorChangeIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
        platform::SettingsStore::resetShared(dir / "settings");
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        test::useAppTestRecordingSettings(out);
        platform::SettingsStore::shared().setValue(QStringLiteral("highlightCursor"), true);
    }
    void TearDown() override
    {
        for (const char* name : { "Left", "Right" })
            xrandr({ "--delmonitor", name });
        platform::SettingsStore::resetShared();
    }

    test::TempDir dir;
    std::filesystem::path out = dir / "out";
    test::X11TestWindows x;
};

} // namespace

TEST_F(MonitorChangeIntegrationTest, RecordsTheCurrentPrimaryMonitorWithTheHighlightOnThePointer)
{
    // Another program's white window under where the pointer goes: the highlight shows on it.
    test::X11TestWindows::Options other;
    other.pid = 0;
    other.title = "White window";
    x.create(1300, 400, 200, 200, 0xffffff, other);
    const QPoint pointer(1400, 500);

    ui::QuorvantelisApp app;
    ASSERT_TRUE(app.launch({}));
    auto& coordinator = app.recordingCoordinator();
    auto* bar = app.mainWindow();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    // The content as the app caches it: one monitor, the whole screen.
    EXPECT_EQ(primaryDisplayFrame(coordinator), platform::Rect(0, 0, 1920, 1080));
    ASSERT_TRUE(coordinator.cachedShareableContent());

    // Two halves, the right one primary.
    ASSERT_TRUE(xrandr({ "--setmonitor", "Left", "960/254x1080/286+0+0", "none" }));
    ASSERT_TRUE(xrandr({ "--setmonitor", "*Right", "960/254x1080/286+960+0", "screen" }));
    EXPECT_TRUE(waitUntil([&] { return !coordinator.cachedShareableContent(); }))
        << "the cache outlives the change";
    ASSERT_TRUE(waitUntil(
        [&] { return QGuiApplication::primaryScreen()->geometry() == QRect(960, 0, 960, 1080); }));

    const auto before = test::moviesIn(out);
    ASSERT_TRUE(waitUntil([&] {
        bar = app.mainWindow();
        return bar && bar->isVisible()
            && test::clickOnTop(x, static_cast<uint32_t>(bar->winId()),
                bar->findChild<QAbstractButton*>(QStringLiteral("recordButton"))
                    ->mapToGlobal(QPoint(4, 4)));
    })) << "the bar's Record is on top";
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator.recordingState().isRecording(); }, std::chrono::seconds(30)));
    test::XTestInput input(x.connection(), x.root());
    input.moveTo(pointer);
    // On screen: the highlight's window centred on the pointer.
    EXPECT_TRUE(waitUntil([&] {
        const auto highlight = test::viewableWindowTitled(x, "Mouse Pointer");
        if (!highlight)
            return false;
        const QPoint centre = highlight->frame.topLeft()
            + QPoint(highlight->frame.width() / 2, highlight->frame.height() / 2);
        return (centre - pointer).manhattanLength() <= 1;
    })) << "the highlight is not on the pointer";
    const auto written = [&] { return coordinator.frameStatistics().written; };
    const auto movedAt = written();
    EXPECT_TRUE(waitUntil([&] { return written() >= movedAt + 15; }, std::chrono::seconds(30)));
    test::runTask(coordinator.stopRecording());
    ASSERT_TRUE(
        waitUntil([&] { return coordinator.recordingState().kind() == RecordingState::Kind::idle; },
            std::chrono::seconds(60)));
    std::filesystem::path movie;
    for (const auto& file : test::moviesIn(out))
        if (std::find(before.begin(), before.end(), file) == before.end())
            movie = file;
    ASSERT_FALSE(movie.empty());

    // The movie is the right monitor, with the highlight on the pointer once it moved there.
    const auto video = test::streamOf(test::probeMovie(movie), "video");
    EXPECT_EQ(video["width"], 960);
    EXPECT_EQ(video["height"], 1080);
    const auto marked = markedPixelsAround(movie, pointer - QPoint(960, 0));
    ASSERT_GE(marked.size(), 15u);
    // The pictures after the move (the stop takes the overlay down before the last ones).
    EXPECT_GE(std::count_if(marked.begin(), marked.end(), [](int n) { return n >= 100; }), 5)
        << "no highlight where the pointer is";

    // Monitors removed: the whole screen again, and neither half listed.
    ASSERT_TRUE(xrandr({ "--delmonitor", "Left" }));
    ASSERT_TRUE(xrandr({ "--delmonitor", "Right" }));
    EXPECT_TRUE(waitUntil([&] { return !coordinator.cachedShareableContent(); }));
    EXPECT_EQ(primaryDisplayFrame(coordinator), platform::Rect(0, 0, 1920, 1080));
    ASSERT_TRUE(coordinator.cachedShareableContent());
    for (const auto& display : coordinator.cachedShareableContent()->displays)
        EXPECT_TRUE(display.name != "Left" && display.name != "Right") << display.name;
}
