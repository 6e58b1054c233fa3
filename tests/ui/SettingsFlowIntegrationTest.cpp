// The settings window in the real application on Xvfb with PulseAudio, driven as a user drives
// it (XTest through xdotool): Settings from the main window's gear, Frame Rate "30 FPS",
// Format "MP4", Encoder "H.264" and a new output folder, then a recording of about three
// seconds from the main window, stopped from the floating panel, which decodes as H.264 at
// 30 frames a second in MP4 in that folder; and the taskbar switch, whose hint xprop reads on the
// main window after the switch and after a restart.

#include "ui/settings/CompactButton.h"
#include "ui/settings/GeneralView.h"
#include "ui/settings/MenuPickerButton.h"
#include "ui/settings/OutputView.h"
#include "ui/settings/SPicker.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SwitchButton.h"
#include "ui/shell/ModeSelectionView.h"

#include "AppTestWindows.h"
#include "ShellFakes.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "platform/desktop/SettingsStore.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QSettings>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace qv;
using namespace qv::test;

namespace {

std::string run(const std::vector<std::string>& argv)
{
    return runProgram(argv).output;
}

// An open menu: a viewable window of a program's own that bypasses the window manager (not
// one of the manager's: openbox keeps a tiny one of its own mapped, away off screen).
bool menuIsOpen(X11TestWindows& x)
{
    return viewableWindowWhere(x, [&](uint32_t window) {
        xcb_connection_t* c = x.connection();
        auto* attributes
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool bypasses = attributes && attributes->override_redirect;
        std::free(attributes);
        return bypasses
            && windowProperty(x, window, atomNamed(x, "_NET_WM_PID")).type != XCB_ATOM_NONE;
    }).has_value();
}

// What a window manager sends when the user clicks a window's close button.
void askToClose(X11TestWindows& x, uint32_t window)
{
    xcb_connection_t* c = x.connection();
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atomNamed(x, "WM_PROTOCOLS");
    event.data.data32[0] = atomNamed(x, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    x.sync();
}

void click(QPoint at)
{
    run({ "xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click",
        "1" });
}

// The settings window's layout, built the same way in this process (not shown on screen), so
// a control's place in the application's window is known.
struct SettingsReplica {
    SettingsReplica()
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.setFixedSize(600, 512);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ui::SettingsView({}, &window);
        layout->addWidget(view);
        window.show();
    }
    QPoint sidebarRow(const QString& tab) const
    {
        const int row = static_cast<int>(ui::SettingsView::tabs().indexOf(tab));
        QListWidget* list = view->sidebar();
        return list->viewport()->mapTo(&window, list->visualItemRect(list->item(row)).center());
    }
    template <class View> View* select(const QString& tab)
    {
        view->setSelectedItem(tab);
        window.layout()->activate();
        QCoreApplication::processEvents();
        return static_cast<View*>(view->detail());
    }
    QPoint centreOf(QWidget* widget) const
    {
        return widget->mapTo(&window, widget->rect().center());
    }
    QWidget window;
    ui::SettingsView* view;
};

class SettingsFlowIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveX11())
            GTEST_SKIP() << "no X server";
        if (runProgram({ "xdotool", "getmouselocation" }).exitCode != 0)
            GTEST_SKIP() << "no xdotool";
        platform::SettingsStore::resetShared(dir / "test-settings");
        std::filesystem::create_directories(dir / "config" / "quorvantelis");
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(dir.path().string()));
        for (const char* name : { "CONFIG", "DATA", "STATE" })
            environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(name)),
                QString::fromStdString(
                    (dir / QString::fromLatin1(name).toLower().toStdString()).string()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    void TearDown() override
    {
        for (auto* process : { &app })
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                EXPECT_TRUE(process->waitForFinished(60000));
                EXPECT_EQ(process->exitCode(), 0) << "its standard error stands above";
            }
        platform::SettingsStore::resetShared();
    }
    void writeSettings(const std::string& lines)
    {
        std::ofstream(dir / "config" / "quorvantelis" / "quorvantelis.conf") << "[General]\n"
                                                                             << lines;
    }
    QString storedValue(const char* key)
    {
        QSettings ini(QString::fromStdString(
                          (dir / "config" / "quorvantelis" / "quorvantelis.conf").string()),
            QSettings::IniFormat);
        return ini.value(QLatin1String(key)).toString();
    }
    void launch()
    {
        output.clear();
        app.setProcessEnvironment(environment);
        // A sanitizer's report (and its exit code 66 or 1) then stands in the test's output.
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QV_APP_BINARY), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(
            waitUntil([&] { return (main = viewableWindowTitled(x, "quorvantelis")).has_value(); },
                std::chrono::seconds(30)));
        ASSERT_TRUE(
            waitUntil([&] { return said("quorvantelis is ready"); }, std::chrono::seconds(30)));
    }
    bool said(const std::string& line)
    {
        output += app.readAllStandardOutput().toStdString();
        return output.find(line) != std::string::npos;
    }
    // Opens Settings from the gear of the main window.
    void openSettings()
    {
        test::ShellFakes fakes;
        QWidget bar;
        bar.setAttribute(Qt::WA_DontShowOnScreen);
        auto* view = new ui::ModeSelectionView(fakes.services(), false, &bar);
        (new QVBoxLayout(&bar))->addWidget(view);
        bar.show(); // laid out, not mapped
        QWidget* gear = view->findChild<QWidget*>(QStringLiteral("settingsButton"));
        ASSERT_TRUE(gear);
        const QPoint inView = gear->mapTo(view, gear->rect().center());
        const int left = main->frame.x() + (main->frame.width() - view->width()) / 2;
        const int top = main->frame.y() + (main->frame.height() - view->height()) / 2;
        const QPoint at(left + inView.x(), top + inView.y());
        ASSERT_TRUE(waitUntil([&] { return clickInto(x, main->id, at); }))
            << "the gear at " << at.x() << "," << at.y() << " of a bar " << view->width()
            << " wide";
        ASSERT_TRUE(
            waitUntil([&] { return (settings = viewableWindowTitled(x, "Settings")).has_value(); },
                std::chrono::seconds(20)))
            << "the gear opens Settings";
        EXPECT_EQ(settings->frame.size(), QSize(600, 512));
    }
    void pickWithKeys(QPoint picker, const char* key)
    {
        click(settings->frame.topLeft() + picker);
        ASSERT_TRUE(waitUntil([&] { return menuIsOpen(x); })) << "the menu opens";
        run({ "xdotool", "key", "--delay", "50", key, "Return" });
        ASSERT_TRUE(waitUntil([&] { return !menuIsOpen(x); }));
    }

    TempDir dir;
    QProcessEnvironment environment;
    QProcess app;
    std::string output;
    X11TestWindows x;
    std::optional<ClientWindow> main;
    std::optional<ClientWindow> settings;
};

} // namespace

TEST_F(SettingsFlowIntegrationTest, SettingsFromTheGearShapeTheNextRecording)
{
    const auto folder = dir / "chosen";
    std::filesystem::create_directories(folder);
    writeSettings("outputDirectory=" + (dir / "first").string()
        + "\nrecordSystemAudio=" + (havePulseAudio() ? "true" : "false") + "\n");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openSettings());

    SettingsReplica replica;
    click(settings->frame.topLeft() + replica.sidebarRow(QStringLiteral("Output")));
    auto* output = replica.select<ui::OutputView>(QStringLiteral("Output"));
    ASSERT_NO_FATAL_FAILURE(
        pickWithKeys(replica.centreOf(output->frameRatePicker()->menuButton()), "Up"));
    EXPECT_TRUE(waitUntil([&] { return storedValue("frameRate") == "30"; })) << "60 FPS, then 30";
    ASSERT_NO_FATAL_FAILURE(
        pickWithKeys(replica.centreOf(output->formatPicker()->menuButton()), "Down"));
    EXPECT_TRUE(waitUntil([&] { return storedValue("outputFormat") == "mp4"; }));
    // The format's menu made the row wider: the encoder's place is read after it.
    replica.window.layout()->activate();
    ASSERT_NO_FATAL_FAILURE(
        pickWithKeys(replica.centreOf(output->encoderPicker()->menuButton()), "Up"));
    EXPECT_TRUE(waitUntil([&] { return storedValue("videoEncoder") == "h264"; }));

    // The folder dialog: the path typed into it, then Return.
    click(settings->frame.topLeft() + replica.centreOf(output->selectFolderButton()));
    std::optional<ClientWindow> dialog;
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = viewableWindowOfType(x, "_NET_WM_WINDOW_TYPE_DIALOG")).has_value();
    })) << "the folder dialog opens";
    // Keys go to the window with the X server's focus: typing starts once the dialog has taken
    // it (a slow machine maps the dialog some time before, and keys sent then are lost).
    ASSERT_TRUE(waitUntil([&] {
        auto* c = x.connection();
        auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const bool onDialog = focus && focus->focus == dialog->id;
        std::free(focus);
        return onDialog;
    })) << "the folder dialog takes the keyboard";
    run({ "xdotool", "mousemove", "--sync", std::to_string(dialog->frame.center().x()),
        std::to_string(dialog->frame.center().y()) });
    run({ "xdotool", "key", "ctrl+a" });
    run({ "xdotool", "type", "--delay", "20", folder.string() });
    run({ "xdotool", "key", "Return" });
    ASSERT_TRUE(waitUntil([&] {
        return storedValue("outputDirectory") == QString::fromStdString(folder.string());
    })) << storedValue("outputDirectory").toStdString();

    // The window as the user sees it once the dialog has gone and it has redrawn.
    ASSERT_TRUE(waitUntil([&] { return !viewableWindowOfType(x, "_NET_WM_WINDOW_TYPE_DIALOG"); }));
    QImage shot, previous;
    waitUntil([&] {
        previous = shot;
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(settings->frame);
        return shot == previous;
    });
    shot.save(QStringLiteral("app-settings-Output.png"));
    askToClose(x, settings->id);
    ASSERT_TRUE(waitUntil([&] { return !viewableWindowTitled(x, "Settings"); }));

    // Record about three seconds from the main window and stop from the panel.
    const QPoint record(main->frame.right() - 12 - 15, main->frame.center().y());
    ASSERT_TRUE(waitUntil([&] { return clickInto(x, main->id, record); }));
    ASSERT_TRUE(waitUntil(
        [&] { return said("✅ Recording started successfully"); }, std::chrono::seconds(30)))
        << output;
    ASSERT_TRUE(waitUntil(
        [&] { return said("✅ Successfully appended video frame #1"); }, std::chrono::seconds(30)));
    QElapsedTimer recording;
    recording.start();
    std::optional<ClientWindow> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = viewableWindowKeptOutOfCapture(x)).has_value(); },
        std::chrono::seconds(30)));
    waitUntil([&] { return recording.elapsed() >= 3000; }, std::chrono::seconds(5));
    ASSERT_TRUE(waitUntil([&] {
        const auto stop = stopButtonOf(*panel);
        return stop && clickInto(x, panel->id, *stop);
    }));
    ASSERT_TRUE(waitUntil([&] { return said("✅ Recording saved to:"); }, std::chrono::seconds(60)))
        << output;

    const auto movies = moviesIn(folder);
    ASSERT_EQ(movies.size(), 1u) << "the movie is in the chosen folder";
    EXPECT_EQ(movies.front().extension(), ".mp4");
    EXPECT_TRUE(moviesIn(dir / "first").empty());
    const std::string probe = probeJson(movies.front());
    EXPECT_NE(probe.find("\"codec_name\": \"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("\"major_brand\": \"isom\""), std::string::npos) << probe;
    const auto duration = runProgram({ "ffprobe", "-v", "error", "-show_entries", "format=duration",
        "-of", "csv=p=0", movies.front().string() });
    EXPECT_GT(std::stod(duration.output), 2.0) << duration.output;

    // 30 frames a second: the writer was set up for 30, and the movie holds no more than 30
    // pictures a second. (ffprobe's r_frame_rate reads 30/1 on a quiet machine; on a loaded one
    // a late picture followed by an early one makes it guess 60/1.)
    EXPECT_TRUE(said("   Frame rate: 30 FPS")) << output;
    const auto times = runProgram({ "ffprobe", "-v", "error", "-select_streams", "v",
        "-show_entries", "packet=pts_time", "-of", "csv=p=0", movies.front().string() });
    std::vector<double> pts;
    std::istringstream lines(times.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            pts.push_back(std::stod(line));
    std::sort(pts.begin(), pts.end());
    ASSERT_GE(pts.size(), 10u) << times.output;
    EXPECT_LE((pts.size() - 1) / (pts.back() - pts.front()), 30.5) << times.output;
}

TEST_F(
    SettingsFlowIntegrationTest, TheTaskbarSwitchHidesTheMainWindowFromTheTaskbarAlsoAfterARestart)
{
    writeSettings("");
    ASSERT_NO_FATAL_FAILURE(launch());
    auto skipsTaskbar = [&] {
        return run({ "xprop", "-id", std::to_string(main->id), "_NET_WM_STATE" })
                   .find("_NET_WM_STATE_SKIP_TASKBAR")
            != std::string::npos;
    };
    EXPECT_FALSE(skipsTaskbar());
    ASSERT_NO_FATAL_FAILURE(openSettings());
    SettingsReplica replica;
    auto* general = replica.select<ui::GeneralView>(QStringLiteral("General"));
    click(settings->frame.topLeft() + replica.centreOf(general->taskbarToggle()->switchButton()));
    EXPECT_TRUE(waitUntil([&] { return storedValue("showInDock") == "false"; }));
    EXPECT_TRUE(waitUntil(skipsTaskbar)) << "the main window leaves the taskbar";
    EXPECT_TRUE(run({ "xprop", "-id", std::to_string(settings->id), "_NET_WM_STATE" })
                    .find("_NET_WM_STATE_SKIP_TASKBAR")
        != std::string::npos)
        << "and so does the settings window";

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitCode(), 0) << "its standard error stands above";
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_TRUE(waitUntil(skipsTaskbar)) << "applied again at start";
}
