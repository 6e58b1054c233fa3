// The settings window on Xvfb: an application added to the hidden-applications list is
// absent from a display recording, the taskbar hint reaches every window of ours (xprop reads
// it), the wheel (XTest) scrolls the Recorder tab over its controls without changing them, the
// alpha switch with this machine's own encoders, each tab's layout with every part shown, with a
// picture of each for a person to look at, and the hidden applications' "+" over its list's
// corner beside the notice of a stored list that cannot be read.

#include "capture/ScreenCaptureEngine.h"
#include "model/Constants.h"
#include "platform/x11/ShareableContentProvider.h"
#include "ui/pickers/SymbolButton.h"
#include "ui/settings/AlphaChannelSettingsSection.h"
#include "ui/settings/BundleSelector.h"
#include "ui/settings/RecorderView.h"
#include "ui/settings/SPicker.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/SwitchButton.h"
#include "ui/settings/TaskbarPresence.h"
#include "writing/AlphaChannelRecorder.h"

#include "AppTestWindows.h"
#include "SettingsTestSupport.h"
#include "UseX11BeforeMain.h"
#include "WindowLayoutCheck.h"
#include "WindowOnScreen.h"
#include "capture/HiddenApplicationsList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <fstream>
#include <mutex>

using namespace qv;
using namespace qv::test;
using namespace qv::ui;

namespace {

class SettingsIntegrationTest : public SettingsTest {
protected:
    void SetUp() override
    {
        if (!haveX11())
            GTEST_SKIP() << "no X server";
        SettingsTest::SetUp();
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir / "system").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        SettingsTest::TearDown();
    }
};

std::string xpropState(QWidget& window)
{
    return runProgram({ "xprop", "-id", std::to_string(window.winId()), "_NET_WM_STATE" }).output;
}

bool skipsTaskbar(QWidget& window)
{
    return xpropState(window).find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
}

} // namespace

TEST_F(SettingsIntegrationTest, AListedApplicationIsAbsentFromADisplayRecording)
{
    X11TestWindows windows;
    windows.create(
        1000, 700, 300, 200, 0x00FF00, { .wmInstance = "base", .wmClass = "QvBase", .pid = 0 });
    windows.create(
        1050, 750, 100, 100, 0xFF0000, { .wmInstance = "subapp", .wmClass = "QvSubApp", .pid = 0 });
    const auto file = dir / "system" / "applications" / "sub" / "app.desktop";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Sub App\nExec=subapp\n"
                        << "StartupWMClass=QvSubApp\n";

    // The user adds the entry in the Blocklist tab.
    chosenEntry = QString::fromStdString(file.string());
    BundleSelector selector(services);
    selector.show();
    selector.add();
    ASSERT_EQ(HiddenApplicationsList::load(store()),
        (std::vector<AppInfo> { { "sub-app", "app.desktop" } }));

    // The capture names that window's application by the same id and leaves it out.
    const auto content = platform::ShareableContentProvider::load(
        { .ownBundleIdentifier = Constants::bundleIdentifier() });
    bool named = false;
    for (const auto& window : content.windows)
        named
            |= window.owningApplication && window.owningApplication->bundleIdentifier == "sub-app";
    EXPECT_TRUE(named);

    ScreenCaptureEngine engine;
    runTask(engine.updateAvailableContent());
    engine.setAvailableContent(content);
    const auto mode = RecordingMode::screen(content.displays.front());
    RecordingConfiguration config(mode, dir.path());
    engine.configureStream(engine.createFilter(mode, config), mode, ResolutionMode::normal, 30,
        false, BackgroundType::wallpaper, false);
    std::mutex mutex;
    std::vector<platform::SampleBufferRef> frames;
    engine.setFrameHandler([&](const platform::SampleBufferRef& frame) {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
    });
    runTask(engine.startCapture());
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return frames.size() >= 3;
    }));
    platform::SampleBufferRef frame;
    {
        std::lock_guard lock(mutex);
        frame = frames.back();
    }
    runTask(engine.stopCapture());
    const auto& pixels = *frame->pixelBuffer();
    auto rgbAt = [&](int x, int y) {
        const uint8_t* p = pixels.row(y) + x * 4;
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    };
    EXPECT_EQ(rgbAt(1100, 800), 0x00FF00u) << "the hidden application's window is left out";
    EXPECT_EQ(rgbAt(1010, 710), 0x00FF00u);
}

TEST_F(SettingsIntegrationTest, TheTaskbarHintReachesEveryWindowNowAndLater)
{
    QWidget first;
    first.setWindowTitle(QStringLiteral("first"));
    first.resize(100, 100);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    EXPECT_FALSE(skipsTaskbar(first));

    TaskbarPresence::apply(false);
    EXPECT_TRUE(waitUntil([&] { return skipsTaskbar(first); })) << xpropState(first);
    QWidget later;
    later.setWindowTitle(QStringLiteral("later"));
    later.resize(100, 100);
    later.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
    EXPECT_TRUE(skipsTaskbar(later)) << "a window shown later: " << xpropState(later);

    TaskbarPresence::apply(true);
    EXPECT_TRUE(waitUntil([&] { return !skipsTaskbar(first) && !skipsTaskbar(later); }));
}

TEST_F(SettingsIntegrationTest, TheWheelScrollsTheRecorderTabOverControlsThatHaveNoFocus)
{
    store().setValue(QStringLiteral("enableClickToZoom"), true);
    store().setValue(QStringLiteral("enableCustomCursor"), true);
    SettingsWindow* window = SettingsWindow::present(services);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->view()->setSelectedItem(QStringLiteral("Recorder"));
    auto* recorder = static_cast<RecorderView*>(window->view()->detail());
    // The alpha section settles its rows once the check has answered.
    ASSERT_TRUE(waitUntil([&] { return recorder->alphaSection()->answeredChecks() > 0; }));
    auto* scroll = recorder->findChild<QScrollArea*>();
    QScrollBar* page = scroll->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return page->maximum() > 0; }))
        << "the tab is taller than the window";
    X11TestWindows x;
    const auto controlIn = [&](const char* name) -> QWidget* {
        auto* holder = recorder->findChild<QWidget*>(QLatin1String(name));
        if (auto* slider = holder->findChild<QSlider*>())
            return slider;
        if (auto* field = holder->findChild<QLineEdit*>())
            return field;
        return holder;
    };
    // One notch of the wheel over the control, brought to the middle of the page (or as near
    // as the page goes), down unless the page is at its end; the page's place before it, none
    // when the pointer did not reach the window.
    const auto turnWheelOver = [&](QWidget* control) -> std::optional<int> {
        QWidget* viewport = scroll->viewport();
        page->setValue(control->mapTo(scroll->widget(), QPoint()).y() - viewport->height() / 2);
        const auto inView = [&] {
            return viewport->rect().contains(
                QRect(control->mapTo(viewport, QPoint()), control->size()));
        };
        if (!waitUntil(inView))
            return std::nullopt;
        const int before = page->value();
        const QPoint at = control->mapToGlobal(control->rect().center());
        if (!clickInto(x, window->winId(), at, before < page->maximum() ? 5 : 4))
            return std::nullopt;
        return before;
    };
    // What a control shows: a slider's place, a field's number, a picker's choice.
    const auto shownBy = [](QWidget* control) {
        if (auto* slider = qobject_cast<QSlider*>(control))
            return QString::number(slider->value());
        if (auto* field = qobject_cast<QLineEdit*>(control))
            return field->text();
        return static_cast<QAbstractButton*>(control)->text();
    };

    struct Case {
        const char* control;
        const char* key;
    };
    const Case cases[] = {
        { "zoomLevelRow", "zoomLevel" },
        { "zoomDurationRow", "zoomDuration" },
        { "cursorSizeRow", "cursorSize" },
        { "cursorStylePicker", "cursorStyle" },
        { "countdownStepper", "countdown" },
        { "autoStopStepper", "autoStopMinutes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* control = controlIn(c.control);
        ASSERT_FALSE(control->hasFocus());
        const QString shown = shownBy(control);
        const auto before = turnWheelOver(control);
        ASSERT_TRUE(before);
        EXPECT_TRUE(waitUntil([&] { return page->value() != *before; })) << "the page scrolls";
        QApplication::processEvents();
        EXPECT_FALSE(store().contains(QLatin1String(c.key))) << "nothing is stored";
        EXPECT_EQ(shownBy(control), shown) << "the control shows what it showed";
    }

    // A slider the user has taken with the keyboard follows the wheel.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* duration = static_cast<QSlider*>(controlIn("zoomDurationRow"));
    duration->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return duration->hasFocus(); }));
    ASSERT_TRUE(turnWheelOver(duration));
    EXPECT_TRUE(waitUntil([&] { return store().contains(QStringLiteral("zoomDuration")); }));
    EXPECT_NE(store().doubleValue(QStringLiteral("zoomDuration")), 0.5);
    window->close();
    waitUntil([] { return !SettingsWindow::current(); });
}

// Each tab at the window's one size, 600 by 512, with every optional part shown (the studio
// features open, the alpha section with its codec and, on a machine without an alpha codec, its
// warning; a long output folder; hidden applications): the layout holds, and the X server shows
// what the window paints (settings-<tab>.png in the test's output folder).
TEST_F(SettingsIntegrationTest, EachTabsLayoutHoldsWithEveryPartShown)
{
    store().setValue(QStringLiteral("outputDirectory"),
        QStringLiteral("/home/me/Videos/Screen recordings of the weekly design review meetings"));
    HiddenApplicationsList::save(store(),
        { { "org.gnome.Nautilus", "org.gnome.Nautilus.desktop" },
            { "firefox-esr", "firefox-esr.desktop" },
            { "org.kde.kdenlive", "org.kde.kdenlive.video-editor-with-a-long-name.desktop" } });
    for (const char* key : { "enableClickToZoom", "enableCustomCursor", "enableAlphaChannel" })
        store().setValue(QLatin1String(key), true);
    const auto laidOut = [&](SettingsWindow* window, const std::string& name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(window->size(), SettingsWindow::kSize);
        // The hidden applications' "+" lies over the corner of their list.
        const auto report = [&] {
            return WindowLayoutCheck(*window)
                .allowOverlap(QStringLiteral("addApplicationButton"),
                    QStringLiteral("qt_scrollarea_viewport"))
                .report();
        };
        // A part just shown lays out through posted requests, a scroll area last: the check is
        // of the layout once they have run, not of one halfway through.
        waitUntil([&] { return report().empty(); });
        EXPECT_EQ(report(), "");
        EXPECT_FALSE(screenshotOnceShown(*window, "settings-" + name + ".png").isNull())
            << "the server shows what the window paints";
    };
    const auto recorderOf = [](SettingsWindow* window) {
        window->view()->setSelectedItem(QStringLiteral("Recorder"));
        auto* recorder = static_cast<RecorderView*>(window->view()->detail());
        EXPECT_TRUE(waitUntil([&] { return recorder->alphaSection()->answeredChecks() > 0; }));
        return recorder;
    };
    const auto close = [](SettingsWindow* window) {
        window->close();
        EXPECT_TRUE(waitUntil([] { return !SettingsWindow::current(); }));
    };

    SettingsWindow* window = SettingsWindow::present(services);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const QString& tab : SettingsView::tabs()) {
        if (tab == QLatin1String("Recorder"))
            recorderOf(window);
        else
            window->view()->setSelectedItem(tab);
        laidOut(window, tab.toStdString());
    }
    // The bottom of the Recorder tab: the studio features, open.
    auto* scroll = recorderOf(window)->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    laidOut(window, "Recorder-studio");
    close(window);

    // Without an alpha codec the section warns instead of offering one.
    FakeAlphaProbe none(noAlpha());
    services.alphaSupport = none.function();
    window = SettingsWindow::present(services);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* recorder = recorderOf(window);
    ASSERT_TRUE(recorder->findChild<QWidget*>(QStringLiteral("alphaWarning"))->isVisible());
    scroll = recorder->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    laidOut(window, "Recorder-studio-no-alpha");
    close(window);
}

// An unreadable stored list: its notice takes room from the list, and the "+" goes with the
// list's corner, where a click through the window makes the change the notice speaks of; the
// notice then says less, and the "+" follows the list again.
TEST_F(SettingsIntegrationTest, TheAddButtonStaysOnItsListBesideTheUnreadableListsNotice)
{
    store().setValue(QStringLiteral("hiddenApps"), QByteArray(R"([{"bundleID":"kept.app"}])"));
    const auto file = dir / "data" / "applications" / "x.desktop";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=X\nExec=x\n";
    chosenEntry = QString::fromStdString(file.string());

    SettingsWindow* window = SettingsWindow::present(services);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->view()->setSelectedItem(QStringLiteral("Blocklist"));
    auto* selector = window->findChild<BundleSelector*>();
    ASSERT_TRUE(selector);
    QListWidget* list = selector->list();
    QLabel* notice = selector->notice();
    QWidget* add = selector->addButton();
    // Once the notice has its room below the list, the "+" lies wholly on the list, in its lower
    // right corner.
    const auto inCorner = [&] {
        const QRect button(add->mapTo(list, QPoint()), add->size());
        return notice->isVisible() && list->geometry().bottom() < notice->geometry().top()
            && add->isVisible() && list->rect().contains(button)
            && (list->rect().bottomRight() - button.bottomRight()).manhattanLength() <= 8;
    };
    const auto where = [&] {
        return "the list " + std::to_string(list->height()) + " px high above the notice at "
            + std::to_string(notice->y()) + ", the + at " + std::to_string(add->y()) + " in it";
    };
    ASSERT_TRUE(waitUntil(inCorner)) << where();

    const QString before = notice->text();
    QTest::mouseClick(
        window->windowHandle(), Qt::LeftButton, {}, add->mapTo(window, add->rect().center()));
    EXPECT_EQ(
        HiddenApplicationsList::load(store()), (std::vector<AppInfo> { { "x", "x.desktop" } }));
    EXPECT_NE(notice->text(), before);
    EXPECT_TRUE(waitUntil(inCorner)) << where();
    window->close();
    EXPECT_TRUE(waitUntil([] { return !SettingsWindow::current(); }));
}

// With this machine's own encoder check (Debian 12's FFmpeg has ProRes 4444 but no HEVC encoder
// with alpha): the Recorder tab, opened from the sidebar, shows the alpha switch disabled with
// its warning, turns a stored "on" off, and a click on the switch changes nothing.
TEST_F(SettingsIntegrationTest, OnThisMachineTheAlphaSwitchIsDisabledWithItsWarning)
{
    if (AlphaChannelRecorder::isAlphaChannelSupported())
        GTEST_SKIP() << "this machine has an HEVC encoder with alpha";
    services.alphaSupport = nullptr; // the real check
    store().setValue(QStringLiteral("enableAlphaChannel"), true);
    SettingsWindow* window = SettingsWindow::present(services);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    X11TestWindows x;
    QListWidget* sidebar = window->view()->sidebar();
    const auto recorderRow = sidebar->findItems(QStringLiteral("Recorder"), Qt::MatchExactly);
    ASSERT_EQ(recorderRow.size(), 1);
    const QPoint rowAt
        = sidebar->viewport()->mapToGlobal(sidebar->visualItemRect(recorderRow.front()).center());
    ASSERT_TRUE(waitUntil([&] {
        return window->view()->selectedItem() == QLatin1String("Recorder")
            || (clickInto(x, window->winId(), rowAt)
                && window->view()->selectedItem() == QLatin1String("Recorder"));
    }));
    auto* recorder = static_cast<RecorderView*>(window->view()->detail());
    AlphaChannelSettingsSection* alpha = recorder->alphaSection();
    ASSERT_TRUE(waitUntil([&] { return alpha->answeredChecks() > 0; }));
    EXPECT_EQ(store().value(QStringLiteral("enableAlphaChannel")), QVariant(false));
    EXPECT_FALSE(recorder->alphaSupport().isAlphaChannelSupported);
    EXPECT_EQ(alpha->support().supportedAlphaCodecs,
        (std::vector { AlphaVideoCodec::proRes4444, AlphaVideoCodec::proRes4444XQ }))
        << "the codec list keeps its own rule";

    SwitchButton* toggle = alpha->enableToggle()->switchButton();
    recorder->findChild<QScrollArea*>()->ensureWidgetVisible(alpha->warningRow());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(alpha->enableToggle()->isOn());
    EXPECT_TRUE(alpha->warningRow()->isVisible());
    EXPECT_EQ(alpha->warningRow()->findChild<QLabel*>(QStringLiteral("alphaWarningText"))->text(),
        "Requires an HEVC encoder with alpha");
    EXPECT_FALSE(alpha->codecPicker()->isVisible());
    EXPECT_FALSE(screenshotOnceShown(*window, "settings-Recorder-alpha-here.png").isNull())
        << "the server shows what the window paints";

    const QPoint switchAt = toggle->mapToGlobal(toggle->rect().center());
    ASSERT_TRUE(waitUntil([&] { return clickInto(x, window->winId(), switchAt); }));
    QApplication::processEvents();
    EXPECT_FALSE(alpha->enableToggle()->isOn());
    EXPECT_EQ(store().value(QStringLiteral("enableAlphaChannel")), QVariant(false));
    window->close();
    waitUntil([] { return !SettingsWindow::current(); });
}
