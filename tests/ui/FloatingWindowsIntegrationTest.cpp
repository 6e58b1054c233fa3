// The recorder's floating windows on the X server, as a user meets them without a window
// manager and (run again as ui.FloatingWindowsIntegrationTest.openbox) under openbox with two
// workspaces: the recording panel, the preview card, the area selection's panel and the camera
// head stay on screen across a workspace switch, the recording panel lies above a focused
// full-screen window, and the camera head and the preview card stand borderless where they are
// placed and leave the keyboard where it was; alerts, Settings and the trimmer lie above the
// camera head, which lies above the windows of other programs.
#include "ui/overlays/CameraHeadPanel.h"
#include "ui/overlays/FloatingCameraHeadController.h"
#include "ui/panel/FloatingRecordingPanelController.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/pickers/AreaSelectorWindows.h"
#include "ui/pickers/MessageBoxAlerts.h"
#include "ui/pickers/WindowSelectorView.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shell/ModeSelectionView.h"
#include "ui/shell/PreviewManager.h"
#include "ui/shell/WindowConfigurator.h"
#include "ui/trimmer/VideoTrimmerManager.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "MovieFixtures.h"
#include "RecorderDesktopTest.h"
#include "ShellFakes.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11Desktop.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/camera/SyntheticCameraBackend.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace qv;
using qv::test::ForeignWindow;
using qv::test::waitUntil;

class FloatingWindowsIntegrationTest : public test::RecorderDesktopTest {
protected:
    void SetUp() override
    {
        RecorderDesktopTest::SetUp();
        if (IsSkipped())
            return;
        platform::CameraDirectory::setSyntheticCameraEnabled(true);
    }
    void TearDown() override
    {
        if (!desktop)
            return;
        if (desktop->windowManagerRuns())
            desktop->switchToWorkspace(0);
        if (area.panel)
            area.panel->closeSelection();
        ui::PreviewManager::shared().closeAllPreviews();
        ui::FloatingCameraHeadController::shared().hide();
        ui::FloatingCameraHeadController::shared().waitUntilIdle();
        platform::CameraDirectory::setSyntheticCameraEnabled(false);
        RecorderDesktopTest::TearDown();
    }

    // The recording panel as a start shows it ("Starting...", Cancel).
    ui::FloatingRecordingPanelView& showRecordingPanel()
    {
        recordingPanel.showStarting(*fakes.coordinator);
        EXPECT_TRUE(waitUntil([&] { return recordingPanel.panel() != nullptr; }));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(recordingPanel.panel()));
        return *recordingPanel.panel();
    }
    // The card a finished recording shows, for a movie in the test's home.
    QWidget* showPreviewCard()
    {
        const auto movie = home / "recording.mov";
        std::ofstream(movie) << "recording";
        QImage thumbnail(300, 200, QImage::Format_RGB32);
        thumbnail.fill(Qt::darkGreen);
        ui::PreviewManager::shared().showPreview(movie, thumbnail);
        return ui::PreviewManager::shared().previewWindow(movie);
    }
    bool viewable(const QWidget& window)
    {
        return desktop->isViewable(static_cast<uint32_t>(window.winId()));
    }

    ui::FloatingRecordingPanelController recordingPanel;
    ui::AreaSelectorWindows::Opened area;
};

} // namespace

// What the check below rests on: under a window manager a window of one workspace leaves the
// screen when the user switches to another, and comes back with its workspace; without one
// there are no workspaces and every window stays.
TEST_F(FloatingWindowsIntegrationTest, AWindowOfOneWorkspaceLeavesTheScreenOnASwitch)
{
    ForeignWindow other({});
    ASSERT_TRUE(other.waitViewable());
    if (!desktop->windowManagerRuns()) {
        EXPECT_FALSE(desktop->switchToWorkspace(1));
        EXPECT_TRUE(desktop->isViewable(other.id()));
        return;
    }
    ASSERT_GE(desktop->workspaceCount(), 2);
    ASSERT_TRUE(desktop->switchToWorkspace(1));
    EXPECT_TRUE(waitUntil([&] { return !desktop->isViewable(other.id()); }));
    ASSERT_TRUE(desktop->switchToWorkspace(0));
    EXPECT_TRUE(waitUntil([&] { return desktop->isViewable(other.id()); }));
}

// The recording panel, a preview card, the area selection's panel and the camera head are on
// every workspace: after a switch each is still viewable. The managed ones (card and head) ask
// the window manager for every workspace; the others are windows no manager takes on. Without
// a window manager they are simply shown, as before.
TEST_F(FloatingWindowsIntegrationTest, FloatingWindowsStayOnScreenAcrossAWorkspaceSwitch)
{
    QWidget& panel = showRecordingPanel();
    QWidget* card = showPreviewCard();
    ASSERT_NE(card, nullptr);
    area = ui::AreaSelectorWindows::open(
        fakes.services(), { 9401, "screen", platform::Rect(0, 0, 1920, 1080) });
    auto& head = ui::FloatingCameraHeadController::shared();
    head.show(platform::SyntheticCameraBackend::kName, nullptr);
    ASSERT_TRUE(waitUntil([&] { return head.isVisible(); }));
    ForeignWindow other({}); // a window of the first workspace alone

    struct Shown {
        const char* name;
        QWidget* window;
        bool managed; // taken on by a window manager, where one runs
    };
    const Shown shown[] = { { "recording panel", &panel, false }, { "preview card", card, true },
        { "area control panel", area.panel, false }, { "camera head", head.window(), true } };
    for (const auto& s : shown)
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s.window)) << s.name;
    ASSERT_TRUE(other.waitViewable());

    if (!desktop->windowManagerRuns()) {
        EXPECT_FALSE(desktop->switchToWorkspace(1));
        for (const auto& s : shown)
            EXPECT_TRUE(viewable(*s.window)) << s.name;
        return;
    }
    for (const auto& s : shown) {
        const auto id = static_cast<uint32_t>(s.window->winId());
        EXPECT_EQ(desktop->topLevelOf(id) != id, s.managed) << s.name << ": managed or not";
        if (s.managed) {
            EXPECT_EQ(
                desktop->cardinals(id, "_NET_WM_DESKTOP"), std::vector<uint32_t> { 0xFFFFFFFF })
                << s.name << ": the window manager put it on every workspace";
        }
    }
    ASSERT_TRUE(desktop->switchToWorkspace(1));
    EXPECT_TRUE(waitUntil([&] { return !desktop->isViewable(other.id()); }))
        << "the switch took the first workspace's window away";
    for (const auto& s : shown)
        EXPECT_TRUE(viewable(*s.window)) << s.name << " on the second workspace";

    // Shown again after a hide (as at the next recording), the panel is on every workspace
    // again, whichever workspace it shows on.
    recordingPanel.hide();
    ASSERT_TRUE(waitUntil([&] { return !panel.isVisible(); }));
    head.hide();
    head.show(platform::SyntheticCameraBackend::kName, nullptr);
    ASSERT_TRUE(waitUntil([&] { return head.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(head.window()));
    showRecordingPanel();
    ASSERT_TRUE(desktop->switchToWorkspace(0));
    EXPECT_TRUE(viewable(panel)) << "recording panel shown again";
    EXPECT_TRUE(waitUntil([&] { return viewable(*head.window()); })) << "camera head shown again";
}

// The camera head lies wholly on the screen wherever the bar is: below a bar at the top, above
// one at the bottom, within the screen beside a bar half off its side, and it follows the bar
// when the bar moves (also after the head was first placed below it).
TEST_F(FloatingWindowsIntegrationTest, TheCameraHeadStaysOnScreenWhereverTheBarIs)
{
    QWidget bar;
    bar.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar.resize(400, 52);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bar.move(screen.center().x() - 200, screen.top());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    const auto barId = static_cast<uint32_t>(bar.winId());

    auto& head = ui::FloatingCameraHeadController::shared();
    head.show(platform::SyntheticCameraBackend::kName, &bar);
    ASSERT_TRUE(waitUntil([&] { return head.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(head.window()));
    const auto headId = static_cast<uint32_t>(head.window()->winId());
    auto squareOnScreen = [&] {
        desktop->sync();
        return head.window()->square().translated(desktop->placeOf(headId).topLeft());
    };
    // Where the server has the bar once it stands where it was asked to (a window manager may
    // keep part of it on screen).
    auto barAt = [&](const QPoint& asked) {
        bar.move(asked);
        QRect place;
        waitUntil([&] {
            desktop->sync();
            place = desktop->placeOf(barId);
            return place.topLeft() == asked;
        });
        return place;
    };
    auto expectOnScreenBeside = [&](const QRect& barPlace, const char* where, bool below) {
        SCOPED_TRACE(where);
        QRect square;
        auto besideTheBar = [&] {
            return below ? square.top() > barPlace.bottom() : square.bottom() < barPlace.top();
        };
        auto centredOnTheBar = [&] {
            return std::abs(square.center().x()
                       - std::clamp(barPlace.center().x(), screen.left() + 80, screen.right() - 80))
                <= 1;
        };
        // The head follows the bar's move as the toolkit hears of it: until then its place
        // from before may already lie on the same side of the bar, so wait for the whole place.
        waitUntil([&] {
            square = squareOnScreen();
            return besideTheBar() && centredOnTheBar() && screen.contains(square);
        });
        EXPECT_TRUE(besideTheBar()) << (below ? "not below the bar" : "not above the bar");
        EXPECT_TRUE(screen.contains(square))
            << "at " << square.x() << "," << square.y() << " beside the bar at " << barPlace.x()
            << "," << barPlace.y();
        EXPECT_TRUE(centredOnTheBar())
            << "centred on the bar as far as the screen allows, at " << square.center().x()
            << " for a bar centred at " << barPlace.center().x();
        desktop->screenshot(square.united(barPlace).intersected(screen))
            .save(QString::fromStdString(test::outputFile(std::string(where) + ".png").string()));
    };
    const QRect top = desktop->placeOf(barId);
    ASSERT_EQ(top.top(), screen.top());
    expectOnScreenBeside(top, "head-bar-at-the-top", true);
    expectOnScreenBeside(barAt({ screen.center().x() - 200, screen.bottom() + 1 - 52 }),
        "head-bar-at-the-bottom", false);
    expectOnScreenBeside(
        barAt({ screen.right() + 1 - 200, screen.center().y() }), "head-bar-at-the-right", false);
    expectOnScreenBeside(
        barAt({ screen.center().x() - 200, screen.top() + 20 }), "head-bar-back-at-the-top", true);
}

// The recording panel floats above a full-screen window that has the focus (a window manager
// stacks that one above its "above" layer), as it floats above any other: the server shows the
// panel's own picture where the panel lies.
TEST_F(FloatingWindowsIntegrationTest, TheRecordingPanelLiesAboveAFocusedFullScreenWindow)
{
    ForeignWindow::Options fullScreen;
    fullScreen.fullScreen = true;
    fullScreen.rgb = 0x2040a0;
    ForeignWindow other(fullScreen);
    ASSERT_TRUE(other.waitViewable());
    ASSERT_TRUE(other.focus());
    ui::FloatingRecordingPanelView& panel = showRecordingPanel();
    // The user turns to the full-screen window again (a window manager raises it too).
    ASSERT_TRUE(other.focus());
    if (desktop->windowManagerRuns()) {
        EXPECT_TRUE(desktop->hasState(other.id(), "_NET_WM_STATE_FULLSCREEN"));
    }

    // The bar's inside, clear of its rounded corners.
    const QRect bar = panel.barRect().adjusted(12, 6, -12, -6);
    const QRect onScreen(panel.mapToGlobal(bar.topLeft()), bar.size());
    const QImage painted = panel.grab(bar).toImage().convertToFormat(QImage::Format_RGB32);
    QImage shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = desktop->screenshot(onScreen);
        return shown == painted;
    })) << "the server shows something else where the panel lies";
    shown.save(QString::fromStdString(test::outputFile("panel-over-full-screen.png").string()));
    desktop
        ->screenshot(onScreen.adjusted(-100, -60, 100, 60).intersected(panel.screen()->geometry()))
        .save(
            QString::fromStdString(test::outputFile("panel-over-full-screen-around.png").string()));
}

// The camera head over the main window and a preview card in the screen's bottom right corner
// stand where they are placed, without a frame, and the window the user works in keeps the
// keyboard: a window manager, which takes both on, neither frames, moves nor focuses them.
TEST_F(FloatingWindowsIntegrationTest, TheCameraHeadAndAPreviewCardStandWhereTheyArePlaced)
{
    QWidget bar; // the main window, which the head is placed over
    bar.setWindowFlag(Qt::FramelessWindowHint);
    bar.setGeometry(760, 600, 400, 52);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    const auto barId = static_cast<uint32_t>(bar.winId());
    bar.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return desktop->focus() == barId; }));
    const QRect barPlace = desktop->placeOf(barId);

    auto& head = ui::FloatingCameraHeadController::shared();
    head.show(platform::SyntheticCameraBackend::kName, &bar);
    ASSERT_TRUE(waitUntil([&] { return head.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(head.window()));
    QWidget* card = showPreviewCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card));

    const auto headId = static_cast<uint32_t>(head.window()->winId());
    const auto cardId = static_cast<uint32_t>(card->winId());
    ASSERT_TRUE(
        waitUntil([&] { return desktop->isViewable(headId) && desktop->isViewable(cardId); }));
    desktop->sync();
    EXPECT_TRUE(desktop->undecorated(headId));
    EXPECT_TRUE(desktop->undecorated(cardId));
    // The head's square: 16 points above the bar, over its middle.
    const QRect square = head.window()->square().translated(desktop->placeOf(headId).topLeft());
    EXPECT_EQ(square.bottom() + 1 + 16, barPlace.top());
    EXPECT_EQ(square.center().x(), barPlace.center().x());
    // The card: as far in from the visible area's right edge as from its bottom.
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect cardPlace = desktop->placeOf(cardId);
    EXPECT_EQ(cardPlace.size(), QSize(ui::PreviewManager::kWidth, ui::PreviewManager::kHeight));
    EXPECT_EQ(visible.right() - cardPlace.right(), ui::PreviewManager::kInset);
    EXPECT_EQ(visible.bottom() - cardPlace.bottom(), ui::PreviewManager::kInset);
    EXPECT_EQ(desktop->focus(), barId) << "the bar keeps the keyboard";
}

// The camera head lies above the windows of other programs, but an alert, Settings and the
// trimmer lie above it: moved over the head, each is what the pointer finds there (its text and
// picture are seen, not the head's), and once they are gone the head is above the others again.
TEST_F(FloatingWindowsIntegrationTest, AlertsSettingsAndTheTrimmerLieAboveTheCameraHead)
{
    // Another program's window where the head will be, with the keyboard.
    ForeignWindow other({ QRect(500, 150, 900, 420) });
    ASSERT_TRUE(other.waitViewable());
    ASSERT_TRUE(other.focus());
    QWidget bar; // the main window, which the head is placed over
    bar.setWindowFlag(Qt::FramelessWindowHint);
    bar.setGeometry(760, 600, 400, 52);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    auto& head = ui::FloatingCameraHeadController::shared();
    head.show(platform::SyntheticCameraBackend::kName, &bar);
    // The head shows with its camera's first picture.
    ASSERT_TRUE(waitUntil([&] { return head.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(head.window()));
    const auto headId = static_cast<uint32_t>(head.window()->winId());
    ASSERT_TRUE(waitUntil([&] { return desktop->isViewable(headId); }));
    const QRect square = head.window()->square().translated(desktop->placeOf(headId).topLeft());
    ASSERT_TRUE(desktop->placeOf(desktop->topLevelOf(other.id())).contains(square.center()));
    const auto headOnTop = [&] {
        input->moveTo(square.center());
        return desktop->topLevelUnderPointer() == desktop->topLevelOf(headId);
    };
    EXPECT_TRUE(waitUntil(headOnTop)) << "another program's window covers the head";

    // Where `window` covers the head's middle, it is what lies there.
    const auto expectAboveTheHead = [&](QWidget& window, const char* what) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << what;
        const auto id = static_cast<uint32_t>(window.winId());
        window.move(square.center() - QPoint(window.width() / 2, 40));
        EXPECT_TRUE(waitUntil([&] {
            input->moveTo(square.center());
            return desktop->liesAbove(id, headId)
                && desktop->topLevelUnderPointer() == desktop->topLevelOf(id);
        })) << "the camera head covers "
            << what;
        EXPECT_TRUE(desktop->isViewable(headId)) << "the head stays on screen under " << what;
    };

    {
        SCOPED_TRACE("alert");
        QTimer::singleShot(0, [&] {
            QMessageBox* box = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* found = qobject_cast<QMessageBox*>(window);
                        found && found->isVisible())
                        box = found;
                return box != nullptr;
            }));
            expectAboveTheHead(*box, "the alert");
            box->accept();
        });
        ui::MessageBoxAlerts().showAlert("Recording Saved",
            "What was recorded before the failure was saved.", AlertStyle::informational);
    }
    {
        SCOPED_TRACE("Settings");
        QPointer<QWidget> settings = ui::SettingsWindow::present();
        ASSERT_TRUE(settings);
        expectAboveTheHead(*settings, "Settings");
        settings->close();
        ASSERT_TRUE(waitUntil([&] { return !settings || !settings->isVisible(); }));
    }
    {
        SCOPED_TRACE("trimmer");
        const auto movie = home / "recording.mp4";
        ASSERT_TRUE(test::makeIndexMovie(movie));
        auto& trimmers = ui::VideoTrimmerManager::shared();
        trimmers.openTrimmer(movie);
        QPointer<QWidget> trimmer = trimmers.trimmer(movie);
        ASSERT_TRUE(trimmer);
        expectAboveTheHead(*trimmer, "the trimmer");
        trimmers.discardAllTrimmers();
        ASSERT_TRUE(waitUntil([&] { return !trimmer || !trimmer->isVisible(); }));
    }

    ASSERT_TRUE(other.focus());
    EXPECT_TRUE(waitUntil(headOnTop)) << "with ours gone, another program's window covers the head";
}

// The bar and the window picker move by their background only once the pointer moves with the
// button held: a click whose press and release come together (a touchpad tap) starts no move,
// so the window stays while the pointer goes on (a window manager's move begun at the press
// missed that release and followed the pointer until the next click; under openbox, whose
// press binding holds the pointer a moment, the toolkit told of the tap's press, a move with the
// button held and then its release). A drag moves the window with the pointer and ends at the
// release: by hand without a manager, by the manager's own move under one, which starts where
// the pointer had gone the drag distance, so the window moves by the rest of the drag.
TEST_F(FloatingWindowsIntegrationTest, ABackgroundMovesItsWindowOnlyWhenDragged)
{
    test::ShellFakes shell;
    QWidget bar;
    bar.setWindowTitle(QStringLiteral("quorvantelis"));
    auto* view = new ui::ModeSelectionView(shell.services(), false, &bar);
    (new QVBoxLayout(&bar))->addWidget(view, 0, Qt::AlignCenter);
    ui::WindowConfigurator::configureWindow(&bar);
    bar.move(300, 300);
    ui::WindowSelectorView picker(fakes.services());
    picker.setGeometry(700, 250, 600, 450);
    // A point of each window's background, where no control lies, once it is laid out.
    const auto barGrip = [view, &bar] {
        for (int x = view->width() / 2; x < view->width(); ++x)
            for (int y : { view->height() / 2, 3 })
                if (!view->childAt(x, y))
                    return view->mapTo(&bar, QPoint(x, y));
        return QPoint();
    };
    const struct {
        const char* name;
        QWidget* window;
        std::function<QPoint()> grip;
    } cases[] = { { "the bar", &bar, barGrip },
        { "the window picker", &picker, [] { return QPoint(300, 12); } } };
    const bool managed = desktop->windowManagerRuns();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window));
        c.window->raise();
        const auto id = static_cast<uint32_t>(c.window->winId());
        ASSERT_TRUE(waitUntil([&] { return desktop->isViewable(id); }));
        const QPoint before = desktop->placeOf(id).topLeft();
        const auto at = [&] {
            const QPoint now = desktop->placeOf(id).topLeft();
            return "at " + std::to_string(now.x()) + ", " + std::to_string(now.y()) + " from "
                + std::to_string(before.x()) + ", " + std::to_string(before.y());
        };
        ASSERT_FALSE(c.grip().isNull());
        const QPoint grip = c.window->mapToGlobal(c.grip());

        input->click(grip);
        input->moveTo(grip + QPoint(150, 90));
        input->moveTo(grip + QPoint(180, 120));
        // A move begun at the tap follows the pointer as soon as the manager has it.
        EXPECT_FALSE(waitUntil([&] { return desktop->placeOf(id).topLeft() != before; },
            std::chrono::milliseconds(1500)))
            << "the tap started a move: " << at();
        // A click ends a move that did start; beside the window, it does nothing else.
        input->click(c.window->frameGeometry().bottomRight() + QPoint(40, 40));
        EXPECT_EQ(desktop->placeOf(id).topLeft(), before) << "the tap started a move: " << at();

        const QPoint step(-25, -15);
        input->press(grip);
        input->moveTo(grip + step);
        // The manager starts its move where the pointer is when it has read the request the
        // first step sent, and takes the pointer then: the pointer waits there (give or take a
        // pixel) until the window follows it.
        if (managed) {
            int nudge = 0;
            EXPECT_TRUE(waitUntil([&] {
                input->moveTo(grip + step + QPoint(0, ++nudge % 2));
                return desktop->placeOf(id).topLeft() != before;
            })) << "the manager never moved the window";
        }
        for (int i = 2; i <= 4; ++i)
            input->moveTo(grip + step * i);
        // By hand the window follows the whole drag; the manager's move, all but the first step.
        const QPoint moved = before + step * (managed ? 3 : 4);
        const auto near = [&](QPoint p) {
            const QPoint off = p - moved;
            return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
        };
        EXPECT_TRUE(waitUntil([&] { return near(desktop->placeOf(id).topLeft()); })) << at();
        const QPoint released = desktop->placeOf(id).topLeft();
        input->release();
        input->moveTo(grip + QPoint(60, 200));
        EXPECT_FALSE(waitUntil([&] { return desktop->placeOf(id).topLeft() != released; },
            std::chrono::milliseconds(500)))
            << "the move went on past the release: " << at();
        c.window->hide();
    }
}
