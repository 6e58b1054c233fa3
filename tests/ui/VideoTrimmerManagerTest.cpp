// The trimmer window manager (offscreen): what it refuses to open and says on the console, one
// window per movie however often it is asked, closing them all, where a window with work to
// lose asks first and stays until answered, and a closed window taking all it held with it.
#include "ui/trimmer/VideoTrimmerManager.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/core/ProcessMemory.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerView.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <fstream>

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

namespace {

int trimmerWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<VideoTrimmerView*>(widget) != nullptr;
    return count;
}

class VideoTrimmerManagerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new test::TempDir;
        ASSERT_TRUE(test::makeMovie(*dir / "clip.mov", "testsrc2=size=320x180:rate=30", 1));
    }
    static void TearDownTestSuite() { delete dir; }
    void TearDown() override
    {
        manager().discardAllTrimmers();
        EXPECT_TRUE(waitUntil([] { return manager().openCount() == 0; }));
    }
    static VideoTrimmerManager& manager() { return VideoTrimmerManager::shared(); }
    // A copy of the movie under `name`.
    static std::filesystem::path movie(const std::string& name)
    {
        const auto file = *dir / name;
        std::filesystem::copy_file(
            *dir / "clip.mov", file, std::filesystem::copy_options::overwrite_existing);
        return file;
    }
    static test::TempDir* dir;
};

test::TempDir* VideoTrimmerManagerTest::dir = nullptr;

} // namespace

TEST_F(VideoTrimmerManagerTest, RefusesAMissingFileOrAnotherFormatWithTheirConsoleLines)
{
    std::ofstream(*dir / "clip.mkv") << "not looked at";
    std::ofstream(*dir / "clip") << "not looked at";
    const struct {
        std::filesystem::path file;
        std::string line;
    } cases[] = {
        { *dir / "gone.mov", "Video file not found: " + (*dir / "gone.mov").string() },
        // Whether the file exists is asked first.
        { *dir / "gone.mkv", "Video file not found: " + (*dir / "gone.mkv").string() },
        { *dir / "clip.mkv", "Unsupported video format: mkv" },
        { *dir / "clip", "Unsupported video format: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testing::internal::CaptureStdout();
        manager().openTrimmer(c.file);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find(c.line + "\n"), std::string::npos) << said;
        EXPECT_FALSE(manager().isTrimmerOpen(c.file));
        EXPECT_EQ(manager().openCount(), 0u);
        EXPECT_EQ(trimmerWindows(), 0);
    }
}

TEST_F(VideoTrimmerManagerTest, OneWindowPerMovieBroughtBackByASecondOpenEvenOnceTheFileIsGone)
{
    // The extension's case does not matter.
    const auto file = movie("Take.MOV");
    manager().openTrimmer(file);
    VideoTrimmerView* window = manager().trimmer(file);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Video Trimmer - Take.MOV");
    // 1200 by 750, or as much as its screen holds with the window's frame (the offscreen one is
    // 800 wide), its minimum lowered to that.
    const QSize frame = window->frameGeometry().size() - window->size();
    EXPECT_EQ(window->size(),
        QSize(1200, 750).boundedTo(window->screen()->availableGeometry().size() - frame));
    ASSERT_TRUE(waitUntil([&] { return !window->model().isLoading(); }, std::chrono::seconds(30)));

    // Hidden behind, and the file removed since: the same window comes back, nothing new.
    window->hide();
    std::filesystem::remove(file);
    testing::internal::CaptureStdout();
    manager().openTrimmer(file);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout().find("Video file not found"), std::string::npos);
    EXPECT_EQ(manager().trimmer(file), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(manager().openCount(), 1u);
    EXPECT_EQ(trimmerWindows(), 1);

    // Closed, it is forgotten: the next open of the movie makes a new window.
    movie("Take.MOV");
    manager().closeTrimmer(file);
    ASSERT_TRUE(waitUntil([&] { return !manager().isTrimmerOpen(file); }));
    ASSERT_TRUE(waitUntil([] { return trimmerWindows() == 0; }));
    manager().openTrimmer(file);
    ASSERT_TRUE(manager().trimmer(file));
    EXPECT_EQ(manager().openCount(), 1u);
    EXPECT_EQ(trimmerWindows(), 1);
}

TEST_F(VideoTrimmerManagerTest, CloseAllClosesEveryWindowAndOneWithWorkToLoseOnceAnswered)
{
    const std::filesystem::path files[] = { movie("a.mov"), movie("b.mp4"), movie("c.m4v") };
    for (const auto& file : files)
        manager().openTrimmer(file);
    ASSERT_EQ(manager().openCount(), 3u);
    for (const auto& file : files)
        ASSERT_TRUE(waitUntil([&] { return !manager().trimmer(file)->model().isLoading(); },
            std::chrono::seconds(30)));
    // An edit that no export has taken.
    VideoTrimmerView* edited = manager().trimmer(files[1]);
    edited->model().setBackgroundEnabled(true);

    manager().closeAllTrimmers();
    ASSERT_TRUE(waitUntil([&] { return manager().openCount() == 1; }));
    EXPECT_EQ(manager().trimmer(files[1]), edited);
    ASSERT_TRUE(edited->currentAlert());
    EXPECT_EQ(edited->currentAlert()->text(), "Close Video Trimmer?");
    test::buttonNamed(edited->currentAlert(), "Close")->click();
    EXPECT_TRUE(waitUntil([&] { return manager().openCount() == 0; }));
    EXPECT_TRUE(waitUntil([] { return trimmerWindows() == 0; }));
}

// A closed window goes, and with it its players, their decoding threads and the camera's; what
// they freed goes back to the system.
TEST_F(VideoTrimmerManagerTest, AClosedWindowTakesItsPlayersAndTheirThreadsAndGivesTheMemoryBack)
{
    const auto file = *dir / "played.mov";
    ASSERT_TRUE(test::makeMovie(file, "testsrc2=size=320x180:rate=30", 3, true));
    manager().openTrimmer(file);
    QPointer<VideoTrimmerView> window = manager().trimmer(file);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return !window->model().isLoading(); }, std::chrono::seconds(30)));
    const std::weak_ptr<platform::Player> player = window->model().playerView().player();
    const std::weak_ptr<platform::Player> camera = window->cameraPlayer();
    ASSERT_FALSE(player.expired());
    window->togglePlayback();
    ASSERT_TRUE(waitUntil([&] { return window->model().playbackClock().currentTime() > 0.3; },
        std::chrono::seconds(30)));
    EXPECT_GT(test::threadsNamed("qv-video"), 0);

    const auto asked = platform::ProcessMemory::backgroundReleasesAsked();
    manager().closeTrimmer(file);
    ASSERT_TRUE(waitUntil([&] { return !window; }));
    EXPECT_TRUE(player.expired());
    EXPECT_TRUE(camera.expired());
    for (const char* name : { "qv-video", "qv-audio", "qv-prefetch" })
        EXPECT_TRUE(waitUntil([&] { return test::threadsNamed(name) == 0; })) << name;
    EXPECT_TRUE(waitUntil([&] {
        const auto now = platform::ProcessMemory::backgroundReleasesAsked();
        return now > asked && platform::ProcessMemory::backgroundReleasesServed() >= now;
    }));
}
