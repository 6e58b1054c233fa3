// The main window against the real recorder on Xvfb: Record while a recording runs shows the
// coordinator's refusal in a real message box, above the window and with the keyboard (run
// again under openbox as ui.MainWindowIntegrationTest.openbox), and leaves the recording, its
// panel and its trace alone; and the whole application, started as a user starts it, records the
// display from a click on Record, comes forward again when launched a second time, stops from the
// floating panel's Stop, records again at once from the main window a second launch brought
// back, quits when asked, and leaves a movie that decodes. With no microphone listed, the
// microphone menu the chevron opens shows its divider under "Default" on the server.

#include "recording/RecordingCoordinator.h"
#include "ui/pickers/MessageBoxAlerts.h"
#include "ui/shell/CoordinatorStartAdapter.h"
#include "ui/shell/DeviceMenuButton.h"
#include "ui/shell/ModeSelectionView.h"

#include "AlertOnScreen.h"
#include "AppTestWindows.h"
#include "ShellFakes.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "platform/desktop/SettingsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace qv;
using namespace qv::test;

namespace {

// Where to click Record on the main window `bar` (the circle at its right end), once it is drawn
// there in the record colour; `shot` gets the window's picture.
std::optional<QPoint> drawnRecordButton(const ClientWindow& bar, QImage* shot = nullptr)
{
    const QPoint record(bar.frame.right() - 12 - 15, bar.frame.center().y());
    const QImage picture
        = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(bar.frame);
    if (shot)
        *shot = picture;
    const QColor dot = picture.pixelColor(record - bar.frame.topLeft());
    if (dot.red() > 200 && dot.green() < 90 && dot.blue() < 120)
        return record;
    return std::nullopt;
}

class MainWindowIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveX11())
            GTEST_SKIP() << "no X server";
        platform::SettingsStore::resetShared(dir / "settings");
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    void TearDown() override { platform::SettingsStore::resetShared(); }
    TempDir dir;
};

} // namespace

TEST_F(MainWindowIntegrationTest, RecordWhileRecordingShowsTheRefusalAndLeavesTheRecordingAlone)
{
    RecordingCoordinator coordinator;
    platform::ShareableDisplay display;
    runTask([](RecordingCoordinator& from, platform::ShareableDisplay& into) -> QCoro::Task<> {
        into = co_await from.resolvePrimaryDisplay();
    }(coordinator, display));
    RecordingConfiguration c(
        RecordingMode::screenArea(display, platform::Rect(1600, 60, 160, 120)), dir / "out");
    c.frameRate = 30;
    c.encoder = VideoEncoder::h264;
    c.recordSystemAudio = false;
    c.preventSleep = false;
    coordinator.beginStartupTrace("area");
    runTask(coordinator.prepareRecording(c.mode, c));
    runTask(coordinator.startRecording());
    ASSERT_TRUE(waitUntil([&] { return !coordinator.startupProfiler(); }, std::chrono::seconds(20)))
        << "the first frame ends the start's trace";

    auto log = std::make_shared<CallLog>();
    ui::MainWindowServices services { std::make_shared<ui::CoordinatorStartAdapter>(coordinator),
        std::make_shared<FakePanel>(log), std::make_shared<ui::MessageBoxAlerts>() };
    QWidget window;
    window.setWindowTitle(QStringLiteral("quorvantelis"));
    auto* view = new ui::ModeSelectionView(services, false, &window);
    (new QVBoxLayout(&window))->addWidget(view);
    window.show();
    log->calls.clear();

    AlertOnScreen answer;
    answer.answerNextAlert();
    QTest::mouseClick(
        view->findChild<QAbstractButton*>(QStringLiteral("recordButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answer.answered; }, std::chrono::seconds(30)));
    EXPECT_TRUE(answer.onTop) << "the alert lies above its window and has the keyboard";
    EXPECT_EQ(answer.title, "Recording Error");
    EXPECT_EQ(answer.message,
        "Failed to start recording: "
            + RecordingError::invalidConfiguration("Cannot prepare while recording is active")
                  .localizedDescription());
    EXPECT_TRUE(answer.critical);
    EXPECT_TRUE(log->calls.empty()) << "the running recording's panel is left alone";
    EXPECT_FALSE(coordinator.startupProfiler()) << "no trace was begun";
    EXPECT_TRUE(coordinator.recordingState().isRecording());
    EXPECT_TRUE(window.isVisible());

    const auto written = coordinator.frameStatistics().written;
    ASSERT_TRUE(waitUntil([&] { return coordinator.frameStatistics().written > written; }))
        << "the recording goes on";
    runTask(coordinator.stopRecording());
}

// The sound server out of reach lists no microphone: the menu is "Default" and the divider, which
// Qt would leave out as the menu's last entry.
TEST_F(MainWindowIntegrationTest, TheMicrophoneMenuShowsItsDividerWithNoMicrophoneListed)
{
    ::setenv("PULSE_SERVER", (dir / "no-sound-server").c_str(), 1);
    platform::SettingsStore::shared().setValue(QStringLiteral("recordMicrophone"), true);
    ShellFakes fakes;
    QWidget window;
    window.setWindowTitle(QStringLiteral("quorvantelis"));
    auto* view = new ui::ModeSelectionView(fakes.services(), false, &window);
    (new QVBoxLayout(&window))->addWidget(view);
    window.show();
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    ::unsetenv("PULSE_SERVER");
    ASSERT_TRUE(exposed);
    auto* chevron = view->findChild<ui::DeviceMenuButton*>(QStringLiteral("microphoneMenu"));
    QMenu* menu = chevron->menu();
    ASSERT_EQ(menu->actions().size(), 2);
    ASSERT_TRUE(menu->actions()[1]->isSeparator());

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
        chevron->mapTo(&window, chevron->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible() && menu->windowHandle()->isExposed(); }));
    const QRect divider = menu->actionGeometry(menu->actions()[1]);
    ASSERT_FALSE(divider.isEmpty()) << "the divider has its place in the menu";
    // Its line, as the server shows it: a row of the divider's band that differs from the
    // menu's background at the band's top.
    const auto drawn = [&] {
        const QPoint at = menu->mapToGlobal(divider.topLeft());
        const QImage band = menu->screen()
                                ->grabWindow(0, at.x(), at.y(), divider.width(), divider.height())
                                .toImage();
        const int x = band.width() / 2;
        const QColor background = band.pixelColor(x, 0);
        for (int y = 1; y < band.height(); ++y) {
            const QColor c = band.pixelColor(x, y);
            if (std::abs(c.lightness() - background.lightness()) >= 20)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(drawn));
    menu->close();
}

TEST_F(MainWindowIntegrationTest, TheApplicationRecordsTheDisplayFromItsMainWindow)
{
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(dir / "config" / "quorvantelis");
    {
        std::ofstream ini(dir / "config" / "quorvantelis" / "quorvantelis.conf");
        ini << "[General]\noutputDirectory=" << out.string() << "\nvideoEncoder=h264\n"
            << "frameRate=30\nrecordSystemAudio=" << (havePulseAudio() ? "true" : "false") << "\n";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(dir.path().string()));
    environment.insert(
        QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir / "config").string()));
    environment.insert(
        QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((dir / "data").string()));
    environment.insert(
        QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((dir / "state").string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    auto launch = [&](QProcess& process) {
        process.setProcessEnvironment(environment);
        // A sanitizer's report (and its exit code 66 or 1) then stands in the test's output.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QV_APP_BINARY), {});
        return process.waitForStarted();
    };

    QProcess app;
    std::string output;
    auto said = [&](const std::string& line) {
        output += app.readAllStandardOutput().toStdString();
        return output.find(line) != std::string::npos;
    };
    ASSERT_TRUE(launch(app));
    X11TestWindows x;
    std::optional<ClientWindow> main;
    ASSERT_TRUE(
        waitUntil([&] { return (main = viewableWindowTitled(x, "quorvantelis")).has_value(); },
            std::chrono::seconds(30)))
        << "the main window opens at launch";
    ASSERT_TRUE(waitUntil([&] { return said("quorvantelis is ready"); }, std::chrono::seconds(30)));

    // The bar as a user sees it, once drawn: in the test's output folder for a person to look at.
    std::optional<QPoint> record;
    QImage shot;
    EXPECT_TRUE(waitUntil([&] { return (record = drawnRecordButton(*main, &shot)).has_value(); }))
        << "the Record dot is drawn in the record colour";
    shot.save(QString::fromStdString(qv::test::outputFile("main-window.png").string()));
    ASSERT_TRUE(record);

    ASSERT_TRUE(waitUntil([&] { return clickInto(x, main->id, *record); }));
    ASSERT_TRUE(waitUntil(
        [&] { return said("✅ Recording started successfully"); }, std::chrono::seconds(30)))
        << output;
    EXPECT_TRUE(waitUntil([&] { return !viewableWindowTitled(x, "quorvantelis"); }))
        << "the main window closes when the recording starts";
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto movies = moviesIn(out);
            return !movies.empty() && std::filesystem::file_size(movies.front()) > 0;
        },
        std::chrono::seconds(30)));

    // Stop on the floating panel ends the recording and saves the movie.
    std::optional<ClientWindow> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = viewableWindowKeptOutOfCapture(x)).has_value(); },
        std::chrono::seconds(30)))
        << "the floating panel shows while recording";
    ASSERT_TRUE(waitUntil([&] {
        const auto stop = stopButtonOf(*panel);
        return stop && clickInto(x, panel->id, *stop);
    })) << "the panel's Stop is drawn and clickable";
    ASSERT_TRUE(waitUntil([&] { return said("✅ Recording saved to:"); }, std::chrono::seconds(60)))
        << output;

    // A second launch hands over to the running one, whose main window comes back.
    QProcess second;
    ASSERT_TRUE(launch(second));
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << "its standard error stands above";
    ASSERT_TRUE(
        waitUntil([&] { return (main = viewableWindowTitled(x, "quorvantelis")).has_value(); },
            std::chrono::seconds(30)));

    // Record on the window that came back (measured anew: it need not stand where the first
    // did), right after the last movie was saved.
    ASSERT_TRUE(waitUntil([&] { return (record = drawnRecordButton(*main)).has_value(); }));
    output.clear();
    ASSERT_TRUE(waitUntil([&] { return clickInto(x, main->id, *record); }));
    ASSERT_TRUE(waitUntil(
        [&] { return said("✅ Recording started successfully"); }, std::chrono::seconds(30)))
        << output;
    // Asked to quit during that recording, it finishes the movie first, once it holds pictures.
    ASSERT_TRUE(waitUntil(
        [&] { return said("✅ Successfully appended video frame #"); }, std::chrono::seconds(30)))
        << output;
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << "its standard error stands above";

    const auto movies = moviesIn(out);
    ASSERT_EQ(movies.size(), 2u);
    // The second movie is stopped right after its first picture, maybe before any sound came.
    int withSound = 0;
    for (const auto& movie : movies) {
        const std::string probe = probeJson(movie, true);
        EXPECT_NE(probe.find("\"codec_name\": \"h264\""), std::string::npos) << probe;
        EXPECT_NE(probe.find("\"nb_read_frames\""), std::string::npos) << probe;
        withSound += probe.find("\"codec_type\": \"audio\"") != std::string::npos;
    }
    if (havePulseAudio()) {
        EXPECT_GE(withSound, 1) << "the movie stopped from the panel has its sound";
    }
}
