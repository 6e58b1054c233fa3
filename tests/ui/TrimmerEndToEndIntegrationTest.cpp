// The recording-to-export flow of a user, with the application object that the program runs, on
// the X server: with "trimAfterRecord" on, a recording of a screen that changes colour each
// second under a four-colour window opens the trimmer; there the keys (sent through the X
// server) play, pause and split, the buttons export the merged recording, turn the background
// on and add a zoom segment; Escape asks before it would lose that work, and after the edited
// export Ctrl+W closes at once. The alerts come up above the trimmer with the keyboard (also
// under openbox, as ui.TrimmerEndToEndIntegrationTest.openbox), and are answered through the
// server. Both exports are decoded and compared with the recording.
#include "recording/RecordingCoordinator.h"
#include "ui/shell/QuorvantelisApp.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/VideoTrimmerManager.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "AlertOnScreen.h"
#include "AppTestSettings.h"
#include "MovieFixtures.h"
#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/playback/Player.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

using namespace qv;
using qv::test::waitUntil;

// Keys as the X server delivers them to the focused window.
void press(const char* keys)
{
    QProcess::execute(
        QStringLiteral("xdotool"), { QStringLiteral("key"), QString::fromLatin1(keys) });
}

QAbstractButton* visibleButton(const char* name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (auto* button : top->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
            if (button->isVisible())
                return button;
    }
    return nullptr;
}

std::filesystem::path fileContaining(const std::filesystem::path& folder, const std::string& part)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(part) != std::string::npos)
            return entry.path();
    return {};
}

double videoDuration(const std::filesystem::path& file)
{
    const auto out = test::runProgram({ "ffprobe", "-v", "error", "-select_streams", "v:0",
        "-show_entries", "format=duration", "-of", "csv=p=0", file.string() });
    return std::atof(out.output.c_str());
}

bool near(QColor a, QColor b, int tolerance = 50)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

int pixelsNear(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            count += near(image.pixelColor(x, y), colour, 40);
    return count;
}

// One point's colour in every picture of a movie, in showing order, with each picture's start.
// Decoded straight through: the ffmpeg program's -ss seeks by decoding time, and in a movie with
// B-frames and the gaps a loaded machine leaves it can land on a key frame past a picture shown
// before it, and so skip that picture.
struct ColourTrack {
    std::vector<double> times;
    std::vector<QColor> colours;

    // The colour on screen at `t`: the last picture starting at or before it.
    QColor at(double t) const { return colours[size_t(test::frameOnScreenAt(times, t))]; }
};

ColourTrack colourTrack(const std::filesystem::path& file, int x, int y)
{
    ColourTrack track { test::frameTimes(file), {} };
    const auto out = test::runProgram({ "ffmpeg", "-v", "error", "-i", file.string(), "-map",
        "0:v:0", "-fps_mode", "passthrough", "-enc_time_base", "-1", "-vf",
        "crop=w=2:h=2:x=" + std::to_string(x) + ":y=" + std::to_string(y) + ",scale=1:1", "-f",
        "rawvideo", "-pix_fmt", "rgb24", "-" });
    const auto& rgb = out.output;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        track.colours.emplace_back(uchar(rgb[i]), uchar(rgb[i + 1]), uchar(rgb[i + 2]));
    return track;
}

} // namespace

TEST(TrimmerEndToEndIntegrationTest, RecordTrimExportAndClose)
{
    if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X server";
    test::TempDir dir;
    const auto out = dir / "out";
    platform::SettingsStore::resetShared(dir / "settings");
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    test::useAppTestRecordingSettings(out);
    ui::VideoTrimmerManager::setTrimAfterRecord(true);

    // The screen: a colour each second, under a window of four colours with the pointer on it.
    // Another client's window: the recorder leaves its own process's windows out.
    test::X11TestWindows x;
    test::X11TestWindows::Options other;
    other.pid = 0;
    x.create(760, 390, 200, 150, 0xff0000, other);
    x.create(960, 390, 200, 150, 0x00ff00, other);
    x.create(760, 540, 200, 150, 0x0000ff, other);
    x.create(960, 540, 200, 150, 0xffff00, other);
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540") });
    const QStringList colours { QStringLiteral("#202080"), QStringLiteral("#208020"),
        QStringLiteral("#808020") };
    int step = 0;
    QTimer cycle;
    QObject::connect(&cycle, &QTimer::timeout, [&] {
        QProcess::execute(
            QStringLiteral("xsetroot"), { QStringLiteral("-solid"), colours[step++ % 3] });
    });
    QProcess::execute(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), colours[2] });
    cycle.start(1000);

    ui::QuorvantelisApp app;
    ASSERT_TRUE(app.launch({}));
    auto& coordinator = app.recordingCoordinator();
    auto* record = app.mainWindow()->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
    ASSERT_TRUE(record);
    ASSERT_TRUE(waitUntil([&] { return record->isVisible(); }));
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator.recordingState().isRecording(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator.frameStatistics().written >= 100; }, std::chrono::seconds(60)));
    QAbstractButton* stop = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (stop = visibleButton("stopButton")) != nullptr; }));
    stop->click();

    // The trimmer opens on the recording.
    ui::VideoTrimmerView* trimmer = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* view = qobject_cast<ui::VideoTrimmerView*>(top);
                    view && view->isVisible())
                    trimmer = view;
            return trimmer != nullptr;
        },
        std::chrono::seconds(60)));
    cycle.stop();
    const auto recording = trimmer->videoURL();
    EXPECT_TRUE(ui::VideoTrimmerManager::shared().isTrimmerOpen(recording));
    auto& model = trimmer->model();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(30)));
    trimmer->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == trimmer; }));

    // Space, a second, Space, Ctrl+S.
    testing::internal::CaptureStdout();
    press("space");
    ASSERT_TRUE(waitUntil([&] { return trimmer->isPlaying(); }));
    ASSERT_TRUE(waitUntil([&] { return model.playbackClock().currentTime() >= 1.0; }));
    press("space");
    ASSERT_TRUE(waitUntil([&] { return !trimmer->isPlaying(); }));
    press("ctrl+s");
    const bool split = waitUntil([&] { return model.segments().size() == 2; });
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(split) << said;
    EXPECT_NE(said.find("✂️ Cut added at"), std::string::npos) << said;

    // Export Merged.
    test::AlertOnScreen onScreen;
    trimmer->findChild<QPushButton*>(QStringLiteral("exportMergedButton"))->click();
    ASSERT_TRUE(
        waitUntil([&] { return trimmer->currentAlert() != nullptr; }, std::chrono::seconds(120)));
    ASSERT_EQ(trimmer->currentAlert()->text(), "Export Successful")
        << trimmer->currentAlert()->informativeText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return onScreen.shownOnTop(*trimmer->currentAlert()); }))
        << "the alert lies above the trimmer and has the keyboard";
    onScreen.click(*test::buttonNamed(trimmer->currentAlert(), "OK"));
    ASSERT_TRUE(waitUntil([&] { return !trimmer->currentAlert(); }));

    // Background on, a zoom segment at the playhead.
    trimmer->findChild<ui::SwitchToggle*>(QStringLiteral("backgroundSwitch"))->click();
    const auto zoomsBefore = model.zoomSegmentList().size();
    trimmer->findChild<QPushButton*>(QStringLiteral("addZoomSegmentButton"))->click();
    ASSERT_EQ(model.zoomSegmentList().size(), zoomsBefore + 1);
    const Uuid added = *trimmer->selection().selectedZoomSegmentId();
    ZoomSegment zoom;
    for (const auto& s : model.zoomSegmentList())
        if (s.id == added)
            zoom = s;

    // Escape asks; Cancel keeps the window.
    trimmer->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == trimmer; }));
    press("Escape");
    ASSERT_TRUE(waitUntil([&] { return trimmer->currentAlert() != nullptr; }));
    EXPECT_EQ(trimmer->currentAlert()->text(), "Close Video Trimmer?");
    ASSERT_TRUE(waitUntil([&] { return onScreen.shownOnTop(*trimmer->currentAlert()); }))
        << "the question lies above the trimmer and has the keyboard";
    onScreen.click(*test::buttonNamed(trimmer->currentAlert(), "Cancel"));
    ASSERT_TRUE(waitUntil([&] { return !trimmer->currentAlert(); }));
    EXPECT_TRUE(trimmer->isVisible());

    // Export.
    trimmer->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    ASSERT_TRUE(
        waitUntil([&] { return trimmer->currentAlert() != nullptr; }, std::chrono::seconds(300)));
    ASSERT_EQ(trimmer->currentAlert()->text(), "Export Successful")
        << trimmer->currentAlert()->informativeText().toStdString();
    test::buttonNamed(trimmer->currentAlert(), "OK")->click();
    ASSERT_TRUE(waitUntil([&] { return !trimmer->currentAlert(); }));

    // Ctrl+W closes at once: everything is exported.
    bool closed = false;
    QObject::connect(trimmer, &ui::VideoTrimmerView::closed, [&] { closed = true; });
    trimmer->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == trimmer; }));
    press("ctrl+w");
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(ui::VideoTrimmerManager::shared().isTrimmerOpen(recording));

    // Both exports decode: H.264, as long as the recording within a frame.
    const auto merged = fileContaining(recording.parent_path(), "(Merged ");
    const auto edited = fileContaining(recording.parent_path(), "(Edited ");
    ASSERT_FALSE(merged.empty());
    ASSERT_FALSE(edited.empty());
    const double length = videoDuration(recording);
    for (const auto& file : { merged, edited }) {
        const std::string probe = test::probeJson(file);
        EXPECT_NE(probe.find("\"codec_name\": \"h264\""), std::string::npos) << file;
        EXPECT_NEAR(videoDuration(file), length, 1.0 / 30 + 0.002) << file;
    }
    // The merged movie changes colour when the recording does, within a frame (away from the
    // cut, where its two segments meet).
    const double cut = model.segments()[0].endTimeInSeconds();
    const ColourTrack recorded = colourTrack(recording, 40, 40);
    const ColourTrack exported = colourTrack(merged, 40, 40);
    ASSERT_FALSE(recorded.times.empty());
    ASSERT_EQ(recorded.colours.size(), recorded.times.size());
    ASSERT_FALSE(exported.times.empty());
    ASSERT_EQ(exported.colours.size(), exported.times.size());
    for (double t = 0.25; t < length - 0.1; t += 0.5) {
        if (std::abs(t - cut) < 0.15)
            continue;
        const QColor b = exported.at(t);
        bool same = false;
        for (const double dt : { 0.0, -1.0 / 30, 1.0 / 30 })
            same = same || near(recorded.at(t + dt), b, 30);
        EXPECT_TRUE(same) << t << " " << b.name().toStdString();
    }
    // The edited one: the gradient in its corners, and zoomed in its segment.
    const QImage before = test::frameAt(edited, 0.1);
    const QImage inside = test::frameAt(edited, (zoom.startTime + zoom.endTime) / 2);
    ASSERT_FALSE(before.isNull() || inside.isNull());
    const QColor corner = before.pixelColor(3, 3);
    const QImage source = test::frameAt(recording, 0.1);
    EXPECT_FALSE(near(corner, source.pixelColor(3, 3), 20)) << corner.name().toStdString();
    EXPECT_FALSE(near(corner, Qt::black, 20)) << corner.name().toStdString();
    const int redBefore = pixelsNear(before, Qt::red), redInside = pixelsNear(inside, Qt::red);
    EXPECT_GT(redInside, redBefore * 3 / 2) << redBefore << " " << redInside;
}
