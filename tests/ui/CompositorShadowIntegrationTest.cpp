// The recorder's windows and a display recording on a plain-colour desktop (xsetroot -solid: no
// desktop picture, no desktop window), on the shared server (no window manager, no compositor),
// under openbox (….openbox) and under openbox with picom drawing shadows (….picom, `picom
// --backend xrender -c`): the bar and the camera head stand with nothing of a compositor's
// shadow around them, and every picture of a display recording with the recording panel on
// screen, from the first, holds at the panel's place and around it the pixels of a recording
// without the panel (within the encoder's noise), also when the compositor draws the panel a
// shadow after all. The panel lies half over another application's window, half over the bare
// desktop. The first picture a capture takes just after the panel narrowed (as a recording
// starts) holds nothing of its starting shape. Screenshots and the figures of the comparison go
// to the test's folder and its output.
#include "ui/overlays/FloatingCameraHeadController.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/panel/PanelWindows.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shell/QuorvantelisApp.h"
#include "ui/style/CaptureExclusion.h"

#include "AppTestSettings.h"
#include "PickerFakes.h"
#include "RecorderDesktopTest.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "XTestInput.h"
#include "metadata/MetadataRecorder.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/camera/SyntheticCameraBackend.h"
#include "platform/x11/Compositing.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/ShareableContentProvider.h"
#include "recording/RecordingCoordinator.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qv;
using qv::test::waitUntil;
using Kind = RecordingState::Kind;

constexpr uint32_t kOther = 0xC08020;
const QRect kOtherArea(760, 300, 400, 300);

// Sets a window's _COMPTON_SHADOW, or takes it away.
void setCompositorShadowMark(test::X11Desktop& desktop, uint32_t window, bool refusesShadow)
{
    const uint32_t atom = desktop.atom("_COMPTON_SHADOW");
    const uint32_t none = 0;
    if (refusesShadow)
        xcb_change_property(desktop.connection(), XCB_PROP_MODE_REPLACE, window, atom,
            XCB_ATOM_CARDINAL, 32, 1, &none);
    else
        xcb_delete_property(desktop.connection(), window, atom);
    desktop.sync();
}

// A screenshot's file in the test's folder, named for the server it was taken on.
QString shotFile(const std::string& name)
{
    const char* server = std::getenv("QV_TEST_X_SERVER");
    return QString::fromStdString(
        test::outputFile(name + "-" + (server && *server ? server : "plain") + ".png").string());
}

// Every picture of a movie within `area`, as RGB bytes, in order.
std::vector<std::string> pictures(const std::filesystem::path& movie, const QRect& area)
{
    const auto out
        = test::runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:v:0", "-vf",
            "crop=w=" + std::to_string(area.width()) + ":h=" + std::to_string(area.height())
                + ":x=" + std::to_string(area.x()) + ":y=" + std::to_string(area.y()),
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-" });
    const size_t bytes = static_cast<size_t>(area.width()) * area.height() * 3;
    std::vector<std::string> found;
    for (size_t at = 0; at + bytes <= out.output.size(); at += bytes)
        found.push_back(out.output.substr(at, bytes));
    return found;
}

// How far one picture lies from another, value by value.
struct Difference {
    double mean = 0;
    int largest = 0;
    int beyondNoise = 0; // values more than 12 apart
};
Difference differenceOf(const std::string& a, const std::string& b)
{
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int by = std::abs(int(uchar(a[i])) - int(uchar(b[i])));
        sum += by;
        d.largest = std::max(d.largest, by);
        d.beyondNoise += by > 12;
    }
    d.mean = a.empty() ? 0 : sum / static_cast<double>(a.size());
    return d;
}

class CompositorShadowIntegrationTest : public test::RecorderDesktopTest {
protected:
    void SetUp() override
    {
        RecorderDesktopTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(test::runProgram({ "xsetroot", "-solid", "#3a6ea5" }).exitCode, 0);
        composited = platform::hasCompositingManager();
        const char* server = std::getenv("QV_TEST_X_SERVER");
        if (server && std::string(server) == "picom") {
            ASSERT_TRUE(composited) << "picom does not composite the server";
            // picom composites a moment after it has taken the screen: then its own desktop
            // shows instead of the root's colour.
            ASSERT_TRUE(waitUntil([&] {
                const QImage corner = desktop->screenshot(QRect(0, 0, 1, 1));
                return !corner.isNull() && (corner.pixel(0, 0) & 0xffffff) != 0x3a6ea5;
            })) << "picom paints no desktop of its own";
        }
        platform::CameraDirectory::setSyntheticCameraEnabled(true);
    }
    void TearDown() override
    {
        if (!desktop)
            return;
        ui::FloatingCameraHeadController::shared().hide();
        ui::FloatingCameraHeadController::shared().waitUntilIdle();
        platform::CameraDirectory::setSyntheticCameraEnabled(false);
        RecorderDesktopTest::TearDown();
    }

    // Where a window stands on the server, its window manager's frame included.
    QRect outerPlace(const QWidget& window)
    {
        desktop->sync();
        return desktop->placeOf(desktop->topLevelOf(static_cast<uint32_t>(window.winId())));
    }
    // The pixels of the band `reach` wide around `place`, on screen and outside `besides`, that
    // differ from `before` (the same band before the window showed), or from the desktop's
    // colour where no picture is given.
    int changedAround(
        const QRect& place, int reach, const QImage& before, const QRect& besides = {})
    {
        const QRect band = place.adjusted(-reach, -reach, reach, reach);
        const QImage now = desktop->screenshot(band);
        const QImage corner = desktop->screenshot(QRect(0, 0, 1, 1));
        if (now.isNull() || corner.isNull() || (!before.isNull() && before.size() != now.size()))
            return -1;
        int changed = 0;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x) {
                const QPoint at = band.topLeft() + QPoint(x, y);
                const QRgb expected = before.isNull() ? corner.pixel(0, 0) : before.pixel(x, y);
                if (!place.contains(at) && !besides.contains(at) && now.pixel(x, y) != expected)
                    ++changed;
            }
        return changed;
    }
    QImage around(const QRect& place, int reach)
    {
        return desktop->screenshot(place.adjusted(-reach, -reach, reach, reach));
    }

    // A display recording of at least 15 pictures, the last ten after `ready` held.
    std::filesystem::path recordDisplay(RecordingCoordinator& coordinator,
        const std::function<void()>& ready = {},
        const std::function<void(RecordingConfiguration&)>& configure = {})
    {
        const auto display = platform::ShareableContentProvider::load().displays.front();
        RecordingConfiguration c(RecordingMode::screen(display), out);
        c.frameRate = 30;
        c.encoder = VideoEncoder::h264;
        c.recordSystemAudio = false;
        c.preventSleep = false;
        if (configure)
            configure(c);
        test::runTask(coordinator.prepareRecording(c.mode, c));
        test::runTask(coordinator.startRecording());
        EXPECT_EQ(coordinator.recordingState().kind(), Kind::recording);
        const auto movie
            = coordinator.mediaWriter() ? coordinator.mediaWriter()->outputURL() : std::nullopt;
        const auto written = [&] { return coordinator.frameStatistics().written; };
        EXPECT_TRUE(waitUntil([&] { return written() >= 5; }, std::chrono::seconds(30)));
        if (ready)
            ready();
        const auto from = written();
        EXPECT_TRUE(waitUntil([&] { return written() >= from + 10; }, std::chrono::seconds(30)));
        test::runTask(coordinator.stopRecording(), std::chrono::seconds(60));
        EXPECT_TRUE(waitUntil([&] { return coordinator.recordingState().kind() == Kind::idle; }));
        return movie.value_or(std::filesystem::path());
    }

    std::filesystem::path out = home / "out";
    bool composited = false;
};

} // namespace

// The bar and the camera head over it draw their own look to their windows' edges: a
// compositor draws nothing around them (its shadow would be a rectangle around the whole
// window, its clear corners and the head's shadow margins included).
TEST_F(CompositorShadowIntegrationTest, TheBarAndTheCameraHeadShowNoCompositorShadow)
{
    test::useAppTestRecordingSettings(out);
    constexpr int kReach = 24;

    ui::QuorvantelisApp app;
    ASSERT_TRUE(app.launch({}));
    QWidget* bar = app.mainWindow();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    // Around a window, the desktop's colour, as its top-left corner shows it.
    auto expectNothingAround
        = [&](const QWidget& window, const std::string& name, const QRect& besides) {
              const QRect place = outerPlace(window);
              int changed = -1;
              EXPECT_TRUE(waitUntil([&] {
                  return (changed = changedAround(place, kReach, {}, besides)) == 0;
              })) << name
                  << ": " << changed << " pixels around it are not the desktop's";
              around(place, kReach).save(shotFile(name + "-around"));
          };
    expectNothingAround(*bar, "bar", {});

    // The head stands 16 above the bar, within the band looked at around each.
    auto& head = ui::FloatingCameraHeadController::shared();
    head.show(platform::SyntheticCameraBackend::kName, bar);
    ASSERT_TRUE(waitUntil([&] { return head.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(head.window()));
    expectNothingAround(*head.window(), "camera-head", outerPlace(*bar));
}

// The panel is left out of a display recording with whatever a compositor draws around it:
// where it and its shadow's reach lie, every picture of the recording holds what a recording
// without it holds, the other window and the desktop's own colour (no black box, no grey
// shadow).
TEST_F(CompositorShadowIntegrationTest, ADisplayRecordingHoldsNothingOfThePanelNorOfItsShadow)
{
    test::X11TestWindows windows;
    test::X11TestWindows::Options other;
    other.pid = 0;
    other.wmInstance = "qvother";
    other.wmClass = "QvOther";
    const uint32_t otherWindow = windows.create(
        kOtherArea.x(), kOtherArea.y(), kOtherArea.width(), kOtherArea.height(), kOther, other);
    // Its own compositor shadow is no picture of its own that a capture could rebuild: it asks
    // for none, so that what is compared is the panel's alone.
    setCompositorShadowMark(*desktop, desktop->topLevelOf(otherWindow), true);
    ASSERT_TRUE(waitUntil([&] { return desktop->isViewable(otherWindow); }));

    RecordingCoordinator plain(RecordingWindows {});
    const auto without = recordDisplay(plain);
    ASSERT_FALSE(without.empty());

    // The panel centred on the other window's left edge: half over it, half over the desktop.
    ui::PanelWindows controls = ui::PanelWindows::create();
    RecordingWindows panelWindows;
    controls.fill(panelWindows);
    RecordingCoordinator recorder(panelWindows);
    controls.attach(recorder);
    QWidget where;
    where.setGeometry(kOtherArea.x() - 120, kOtherArea.center().y() - 30, 240, 60);
    controls.panel->storePosition(&where);
    controls.panel->prewarmPanel();
    ASSERT_TRUE(waitUntil([&] { return controls.panel->panel() != nullptr; }));
    QWidget& panel = *controls.panel->panel();
    QRect place;
    constexpr int kReach = 64;
    const QImage before = around(where.geometry().adjusted(-80, -80, 80, 80), 0);
    bool shadowDrawn = false;
    const auto with = recordDisplay(recorder, [&] {
        ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        place = outerPlace(panel);
        const QRect band = place.adjusted(-kReach, -kReach, kReach, kReach);
        ASSERT_TRUE(where.geometry().adjusted(-80, -80, 80, 80).contains(band));
        const QImage bandBefore
            = before.copy(band.translated(-where.geometry().adjusted(-80, -80, 80, 80).topLeft()));
        EXPECT_TRUE(waitUntil([&] { return changedAround(place, kReach, bandBefore) == 0; }))
            << "a compositor's shadow around the panel";
        around(place, kReach).save(shotFile("panel-around"));
        if (!composited)
            return;
        // A compositor that does not honour the request draws its shadow after all.
        setCompositorShadowMark(*desktop, static_cast<uint32_t>(panel.winId()), false);
        shadowDrawn = waitUntil([&] { return changedAround(place, kReach, bandBefore) > 100; });
        EXPECT_TRUE(shadowDrawn) << "picom drew no shadow around the unmarked panel";
        around(place, kReach).save(shotFile("panel-shadowed"));
    });
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(place.isEmpty());

    // Every picture, from the first: the panel shows as the recording starts, and a capture
    // that took it up only at its window list's next reload held it for a third of a second.
    const QRect area = place.adjusted(-kReach, -kReach, kReach, kReach);
    const auto withoutPictures = pictures(without, area);
    const auto withPictures = pictures(with, area);
    ASSERT_FALSE(withoutPictures.empty());
    ASSERT_FALSE(withPictures.empty());
    const std::string& a = withoutPictures.back();
    Difference worst;
    size_t worstAt = 0;
    for (size_t i = 0; i < withPictures.size(); ++i) {
        ASSERT_EQ(withPictures[i].size(), a.size());
        const Difference d = differenceOf(a, withPictures[i]);
        if (i == 0 || d.beyondNoise > worst.beyondNoise
            || (d.beyondNoise == worst.beyondNoise && d.mean > worst.mean)) {
            worst = d;
            worstAt = i;
        }
    }
    std::cout << "Panel's place and " << kReach << " around it (" << area.width() << "x"
              << area.height() << "), " << (composited ? "under picom" : "no compositor")
              << (shadowDrawn ? ", its shadow drawn" : "") << ", the farthest of "
              << withPictures.size() << " pictures (number " << worstAt + 1 << "): mean difference "
              << worst.mean << ", largest " << worst.largest
              << ", values beyond 12: " << worst.beyondNoise << " of " << a.size() << std::endl;
    EXPECT_LT(worst.mean, 1.0);
    EXPECT_LE(worst.largest, 24);
    EXPECT_EQ(worst.beyondNoise, 0);
    controls.panel->hide();
}

// The panel shows "Starting..." before a recording and narrows as the recording starts (its
// right end stays), a moment before the first picture is taken; a compositor shows the starting
// shape until its next repaint. A capture's first picture, taken at once after the panel
// narrowed, holds at both of its places and around them what the screen showed before the
// panel came, every time.
TEST_F(CompositorShadowIntegrationTest, TheFirstPictureAfterThePanelNarrowsHoldsNothingOfIt)
{
    ui::CaptureExclusion::install(); // as the application does
    ui::PanelWindows controls = ui::PanelWindows::create();
    RecordingWindows panelWindows;
    controls.fill(panelWindows);
    RecordingCoordinator recorder(panelWindows);
    controls.attach(recorder);
    test::PickerFakes fakes;
    QWidget where;
    where.setGeometry(700, 200, 240, 60);
    controls.panel->storePosition(&where);
    const QRect area(500, 80, 640, 300);
    const QImage before = desktop->screenshot(area);
    ASSERT_FALSE(before.isNull());
    const auto display = platform::ShareableContentProvider::load().displays.front();
    platform::StreamConfiguration config;
    config.showsCursor = false;
    config.sourceRect = platform::Rect(area.x(), area.y(), area.width(), area.height());
    config.width = area.width();
    config.height = area.height();
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        controls.panel->showStarting(*fakes.coordinator);
        ASSERT_TRUE(waitUntil([&] { return controls.panel->panel() != nullptr; }));
        QWidget& panel = *controls.panel->panel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        ASSERT_TRUE(waitUntil([&] { return outerPlace(panel).size() == panel.size(); }))
            << "the server has the panel " << outerPlace(panel).width() << " px wide, Qt "
            << panel.width();
        const QRect starting = outerPlace(panel);
        ASSERT_TRUE(area.contains(starting.adjusted(-64, -64, 64, 64)));
        // On screen as the compositor shows it: two pictures alike.
        QImage last;
        ASSERT_TRUE(waitUntil([&] {
            QImage now = desktop->screenshot(starting);
            const bool same = !now.isNull() && now == last;
            last = std::move(now);
            return same;
        }));
        platform::ScreenGrabber grabber(
            platform::ContentFilter::displayExcluding(display, {}, {}), true);
        controls.panel->show(recorder); // as a recording's start does: the count, narrower
        ASSERT_TRUE(waitUntil([&] { return panel.width() < starting.width(); }))
            << "the panel stays " << panel.width() << " px wide";
        QCoreApplication::processEvents(); // its requests go out
        const auto frame = grabber.grab(config);
        ASSERT_TRUE(frame);
        int differing = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const uint8_t* p = frame->pixels->row(y) + x * 4;
                const QRgb want = before.pixel(x, y);
                const int most = std::max({ std::abs(p[2] - qRed(want)),
                    std::abs(p[1] - qGreen(want)), std::abs(p[0] - qBlue(want)) });
                differing += most > 2;
            }
        std::cout << "Round " << round + 1 << ": the panel from " << starting.width() << " to "
                  << outerPlace(panel).width() << " px wide, "
                  << (composited ? "under picom" : "no compositor") << ": " << differing
                  << " pixels of the first picture unlike the screen without it" << std::endl;
        EXPECT_EQ(differing, 0);
        controls.panel->hide();
        ASSERT_TRUE(waitUntil([&] { return !panel.isVisible(); }));
    }
}

// The panel takes the pointer only where it draws its bar: a press in its shadow's margins or
// outside a rounded corner reaches the other program's window beneath and the recording's
// clicks, as where nothing of the panel lies; a press on the bar reaches neither.
TEST_F(CompositorShadowIntegrationTest, PressesBesideTheBarReachTheWindowBeneathAndTheRecording)
{
    test::X11TestWindows windows;
    test::X11TestWindows::Options other;
    other.pid = 0;
    other.wmInstance = "qvother";
    other.wmClass = "QvOther";
    const uint32_t otherWindow = windows.create(
        kOtherArea.x(), kOtherArea.y(), kOtherArea.width(), kOtherArea.height(), kOther, other);
    ASSERT_TRUE(waitUntil([&] { return desktop->isViewable(otherWindow); }));
    // The other window's presses come to the desktop's connection, which reads no other events.
    const uint32_t pressMask = XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_change_window_attributes(desktop->connection(), otherWindow, XCB_CW_EVENT_MASK, &pressMask);
    desktop->sync();
    int otherPresses = 0;
    auto countPresses = [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(desktop->connection())) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS
                && reinterpret_cast<xcb_button_press_event_t*>(event)->event == otherWindow)
                ++otherPresses;
            std::free(event);
        }
        return otherPresses;
    };

    ui::PanelWindows controls = ui::PanelWindows::create();
    RecordingWindows panelWindows;
    controls.fill(panelWindows);
    RecordingCoordinator recorder(panelWindows);
    controls.attach(recorder);
    // The panel and its margins wholly over the other window.
    QWidget where;
    where.setGeometry(kOtherArea.center().x() - 120, kOtherArea.center().y() - 30, 240, 60);
    controls.panel->storePosition(&where);
    controls.panel->prewarmPanel();
    ASSERT_TRUE(waitUntil([&] { return controls.panel->panel() != nullptr; }));
    ui::FloatingRecordingPanelView& panel = *controls.panel->panel();
    test::XTestInput input(desktop->connection(), desktop->root());
    auto clicks = [&] {
        return recorder.metadataRecorder()
            ? recorder.metadataRecorder()->getCurrentMetadata().cursorClicks.size()
            : size_t { 0 };
    };
    recordDisplay(
        recorder,
        [&] {
            ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
            const QRect place = outerPlace(panel);
            const QRect bar = panel.barRect().translated(place.topLeft());
            ASSERT_TRUE(kOtherArea.contains(place.adjusted(-1, -1, 1, 1)));
            struct Press {
                const char* where;
                QPoint at;
                bool beneath;
            };
            const Press presses[] = {
                { "on the bar", QPoint(bar.left() + 4, bar.center().y()), false },
                { "below the bar, in the shadow's margin if any",
                    QPoint(bar.center().x(), bar.bottom() + 10), true },
                { "left of the bar", QPoint(bar.left() - 5, bar.center().y()), true },
                { "in the bar's rounded corner", bar.topLeft(), true },
            };
            for (const Press& press : presses) {
                SCOPED_TRACE(press.where);
                const int before = countPresses();
                const size_t clicksBefore = clicks();
                input.click(press.at);
                if (press.beneath) {
                    EXPECT_TRUE(waitUntil([&] { return countPresses() > before; }));
                    EXPECT_TRUE(waitUntil([&] { return clicks() > clicksBefore; }));
                } else {
                    // The bar takes it: the pointer is over the panel, whose own events say so.
                    EXPECT_EQ(desktop->topLevelOf(windows.windowUnderPointer()),
                        desktop->topLevelOf(static_cast<uint32_t>(panel.winId())));
                    QCoreApplication::processEvents();
                    EXPECT_EQ(countPresses(), before);
                    EXPECT_EQ(clicks(), clicksBefore);
                }
            }
        },
        [](RecordingConfiguration& c) {
            // Every press counts, however soon after the last.
            c.studioConfig = StudioRecordingConfiguration();
            c.studioConfig->clickThreshold = 0;
        });
}

// Windows of ours that appear while a display recording runs, each a new X window made after
// the recording started (the bar a second launch brings back, Settings), are in none of its
// pictures: every picture holds at their places, and a compositor's shadow reach around them,
// what the first picture held there before they showed.
TEST_F(CompositorShadowIntegrationTest, WindowsOfOursAppearingDuringADisplayRecordingAreInNoPicture)
{
    test::useAppTestRecordingSettings(out);
    ui::QuorvantelisApp app;
    ASSERT_TRUE(app.launch({}));
    ASSERT_TRUE(app.mainWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    app.mainWindow()->hide(); // as a recording's start takes it away

    struct Appearing {
        const char* name;
        std::function<QWidget*()> show;
    };
    const Appearing cases[] = {
        { "bar of a second launch",
            [&]() -> QWidget* {
                app.reopen();
                return app.mainWindow();
            } },
        { "Settings", [] { return static_cast<QWidget*>(ui::SettingsWindow::present()); } },
    };
    constexpr int kReach = 48;
    std::vector<QRect> places;
    const auto movie = recordDisplay(app.recordingCoordinator(), [&] {
        for (const auto& appearing : cases) {
            QWidget* window = appearing.show();
            ASSERT_TRUE(window) << appearing.name;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << appearing.name;
            places.push_back(outerPlace(*window));
            around(places.back(), kReach)
                .save(shotFile(std::string("appearing-") + appearing.name));
        }
    });
    ASSERT_FALSE(movie.empty());
    ASSERT_EQ(places.size(), std::size(cases));

    const QRect screen(QPoint(0, 0), QGuiApplication::primaryScreen()->geometry().size());
    for (size_t k = 0; k < places.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        const QRect area = places[k].adjusted(-kReach, -kReach, kReach, kReach) & screen;
        const auto all = pictures(movie, area);
        ASSERT_GE(all.size(), 15u);
        Difference worst;
        size_t worstAt = 0;
        for (size_t i = 1; i < all.size(); ++i) {
            const Difference d = differenceOf(all.front(), all[i]);
            if (d.beyondNoise > worst.beyondNoise
                || (d.beyondNoise == worst.beyondNoise && d.mean > worst.mean)) {
                worst = d;
                worstAt = i;
            }
        }
        std::cout << cases[k].name << ": its place and " << kReach << " around it (" << area.width()
                  << "x" << area.height() << "), " << (composited ? "under picom" : "no compositor")
                  << ", the farthest of " << all.size() << " pictures from the first (number "
                  << worstAt + 1 << "): mean difference " << worst.mean << ", largest "
                  << worst.largest << ", values beyond 12: " << worst.beyondNoise << " of "
                  << all.front().size() << std::endl;
        EXPECT_LT(worst.mean, 1.0);
        EXPECT_EQ(worst.beyondNoise, 0);
    }
    if (auto* settings = ui::SettingsWindow::current())
        settings->close();
}
