// The recorder's windows on the X server as a user meets them, with no window manager and no
// compositing manager: the pickers move by their background, the Resize sheet takes what is
// typed, the area overlay's picture of the screen leaves out the main window, the main window
// shown again during a recording leaves the floating panel uncovered, a second launch brings it
// back only when no window is on screen, and the menu-bar item waits for a tray.
#include "ui/panel/FloatingRecordingPanelController.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/panel/PanelCircleButton.h"
#include "ui/panel/StatusBarController.h"
#include "ui/pickers/AreaOverlayView.h"
#include "ui/pickers/AreaSelectorView.h"
#include "ui/pickers/ResizePanelView.h"
#include "ui/pickers/WindowSelectorView.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shell/ModeButton.h"
#include "ui/shell/ModeSelectionView.h"
#include "ui/shell/QuorvantelisApp.h"

#include "AppTestSettings.h"
#include "FakeSystemTray.h"
#include "PickerFakes.h"
#include "RecorderDesktopTest.h"
#include "ShellFakes.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "platform/desktop/SettingsStore.h"
#include "recording/RecordingCoordinator.h"
#include "services/AreaSelectionStorage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QVBoxLayout>

#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using namespace qv;
using qv::test::waitUntil;
using qv::test::X11TestWindows;

// The server has handled what was sent, and Qt has read what came back.
void settle(X11TestWindows& x)
{
    x.sync();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void drag(X11TestWindows& x, QPoint from, QPoint to)
{
    auto* c = x.connection();
    auto move = [&](QPoint p) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(),
            static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y()), 0);
        settle(x);
    };
    move(from);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    settle(x);
    for (int step = 1; step <= 4; ++step)
        move(from + (to - from) * step / 4);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    settle(x);
}

void savePicture(const QRect& area, const std::string& name)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(QString::fromStdString(test::outputFile(name).string()));
}

class RecorderWindowsIntegrationTest : public test::RecorderDesktopTest { };

} // namespace

// A drag that starts on a picker's background (not on a control) moves the picker.
TEST_F(RecorderWindowsIntegrationTest, PickersMoveByTheirBackground)
{
    X11TestWindows x;
    const platform::ShareableDisplay display { 9201, "screen", platform::Rect(0, 0, 1920, 1080) };
    ui::WindowSelectorView selector(fakes.services());
    selector.setGeometry(300, 200, 600, 450);
    ui::AreaSelectorView areaPanel(fakes.services(), display, [] {});
    areaPanel.move(700, 800);
    struct Case {
        const char* name;
        QWidget* window;
        QPoint grip; // a point of the background, in the window
    };
    const Case cases[] = {
        { "window selector", &selector, QPoint(300, 12) },
        { "area control panel", &areaPanel, QPoint(150, 4) },
    };
    for (const auto& c : cases) {
        c.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window)) << c.name;
        c.window->raise();
        settle(x);
        const QPoint before = c.window->frameGeometry().topLeft();
        const QPoint from = before + c.grip;
        drag(x, from, from + QPoint(-120, -80));
        EXPECT_TRUE(waitUntil([&] {
            return c.window->frameGeometry().topLeft() == before + QPoint(-120, -80);
        })) << c.name
            << ": at " << c.window->frameGeometry().x() << ", " << c.window->frameGeometry().y();
        c.window->hide();
    }
}

// Without a window manager nothing hands the sheet the keyboard: it takes it when shown, so
// a size typed after opening it lands in its width field.
TEST_F(RecorderWindowsIntegrationTest, ResizeSheetTakesWhatIsTyped)
{
    X11TestWindows x;
    const platform::ShareableDisplay display { 9202, "screen", platform::Rect(0, 0, 1920, 1080) };
    ui::AreaSelectorView areaPanel(fakes.services(), display, [] {});
    areaPanel.move(700, 800);
    areaPanel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&areaPanel));
    ui::ResizePanelView* sheet = areaPanel.openResizeSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto* width = sheet->findChild<QLineEdit*>(QStringLiteral("widthField"));
    ASSERT_TRUE(waitUntil([&] { return width->hasFocus() && sheet->isActiveWindow(); }));
    settle(x);
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("key"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("0") });
    EXPECT_TRUE(waitUntil([&] { return width->text() == QStringLiteral("320"); }))
        << width->text().toStdString();
    sheet->close();
}

// The overlay paints a picture of the screen where nothing composites: the main window that
// opened it is gone from that picture, which shows what lay under the bar.
TEST_F(RecorderWindowsIntegrationTest, AreaOverlayPictureLeavesOutTheMainWindow)
{
    X11TestWindows x;
    X11TestWindows::Options other;
    other.pid = 0;
    x.create(250, 150, 600, 220, 0xff00ff, other); // magenta, under the bar
    test::ShellFakes shell;
    QWidget window;
    window.setWindowTitle(QStringLiteral("quorvantelis"));
    auto* view = new ui::ModeSelectionView(shell.services(), false, &window);
    (new QVBoxLayout(&window))->addWidget(view);
    window.setGeometry(300, 230, 480, 56);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.raise();
    settle(x);
    QCursor::setPos(500, 500);
    settle(x);
    QTest::mouseClick(view->modeButton(ui::ModeSelectionView::RecordingMode::area), Qt::LeftButton);
    ui::AreaOverlayView* overlay = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QLatin1String("Area Selector"))
                overlay = top->findChild<ui::AreaOverlayView*>();
        return overlay != nullptr;
    }));
    EXPECT_FALSE(window.isVisible());
    const QImage picture = overlay->grab().toImage();
    picture.save(QString::fromStdString(test::outputFile("area-overlay-backdrop.png").string()));
    // Where the bar stood: magenta (dimmed or not), not the bar's dark grey.
    for (const QPoint at : { QPoint(320, 250), QPoint(540, 258), QPoint(760, 270) }) {
        const QColor c = picture.pixelColor(at);
        EXPECT_GT(c.red(), 90) << at.x() << ", " << at.y();
        EXPECT_GT(c.blue(), 90) << at.x() << ", " << at.y();
        EXPECT_LT(c.green(), 40) << at.x() << ", " << at.y();
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()
            && (top->windowTitle() == QLatin1String("Area Selector")
                || top->windowTitle() == QLatin1String("Area Control Panel")))
            top->close();
}

// Without a window manager nothing draws Settings a close button, and nothing but the keys
// reaches the window picker's when the pointer is elsewhere: Escape and Ctrl+W, pressed in each
// window, close it as its close button does.
TEST_F(RecorderWindowsIntegrationTest, EscapeAndCtrlWCloseSettingsAndTheWindowPicker)
{
    X11TestWindows x;
    constexpr uint8_t kEscape = 9, kControl = 37, kW = 25;
    const struct {
        const char* keys;
        std::function<void()> press;
    } keys[] = {
        { "Escape", [&] { input->key(kEscape); } },
        { "Ctrl+W", [&] { input->keyWith(kControl, kW); } },
    };
    const struct {
        const char* name;
        std::function<QWidget*()> open;
    } windows[] = {
        { "Settings", [] { return ui::SettingsWindow::present(); } },
        { "the window picker",
            [&] {
                auto* picker = new ui::WindowSelectorView(fakes.services());
                picker->setAttribute(Qt::WA_DeleteOnClose);
                picker->setGeometry(300, 200, 600, 450);
                picker->show();
                picker->activateWindow();
                return picker;
            } },
    };
    for (const auto& window : windows)
        for (const auto& key : keys) {
            SCOPED_TRACE(std::string(window.name) + ", " + key.keys);
            QPointer<QWidget> shown = window.open();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            ASSERT_TRUE(waitUntil([&] {
                return desktop->focus() == static_cast<uint32_t>(shown->winId());
            })) << "the window has not the keyboard";
            key.press();
            EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }))
                << "the window stayed";
            if (shown)
                shown->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
}

// A second launch (the reopen) while a window of the application is on screen, here Settings
// opened from the bar's gear, leaves everything as it is; once no window is left, it brings the
// bar back.
TEST_F(RecorderWindowsIntegrationTest, ASecondLaunchBringsTheBarBackOnlyWhenNoWindowIsOnScreen)
{
    X11TestWindows x;
    ui::QuorvantelisApp app;
    ASSERT_TRUE(app.launch({}));
    QWidget* bar = app.mainWindow();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    auto* gear = bar->findChild<QAbstractButton*>(QStringLiteral("settingsButton"));
    ASSERT_TRUE(gear);
    QTest::mouseClick(
        bar->windowHandle(), Qt::LeftButton, {}, gear->mapTo(bar, gear->rect().center()));
    ASSERT_TRUE(waitUntil([] { return ui::SettingsWindow::current() != nullptr; }));
    QWidget* settings = ui::SettingsWindow::current();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    bar->hide(); // as a recording's start takes it away

    app.reopen();
    settle(x);
    EXPECT_FALSE(app.mainWindow() && app.mainWindow()->isVisible())
        << "the bar came back over Settings";
    EXPECT_TRUE(settings->isVisible());

    settings->close();
    ASSERT_TRUE(waitUntil([] {
        return !ui::SettingsWindow::current() || !ui::SettingsWindow::current()->isVisible();
    }));
    app.reopen();
    ASSERT_TRUE(waitUntil([&] { return app.mainWindow() && app.mainWindow()->isVisible(); }));
}

// The main window shown again while a recording starts and runs (a second launch asks for it)
// never covers the floating panel, and the panel never covers it, in each of the panel's
// states. Pictures of both go to the output folder.
TEST_F(RecorderWindowsIntegrationTest, MainWindowShownAgainLeavesThePanelUncovered)
{
    X11TestWindows x;
    const auto out = home / "out";
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    test::useAppTestRecordingSettings(out);
    auto& settings = platform::SettingsStore::shared();
    settings.setValue(QStringLiteral("countdown"), 2);

    ui::QuorvantelisApp app;
    ASSERT_TRUE(app.launch({}));
    auto& coordinator = app.recordingCoordinator();
    auto* record = app.mainWindow()->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
    ASSERT_TRUE(record);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    QTest::mouseClick(record, Qt::LeftButton);

    ui::FloatingRecordingPanelView* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ui::FloatingRecordingPanelView*>(top); p && p->isVisible())
                panel = p;
        return panel != nullptr && (!app.mainWindow() || !app.mainWindow()->isVisible());
    }));
    app.reopen();
    ASSERT_TRUE(app.mainWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));

    auto apart = [&](const char* state) {
        settle(x);
        const QRect bar = app.mainWindow()->frameGeometry();
        const QRect shown = panel->frameGeometry();
        EXPECT_FALSE(bar.intersects(shown))
            << state << ": main window at " << bar.x() << ", " << bar.y() << " (" << bar.width()
            << " x " << bar.height() << "), panel at " << shown.x() << ", " << shown.y() << " ("
            << shown.width() << " x " << shown.height() << ")";
        savePicture(bar.united(shown).adjusted(-20, -20, 20, 20),
            std::string("panel-beside-main-window-") + state + ".png");
    };
    auto statusIs = [&](const QString& text) {
        return waitUntil(
            [&] { return panel->statusLabel()->text() == text; }, std::chrono::seconds(30));
    };
    if (statusIs(QStringLiteral("Rec in 2")) || statusIs(QStringLiteral("Rec in 1")))
        apart("counting-down");
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator.recordingState().isRecording(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(statusIs(QStringLiteral("00:01")));
    apart("recording");
    panel->pauseButton()->click();
    ASSERT_TRUE(waitUntil([&] { return coordinator.isPaused(); }));
    apart("paused");

    panel->stopButton()->click();
    ASSERT_TRUE(
        waitUntil([&] { return coordinator.recordingState().kind() == RecordingState::Kind::idle; },
            std::chrono::seconds(60)));
}

namespace {

QStringList* g_messages = nullptr;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_messages)
        g_messages->append(message);
}

} // namespace

// Where no tray exists the log says so once, the item waits, and it docks as soon as a tray
// appears.
TEST_F(RecorderWindowsIntegrationTest, MenuBarItemWaitsForATray)
{
    X11TestWindows x;
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "a tray runs on this server";
    QStringList messages;
    struct Capture {
        explicit Capture(QStringList& into)
        {
            g_messages = &into;
            previous = qInstallMessageHandler(keepMessage);
        }
        ~Capture()
        {
            qInstallMessageHandler(previous);
            g_messages = nullptr;
        }
        QtMessageHandler previous;
    } capture(messages);
    RecordingCoordinator coordinator;
    ui::StatusBarController bar;
    for (int recording = 0; recording < 2; ++recording) {
        bar.showRecordingControls(coordinator);
        ASSERT_TRUE(waitUntil([&] { return bar.statusItem() != nullptr; }));
        if (recording == 1) {
            test::FakeSystemTray tray(x);
            EXPECT_TRUE(waitUntil([&] { return tray.dockRequested(); }, std::chrono::seconds(10)))
                << "the item did not dock in the tray that appeared";
        }
        bar.hideRecordingControls();
        ASSERT_TRUE(waitUntil([&] { return bar.statusItem() == nullptr; }));
    }
    EXPECT_EQ(messages.filter(QStringLiteral("No system tray")).size(), 1)
        << messages.join("\n").toStdString();
}
