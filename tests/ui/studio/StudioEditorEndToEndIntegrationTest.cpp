// From a recording to an edited movie, as a person does it on Xvfb with PulseAudio: the
// coordinator records a package (separate layers, system audio) while the recorded area
// changes colour every second; openStudioEditor opens it; the pointer drags the playhead to
// 40 % and splits, then to 60 % and splits, switches the middle segment off from its menu and
// exports. The export is decoded: 80 % of the source, with sound, the picture after the cut
// the source's from after the left-out stretch. Ctrl+W then closes the editor and nothing else.
// Screenshots of the editor go to the test's folder.

#include "FakeFileManager.h"
#include "StudioMovies.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "model/RecordingConfiguration.h"
#include "platform/desktop/SettingsStore.h"
#include "recording/RecordingCoordinator.h"
#include "ui/studio/StudioEditorView.h"
#include "ui/studio/StudioEditorWindowSet.h"
#include "ui/studio/TimelineView.h"
#include "writing/LayerRecordingManager.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace qv;
using namespace qv::ui;
using namespace std::chrono_literals;
using qv::test::X11TestWindows;
using Kind = RecordingState::Kind;

// The recorded area, away from where the editor window opens (centred on the screen).
constexpr int kX = 1500, kY = 700, kW = 320, kH = 240;
constexpr uint32_t kColours[]
    = { 0xE02020, 0x20C040, 0x2040E0, 0xE0E020, 0xE020E0, 0x20E0E0, 0xF0F0F0, 0x804000 };
constexpr uint8_t kControlKey = 37, kWKey = 25; // Control_L and "w" in Xvfb's keymap

template <class T> T awaited(QCoro::Task<T> task)
{
    std::optional<T> out;
    test::runTask([](QCoro::Task<T> running, std::optional<T>& result) -> QCoro::Task<> {
        result = co_await std::move(running);
    }(std::move(task), out));
    return std::move(*out);
}

// Pointer and keys as a person uses them, through XTest, in screen coordinates.
class FakeInput {
public:
    explicit FakeInput(X11TestWindows& x)
        : m_x(x)
    {
    }
    void moveTo(QPoint p)
    {
        xcb_test_fake_input(m_x.connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_x.root(),
            int16_t(p.x()), int16_t(p.y()), 0);
        settle();
    }
    void click(QPoint p, uint8_t button = 1)
    {
        moveTo(p);
        this->button(XCB_BUTTON_PRESS, button);
        this->button(XCB_BUTTON_RELEASE, button);
    }
    void drag(QPoint from, QPoint to)
    {
        moveTo(from);
        button(XCB_BUTTON_PRESS, 1);
        for (int step = 1; step <= 8; ++step)
            moveTo(from + (to - from) * step / 8);
        button(XCB_BUTTON_RELEASE, 1);
    }
    void chord(uint8_t modifier, uint8_t key)
    {
        const std::pair<uint8_t, uint8_t> events[] = { { XCB_KEY_PRESS, modifier },
            { XCB_KEY_PRESS, key }, { XCB_KEY_RELEASE, key }, { XCB_KEY_RELEASE, modifier } };
        for (const auto& [type, code] : events)
            xcb_test_fake_input(m_x.connection(), type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }

private:
    void button(uint8_t type, uint8_t which)
    {
        xcb_test_fake_input(m_x.connection(), type, which, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }
    // The server has handled the event, and Qt has read what it sent back.
    void settle()
    {
        m_x.sync();
        test::waitUntil([] { return false; }, 30ms);
    }
    X11TestWindows& m_x;
};

QPoint centreOf(QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// What the X server shows of a widget, as a person sees it.
QImage onScreen(QWidget* widget)
{
    const QRect at(widget->mapToGlobal(QPoint()), widget->size());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
        .toImage();
}

void screenshot(QWidget* window, const char* name)
{
    const QRect at = window->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
        .save(QString::fromStdString(test::outputFile(name).string()));
}

class StudioEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
        if (!test::havePulseAudio() || !test::haveSessionBus())
            GTEST_SKIP() << "needs PulseAudio and a session bus";
        platform::SettingsStore::resetShared(dir / "settings");
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        x = std::make_unique<X11TestWindows>();
        X11TestWindows::Options options;
        options.pid = 0;
        area = x->create(kX, kY, kW, kH, kColours[0], options);
        RecordingWindows windows;
        windows.studioEditor = std::make_shared<StudioEditorWindowSet>();
        coordinator = std::make_unique<RecordingCoordinator>(windows);
    }
    void TearDown() override
    {
        if (coordinator && coordinator->canStop())
            test::runTask(coordinator->stopRecording());
        coordinator.reset();
        platform::SettingsStore::resetShared();
    }

    void paint(uint32_t rgb)
    {
        auto* c = x->connection();
        xcb_change_window_attributes(c, area, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(c, 0, area, 0, 0, 0, 0);
        x->sync();
    }

    // Records the area for about six seconds, a new colour each second.
    std::filesystem::path recordPackage()
    {
        const auto display = awaited(coordinator->resolvePrimaryDisplay());
        // An area is given from the display's bottom left.
        const platform::Rect rect(kX, display.frame.height - kY - kH, kW, kH);
        RecordingConfiguration c(RecordingMode::screenArea(display, rect), dir / "Recordings");
        c.frameRate = 30;
        c.encoder = VideoEncoder::h264;
        c.recordSystemAudio = true;
        c.preventSleep = false;
        c.studioConfig = StudioRecordingConfiguration {};
        c.studioConfig->enableSeparateLayers = true;
        test::runTask(coordinator->prepareRecording(c.mode, c));
        test::runTask(coordinator->startRecording());
        int second = 0;
        QTimer colours;
        QObject::connect(&colours, &QTimer::timeout, [&] { paint(kColours[++second % 8]); });
        colours.start(1000);
        EXPECT_TRUE(test::waitUntil([&] { return coordinator->recordingDuration() >= 6.0; }, 90s));
        colours.stop();
        test::runTask(coordinator->stopRecording(), 120s);
        const auto& package = coordinator->layerRecordingManager()->recordingPackage();
        return package ? package->packageURL : std::filesystem::path();
    }

    test::TempDir dir;
    std::unique_ptr<X11TestWindows> x;
    uint32_t area = 0;
    std::unique_ptr<RecordingCoordinator> coordinator;
};

} // namespace

TEST_F(StudioEndToEnd, SplitsSwitchesOffTheMiddleAndExportsTheRest)
{
    test::HeldFileManager fileManager;
    ASSERT_TRUE(fileManager.held);
    const auto package = recordPackage();
    ASSERT_FALSE(package.empty());
    const auto source = package / ".screen.mov";
    ASSERT_TRUE(std::filesystem::exists(source));
    const double D = test::videoDuration(source);
    ASSERT_GT(D, 4.0);

    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window"));
    other.setGeometry(20, 20, 200, 100);
    other.show();

    const auto opening = test::consoleLinesOf([&] { coordinator->openStudioEditor(package); });
    EXPECT_EQ(opening.back(), "🎬 Opened Studio Editor for: " + package.filename().string());
    ASSERT_EQ(coordinator->studioEditorWindows().size(), 1u);
    QPointer<StudioEditorWindow> window
        = StudioEditorWindowSet::windowOf(coordinator->studioEditorWindows()[0].get());
    ASSERT_TRUE(window);
    EXPECT_EQ(
        window->windowTitle().toStdString(), "Studio Editor - " + package.filename().string());
    StudioEditorViewModel& model = window->view().model();
    ASSERT_TRUE(test::waitUntil([&] { return model.duration() > 0 && window->isVisible(); }, 60s));
    auto* bar = window->findChild<TimelineView*>(QStringLiteral("timelineView"));
    ASSERT_TRUE(bar && bar->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow(); }, 10s));
    // The first picture of the recording, the area's first colour, fills the player area.
    auto* surface = window->findChild<QWidget*>(QStringLiteral("videoSurface"));
    const auto centreShown = [&] {
        const QImage shown = onScreen(surface);
        return shown.pixelColor(shown.rect().center());
    };
    ASSERT_TRUE(test::waitUntil([&] { return test::near(centreShown(), QColor(kColours[0]), 24); }))
        << centreShown().name().toStdString();
    screenshot(window, "studio-editor-loaded.png");

    FakeInput input(*x);
    const auto barPoint = [&](double fraction) {
        return bar->mapToGlobal(QPoint(int(std::lround(fraction * bar->width())), 25));
    };
    auto* split = window->findChild<QToolButton*>(QStringLiteral("splitButton"));
    // The playhead from the start to 40 %, split; then on to 60 %, split.
    input.drag(barPoint(0) + QPoint(1, 0), barPoint(0.4));
    ASSERT_TRUE(test::waitUntil([&] { return std::fabs(model.currentTime() - 0.4 * D) < D / 100; }))
        << model.currentTime();
    input.click(centreOf(split));
    ASSERT_TRUE(test::waitUntil([&] { return model.segments().size() == 2; }));
    input.drag(barPoint(0.4) + QPoint(1, 0), barPoint(0.6));
    ASSERT_TRUE(test::waitUntil([&] { return std::fabs(model.currentTime() - 0.6 * D) < D / 100; }))
        << model.currentTime();
    input.click(centreOf(split));
    ASSERT_TRUE(test::waitUntil([&] { return model.segments().size() == 3; }));

    // The middle segment's menu switches it off.
    input.click(barPoint(0.5), 3);
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Disable Segment");
    input.click(menu->mapToGlobal(menu->actionGeometry(menu->actions()[0]).center()));
    ASSERT_TRUE(test::waitUntil([&] { return !model.segments()[1].isActive; }));
    EXPECT_TRUE(model.segments()[0].isActive && model.segments()[2].isActive);
    screenshot(window, "studio-editor-split.png");

    // Export into a folder of the test's own.
    input.click(centreOf(window->findChild<QPushButton*>(QStringLiteral("exportButton"))));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    const auto exported = dir / "Exported Video.mov";
    dialog->selectFile(QString::fromStdString(exported.string()));
    static_cast<QDialog*>(dialog)->accept(); // as the dialog's Save button
    ASSERT_TRUE(test::waitUntil([&] { return model.isExporting(); }));
    auto* panel = window->findChild<QWidget*>(QStringLiteral("exportPanel"));
    ASSERT_TRUE(test::waitUntil([&] { return panel->isVisible(); }));
    test::waitUntil([] { return false; }, 300ms); // painted on the server
    screenshot(window, "studio-editor-exporting.png");
    ASSERT_TRUE(test::waitUntil([&] { return !model.isExporting(); }, 5min));
    ASSERT_FALSE(model.errorMessage()) << *model.errorMessage();
    ASSERT_TRUE(test::waitUntil([&] { return !fileManager.shown().empty(); }));
    EXPECT_EQ(fileManager.shown()[0],
        QStringList { QUrl::fromLocalFile(QString::fromStdString(exported.string()))
                          .toString(QUrl::FullyEncoded) });

    const double cutStart = model.segments()[1].startTime();
    const double cutEnd = model.segments()[1].endTime();
    EXPECT_NEAR(cutStart, 0.4 * D, D / 100);
    EXPECT_NEAR(cutEnd, 0.6 * D, D / 100);
    const double length = test::videoDuration(exported);
    EXPECT_NEAR(length, D - (cutEnd - cutStart), 1.0 / 30 + 1e-6);
    EXPECT_NEAR(length, 0.8 * D, 1.0 / 30 + D / 50);
    EXPECT_EQ(test::streamsOf(test::probeMovie(exported), "audio").size(), 1u);
    // A picture after the cut shows the recording's picture the cut's length later. The export
    // lands its pictures on its own frame grid, a frame from the recording's, so the recording
    // is read where its colour holds for a few frames around (the colours change each second
    // of the machine's time, so their changes fall anywhere).
    const double cut = cutEnd - cutStart;
    const auto sourceAt = [&](double t) { return test::pixelAt(source, t, kW / 2, kH / 2); };
    double at = 0.45 * D;
    for (const double fraction : { 0.45, 0.5, 0.55, 0.65, 0.7 }) {
        at = fraction * D;
        if (test::near(sourceAt(at + cut - 0.05), sourceAt(at + cut + 0.05), 16))
            break;
    }
    const QColor after = test::pixelAt(exported, at, kW / 2, kH / 2);
    const QColor original = sourceAt(at + cut);
    EXPECT_TRUE(test::near(after, original, 16))
        << after.name().toStdString() << " " << original.name().toStdString();
    EXPECT_TRUE(std::any_of(std::begin(kColours), std::end(kColours),
        [&](uint32_t colour) { return test::near(original, QColor(colour), 24); }))
        << "the recorded area's colours: " << original.name().toStdString();

    // Ctrl+W closes the editor's own window only.
    window->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow(); }, 10s));
    const auto closing = test::consoleLinesOf([&] {
        input.chord(kControlKey, kWKey);
        ASSERT_TRUE(test::waitUntil([&] { return !window || !window->isVisible(); }, 10s));
    });
    EXPECT_EQ(std::count(closing.begin(), closing.end(), "🚪 Closing editor..."), 1);
    EXPECT_EQ(std::count(closing.begin(), closing.end(), "🧹 Cleanup called"), 2);
    EXPECT_TRUE(coordinator->studioEditorWindows().empty());
    EXPECT_TRUE(other.isVisible());
}
