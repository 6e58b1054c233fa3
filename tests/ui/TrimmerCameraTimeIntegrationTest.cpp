// The trimmer's camera picture shows the screen's time: a package whose screen movie (30 frames a
// second, with sound) and camera movie (24 a second) each show their own frame number in nine
// black and white bars, opened in the trimmer window on the X server at its opening size and at
// the screen's. The preview as the server shows it is read region by region: the frame number of
// the screen's picture and of the camera's. After a click on the timeline and after each pause
// (after two seconds of playing, and after short plays) both frames are the export's of the time
// shown (the last at or before it); while playing, the camera's frame lies within a frame of the
// screen's, taking the median of the samples (before: the camera ran 67-148 ms ahead, the lead of
// the camera's clock over the sound's start). It prints how many pauses left either off. While the
// playhead is dragged through the window, the camera's frame follows the screen's (how closely is
// printed) and is the export's once the drag rests.

#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/TrimmerSettingsStore.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/playback/Player.h"
#include "platform/playback/VideoFrame.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

constexpr double kSeconds = 6;
constexpr double kScreenRate = 30, kCameraRate = 24;

// A movie of `size` at `rate` showing its frame number N in nine bars across, bit 0 on the left.
bool makeCountingMovie(
    const std::filesystem::path& file, const std::string& size, double rate, bool sound)
{
    std::vector<std::string> args = { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "color=c=black:s=" + size + ":r=" + std::to_string(rate) + ":d=" + std::to_string(kSeconds)
            + ",format=gray,geq=lum='255*mod(floor(N/pow(2\\,floor(X*9/W)))\\,2)'" };
    if (sound)
        args.insert(args.end(),
            { "-f", "lavfi", "-i", "sine=frequency=440:d=" + std::to_string(kSeconds) });
    args.insert(args.end(),
        { "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "30" });
    if (sound)
        args.insert(args.end(), { "-c:a", "aac", "-shortest" });
    args.push_back(file.string());
    return test::runProgram(args).exitCode == 0;
}

// The frame number that the part `source` of a counting picture drawn into `frame` of `image`
// shows; -1 where a bar is neither black nor white.
int frameNumberIn(const QImage& image, const platform::Rect& frame, const platform::Rect& source)
{
    int number = 0;
    for (int bit = 0; bit < 9; ++bit) {
        const double u = (bit + 0.5) / 9, v = 0.5;
        const int x = int(frame.x + (u - source.x) / source.width * frame.width);
        const int y = int(frame.y + (v - source.y) / source.height * frame.height);
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += qGray(image.pixel(std::clamp(x + dx, 0, image.width() - 1),
                    std::clamp(y + dy, 0, image.height() - 1)));
        const int level = sum / 9;
        if (level > 170)
            number |= 1 << bit;
        else if (level >= 85)
            return -1;
    }
    return number;
}

// The export's frame of a movie at `rate` for the time `t`: the last that starts at or before it.
int exportFrame(double t, double rate)
{
    return int(std::floor((t + 1e-3) * rate));
}

struct Shown {
    int screen = -1, camera = -1;
};

class TrimmerCameraTimeIntegrationTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!test::haveX11())
            return;
        dir = new test::TempDir;
        const auto package = *dir / "package";
        std::filesystem::create_directories(package);
        ASSERT_TRUE(makeCountingMovie(package / ".screen.mov", "640x360", kScreenRate, true));
        ASSERT_TRUE(makeCountingMovie(package / ".camera.mov", "360x360", kCameraRate, false));
        test::writeMetadata(
            package / ".metadata.json", RecordingMetadata(kSeconds, { 640, 360 }, 30));
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
    }

    // The frame numbers the server shows in the preview's screen and camera.
    static Shown shown(VideoTrimmerView& view)
    {
        TrimmerPreview& preview = view.preview();
        const QRect canvas
            = preview.canvasRect().toAlignedRect().translated(preview.mapTo(&view, QPoint()));
        const QImage image = view.screen()
                                 ->grabWindow(view.winId(), canvas.x(), canvas.y(), canvas.width(),
                                     canvas.height())
                                 .toImage();
        const CanvasLayout layout = preview.layoutAt(view.model().playbackClock().currentTime());
        Shown numbers;
        numbers.screen = frameNumberIn(image, layout.screen, platform::Rect(0, 0, 1, 1));
        if (layout.camera)
            numbers.camera = frameNumberIn(image, layout.camera->frame, layout.camera->source);
        return numbers;
    }

    // What a pause showed: frames off the export's for the time shown once the picture settled.
    struct Tally {
        int pauses = 0, cameraAhead = 0, screenBehind = 0;
    };

    // Waits for the export's frames of the time shown (the last picture of each movie that starts
    // at or before it) and says what showed. After a pause the playhead takes the player's paused
    // time once the main thread gets to it: the time shown is that one.
    static void expectExportsFrames(VideoTrimmerView& view, const char* when, bool paused = false)
    {
        auto& clock = view.model().playbackClock();
        const double before = clock.currentTime();
        if (paused) {
            const auto player = view.model().playerView().player();
            ASSERT_TRUE(waitUntil([&] {
                return !clock.isTicking()
                    && clock.currentTime() == std::max(0.0, player->currentTime().seconds());
            }));
        }
        const double t = clock.currentTime();
        const Shown expected { exportFrame(t, kScreenRate), exportFrame(t, kCameraRate) };
        // A time within the millisecond before a frame starts may show either frame.
        const Shown earlier { int(std::floor(t * kScreenRate)), int(std::floor(t * kCameraRate)) };
        const auto exact = [](int shown, int expected, int earlier) {
            return shown == expected || shown == earlier;
        };
        Shown last;
        const bool met = waitUntil(
            [&] {
                last = shown(view);
                return exact(last.screen, expected.screen, earlier.screen)
                    && exact(last.camera, expected.camera, earlier.camera);
            },
            std::chrono::seconds(3));
        std::printf("%s at %.4f s (%.4f s before it settled): screen frame %d (export %d), "
                    "camera frame %d (export %d)\n",
            when, t, before, last.screen, expected.screen, last.camera, expected.camera);
        if (paused) {
            ++tally.pauses;
            tally.cameraAhead += !exact(last.camera, expected.camera, earlier.camera)
                && last.camera > expected.camera;
            tally.screenBehind += !exact(last.screen, expected.screen, earlier.screen)
                && last.screen < expected.screen;
        }
        EXPECT_TRUE(met) << when << " at " << t << " s: screen " << last.screen << " of "
                         << expected.screen << ", camera " << last.camera << " of "
                         << expected.camera;
    }

    // The playhead dragged through the window from 1 s on, in steps of two screen frames, each
    // once the server shows a screen picture that the drag's seek may land on (within 0.1 s);
    // then held still, then released. At each step the camera's frame is compared with the
    // export's camera frame of the screen picture's time: the frames the camera trails by,
    // printed; held still, the camera shows the export's frame.
    static void dragThePlayhead(VideoTrimmerView& view)
    {
        auto& model = view.model();
        auto& clock = model.playbackClock();
        model.timelineClickSeek(1.0);
        expectExportsFrames(view, "before a drag");
        auto* playhead = view.findChild<QWidget*>(QStringLiteral("timelinePlayhead"));
        ASSERT_TRUE(playhead);
        QWindow* window = view.windowHandle();
        const QPoint start
            = playhead->mapTo(&view, QPoint(playhead->width() / 2, playhead->height() / 2));
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        ASSERT_TRUE(model.isScrubbing());
        const double from = clock.currentTime();
        QTest::mouseMove(window, start + QPoint(40, 0));
        const double pointsPerSecond = 40 / (clock.currentTime() - from);
        ASSERT_GT(pointsPerSecond, 0);

        // Frames the camera shows behind the export's camera frame of the screen's picture.
        const auto trails = [](const Shown& shown) {
            return exportFrame(shown.screen / kScreenRate, kCameraRate) - shown.camera;
        };
        std::vector<int> lags;
        Shown last;
        for (int step = 1; step <= 45; ++step) {
            const double t = from + step * 2 / kScreenRate;
            QTest::mouseMove(
                window, start + QPoint(int(std::lround((t - from) * pointsPerSecond)), 0));
            const double dragged = clock.currentTime();
            ASSERT_TRUE(waitUntil([&] {
                last = shown(view);
                return last.screen >= 0 && last.camera >= 0
                    && std::abs(last.screen / kScreenRate - dragged) <= 0.1 + 1 / kScreenRate;
            })) << "the screen at "
                << dragged << " s";
            lags.push_back(trails(last));
        }
        std::vector<int> sorted = lags;
        std::sort(sorted.begin(), sorted.end());
        const double dragged = clock.currentTime();
        // Held still: the camera's frame is the export's of the screen picture shown.
        const bool caughtUp = waitUntil([&] {
            last = shown(view);
            return last.screen >= 0 && last.camera >= 0 && trails(last) == 0;
        });
        std::printf("%d wide, dragging to %.3f s: %zu steps, the camera trailing the screen by "
                    "%d frames (median), %d to %d; held still: %d\n",
            view.width(), dragged, lags.size(), sorted[sorted.size() / 2], sorted.front(),
            sorted.back(), trails(last));
        // How far the camera trails while the playhead moves is a matter of speed: both movies'
        // drag seeks land on pictures decoded ahead, and on a quiet machine most steps show the
        // camera's frame of the screen's time (at most a frame behind at the median; before,
        // 3-4 frames, each camera seek decoding from its key frame and ended by the next), but
        // a busy machine's workers fall behind. It is printed above; what is held is that the
        // camera follows the drag to where it rests, without a release.
        EXPECT_TRUE(caughtUp) << "held still, the camera trails by " << trails(last) << " frames";
        QTest::mouseRelease(window, Qt::LeftButton, {},
            start + QPoint(int(std::lround((dragged - from) * pointsPerSecond)), 0));
        EXPECT_FALSE(model.isScrubbing());
        expectExportsFrames(view, "after a drag");
    }

    static Tally tally;
    static test::TempDir* dir;
};

test::TempDir* TrimmerCameraTimeIntegrationTest::dir = nullptr;
TrimmerCameraTimeIntegrationTest::Tally TrimmerCameraTimeIntegrationTest::tally;

} // namespace

TEST_F(TrimmerCameraTimeIntegrationTest, TheCameraShowsTheScreensTimePausedAndPlaying)
{
    auto view = test::openTrimmer(*dir / "package" / ".screen.mov");
    ASSERT_FALSE(view->model().isLoading());
    ASSERT_TRUE(waitUntil([&] { return view->videoNaturalSize().width == 640; }));
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(30)));
    view->settings().change([](TrimmerSettings& s) {
        s.includeCameraInExport = true;
        s.cameraShape = CameraShape::rectangle;
    });
    ASSERT_TRUE(waitUntil([&] { return view->cameraPlayer()->latestFrame() != nullptr; }));
    auto& model = view->model();
    // Space plays and pauses in the active window.
    view->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return view->isActiveWindow(); }));

    const QSize sizes[] = { view->size(), view->screen()->availableGeometry().size() };
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        view->resize(size);
        ASSERT_TRUE(waitUntil([&] { return view->size() == size; }));

        // Clicks on the timeline, each between frames of both movies.
        for (const double t : { 1.0 + 1.0 / 120, 2.37, 0.52 }) {
            model.timelineClickSeek(t);
            expectExportsFrames(*view, "after a click");
        }

        // Playing from 0.52 s, twice, each time paused after it.
        for (int run = 0; run < 2; ++run) {
            QTest::keyClick(view.get(), Qt::Key_Space);
            ASSERT_TRUE(waitUntil([&] { return model.playbackClock().currentTime() > 0.7 + run; }));
            std::vector<double> leads; // the camera's frame's middle less the screen's, seconds
            QElapsedTimer sampling;
            sampling.start();
            while (sampling.elapsed() < 2000) {
                const Shown now = shown(*view);
                if (now.screen >= 0 && now.camera >= 0)
                    leads.push_back(
                        (now.camera + 0.5) / kCameraRate - (now.screen + 0.5) / kScreenRate);
                QCoreApplication::processEvents();
            }
            QTest::keyClick(view.get(), Qt::Key_Space);
            ASSERT_GE(leads.size(), 5u);
            std::sort(leads.begin(), leads.end());
            const double median = leads[leads.size() / 2];
            std::printf("%d wide, playing: %zu samples, the camera ahead by %.0f ms (median), "
                        "%.0f to %.0f ms\n",
                size.width(), leads.size(), median * 1000, leads.front() * 1000,
                leads.back() * 1000);
            EXPECT_LE(std::abs(median), 1 / kCameraRate) << "a steady lead or lag";
            expectExportsFrames(*view, "paused after playing", true);
        }

        // Short plays from 1 s, each paused somewhere else within a frame.
        model.timelineClickSeek(1.0);
        expectExportsFrames(*view, "after a click");
        for (int run = 0; run < 6; ++run) {
            const double from = model.playbackClock().currentTime();
            QTest::keyClick(view.get(), Qt::Key_Space);
            ASSERT_TRUE(waitUntil(
                [&] { return model.playbackClock().currentTime() > from + 0.2 + 0.013 * run; }));
            QTest::keyClick(view.get(), Qt::Key_Space);
            expectExportsFrames(*view, "paused after a short play", true);
        }
        std::printf("%d wide: %d pauses, the camera a frame ahead after %d, the screen a frame "
                    "behind after %d\n",
            size.width(), tally.pauses, tally.cameraAhead, tally.screenBehind);
        tally = {};

        dragThePlayhead(*view);
    }
    view->discardAndClose();
}
