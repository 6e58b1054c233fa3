// The trimmer window on real movies (offscreen): its initial state, the inspector cards, the zoom
// tools and editor row, the keys, the end of playback, the exports and their alerts, revealing
// through a file manager on the session bus (and without one, through the folder's default
// application, or an alert naming the folder where nothing can show it), one alert at a time,
// the camera file's discovery (on a clock the test moves) and the camera sync, and asking before
// a close loses work.
#include "ui/trimmer/CameraFileDiscovery.h"
#include "ui/trimmer/CameraPlaybackSync.h"
#include "ui/trimmer/CardSliderRow.h"
#include "ui/trimmer/GradientPresetButton.h"
#include "ui/trimmer/PlaybackBar.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerSettingsStore.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "HeldDBusService.h"
#include "ManualScheduler.h"
#include "MovieFixtures.h"
#include "PickerFakes.h"
#include "StandInXdgOpen.h"
#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerView.h"
#include "services/ErrorReporter.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

namespace {

class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&)
    {
        if (test::isFromThisProgram(message()))
            shown.push_back(uris);
    }
};

// Registered objects live for the whole run (Qt's D-Bus thread reads them on each call).
FakeFileManager& fileManager()
{
    static auto* service = new FakeFileManager;
    return *service;
}

// The file manager on the session bus, for as long as it lives.
class HeldFileManager : public test::HeldDBusService {
public:
    HeldFileManager()
        : HeldDBusService(QStringLiteral("trimmer-file-manager"),
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), &fileManager())
    {
        held = isRegistered() && claim();
        fileManager().shown.clear();
    }
    const std::vector<QStringList>& shown() const { return fileManager().shown; }
    bool held = false;
};

// A click through the window that shows `control` (an alert's button, a control of the
// trimmer), where the pointer would give it.
void clickThroughWindow(QWidget& control)
{
    QWidget* window = control.window();
    QTest::mouseClick(
        window->windowHandle(), Qt::LeftButton, {}, control.mapTo(window, control.rect().center()));
}

QString fileUrl(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
}

template <class T> T* child(QWidget& view, const char* name)
{
    return view.findChild<T*>(QString::fromLatin1(name));
}

bool shown(QWidget* widget, QWidget& in)
{
    return widget && widget->isVisibleTo(&in);
}

class TrimmerWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new test::TempDir;
        for (const char* folder : { "plain", "meta", "cam", "late" })
            std::filesystem::create_directories(*dir / folder);
        ASSERT_TRUE(
            test::makeMovie(*dir / "plain" / "rec.mov", "testsrc2=size=320x180:rate=30", 4));
        std::filesystem::copy_file(*dir / "plain" / "rec.mov", *dir / "meta" / "rec.mov");
        std::filesystem::copy_file(*dir / "plain" / "rec.mov", *dir / "cam" / "rec.mov");
        std::filesystem::copy_file(*dir / "plain" / "rec.mov", *dir / "late" / "rec.mov");
        ASSERT_TRUE(
            test::makeMovie(*dir / "cam" / ".camera.mov", "color=c=green:size=160x160:rate=30", 4));
        ASSERT_TRUE(test::makeMovie(*dir / "sound.m4a", "color=c=blue:size=16x16:rate=5", 1, true));
        ASSERT_EQ(test::runProgram({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=440:duration=2", "-c:a", "aac",
                                       (*dir / "tone.m4a").string() })
                      .exitCode,
            0);
        RecordingMetadata metadata(4, { 320, 180 }, 30);
        for (int i = 0; i < 40; ++i)
            metadata.cursorPositions.emplace_back(
                i * 0.1, platform::Point { 0.3 + 0.005 * i, 0.45 });
        metadata.zoomSegments = { ZoomSegment(2.5, 3.5) };
        test::writeMetadata(*dir / "meta" / "rec.metadata.json", metadata);
        std::ofstream(*dir / "broken.mov") << std::string(4096, 'x');
    }
    static void TearDownTestSuite() { delete dir; }
    static test::TempDir* dir;
};

test::TempDir* TrimmerWindowTest::dir = nullptr;

// What the alerts a window shows say, caught as each shows: an alert may come and go
// within one turn of a starved event loop (a window that closes 0.3 s after its alert). Each
// alert is a child of its window, watched from its polish on: no application-wide filter, which
// would also be handed the events Qt D-Bus's thread posts.
class ShownAlerts : public QObject {
public:
    // Qt drops a filter from what it watches when the filter goes.
    explicit ShownAlerts(QWidget& window)
        : m_window(window)
    {
        m_window.installEventFilter(this);
    }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::ChildPolished) {
            if (auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(event)->child()))
                box->installEventFilter(this);
        } else if (auto* box = qobject_cast<QMessageBox*>(watched);
                   box && event->type() == QEvent::Show) {
            texts << box->text();
        }
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace

TEST_F(TrimmerWindowTest, ANewWindowStartsFromTheInitialValuesAndLoadsOnItsFirstShow)
{
    const auto movie = *dir / "plain" / "rec.mov";
    VideoTrimmerView unshown(movie);
    EXPECT_TRUE(unshown.model().isLoading());
    EXPECT_FALSE(unshown.model().fileURL()) << "nothing loads before the window shows";

    auto view = test::openTrimmer(movie);
    EXPECT_EQ(view->windowTitle(), "Video Trimmer - rec.mov");
    // At least 1000 by 720, or as much as its screen holds with the window's frame (the
    // offscreen one is 800 wide).
    const QSize frame = view->frameGeometry().size() - view->size();
    EXPECT_EQ(view->minimumSize(),
        QSize(1000, 720).boundedTo(view->screen()->availableGeometry().size() - frame));
    EXPECT_EQ(view->settings().value(), TrimmerSettings {});
    const TrimmerSettings& s = view->settings().value();
    EXPECT_EQ(s.paddingPixels, 120);
    EXPECT_EQ(s.pipCenterNormalized, (platform::Point { 0.85, 0.18 }));
    EXPECT_EQ(s.selectedGradientPreset, GradientPreset::purple);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(view->forceDarkMode());
    ASSERT_TRUE(waitUntil([&] { return view->videoNaturalSize().width == 320; }));
    EXPECT_EQ(view->videoNaturalSize().height, 180);
    EXPECT_TRUE(shown(child<QWidget>(*view, "trimmerTimeline"), *view));
    EXPECT_FALSE(shown(child<QWidget>(*view, "loadingView"), *view));
    ASSERT_TRUE(waitUntil([&] { return view->playbackBar().timeText() == "00:00.00 / 00:04.00"; }))
        << view->playbackBar().timeText().toStdString();
    EXPECT_EQ(view->playbackBar().segmentText(), "Segment 1/1");
    EXPECT_FALSE(view->isOverlayTimerRunning());
    EXPECT_FALSE(view->needsCloseConfirmation());

    // Cards: background shows only its switch; no metadata: the cursor switch is greyed out but
    // its rows stay; no camera: the camera switch is greyed out and shows nothing more.
    EXPECT_FALSE(shown(child<QWidget>(*view, "padRow"), *view));
    EXPECT_FALSE(child<SwitchToggle>(*view, "cursorSwitch")->isEnabled());
    EXPECT_TRUE(child<SwitchToggle>(*view, "cursorSwitch")->isChecked());
    EXPECT_TRUE(shown(child<QWidget>(*view, "cursorScaleRow"), *view));
    EXPECT_FALSE(child<SwitchToggle>(*view, "cameraSwitch")->isEnabled());
    EXPECT_FALSE(shown(child<QWidget>(*view, "cameraSizeRow"), *view));

    // The dark switch.
    auto* dark = child<SwitchToggle>(*view, "darkModeSwitch");
    dark->click();
    EXPECT_TRUE(view->forceDarkMode());
    EXPECT_LT(view->palette().color(QPalette::Window).lightness(), 80);
    dark->click();
    EXPECT_GT(view->palette().color(QPalette::Window).lightness(), 180);

    // A second window on the same movie starts from the defaults again.
    view->settings().change([](TrimmerSettings& t) { t.paddingPixels = 200; });
    view->discardAndClose();
    auto again = test::openTrimmer(movie);
    EXPECT_EQ(again->settings().value(), TrimmerSettings {});
}

// What the load brings is no change: a recording whose metadata holds zoom segments and
// keyframes, or only the clicks and zoom events a click-zoom recording leaves (its segments and
// keyframes are made as it loads), closes on Escape without asking; one change, and it asks.
TEST_F(TrimmerWindowTest, WhatTheLoadBringsIsNoChangeButAnEditAfterItIs)
{
    RecordingMetadata kept(4, { 320, 180 }, 30);
    kept.zoomSegments = { ZoomSegment(0.5, 1.5), ZoomSegment(2.5, 3.5) };
    kept.zoomKeyframes = { ZoomKeyframe(1.0, { 0.4, 0.5 }, 2.0) };
    RecordingMetadata clicked(4, { 320, 180 }, 30);
    for (int i = 0; i < 40; ++i)
        clicked.cursorPositions.emplace_back(i * 0.1, platform::Point { 0.3 + 0.005 * i, 0.45 });
    clicked.cursorClicks = { CursorClick(1.2, { 0.35, 0.45 }, ClickType::leftClick) };
    clicked.zoomEvents = { ZoomEvent(1.2, { 0.35, 0.45 }, 2.0, 0.5) };
    const std::pair<const char*, const RecordingMetadata*> cases[]
        = { { "segments and keyframes", &kept }, { "a click", &clicked } };
    for (const auto& [name, metadata] : cases) {
        SCOPED_TRACE(name);
        test::TempDir package;
        std::filesystem::copy_file(*dir / "plain" / "rec.mov", package / ".screen.mov");
        test::writeMetadata(package / ".metadata.json", *metadata);
        for (const bool edit : { false, true }) {
            auto view = test::openTrimmer(package / ".screen.mov");
            auto& model = view->model();
            ASSERT_TRUE(waitUntil([&] {
                return !model.zoomSegmentList().empty() && !model.zoomKeyframes().empty();
            }));
            bool closed = false;
            QObject::connect(view.get(), &VideoTrimmerView::closed, [&] { closed = true; });
            view->activateWindow();
            ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == view.get(); }));
            if (edit) {
                auto* background = child<SwitchToggle>(*view, "backgroundSwitch");
                QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {},
                    background->mapTo(view.get(), background->rect().center()));
                ASSERT_TRUE(model.backgroundEnabled());
            }
            QTest::keyClick(view.get(), Qt::Key_Escape);
            if (!edit) {
                EXPECT_FALSE(view->currentAlert()) << view->currentAlert()->text().toStdString();
                EXPECT_TRUE(closed);
                continue;
            }
            ASSERT_TRUE(view->currentAlert()) << "the change asks before it is lost";
            EXPECT_EQ(view->currentAlert()->text(), "Close Video Trimmer?");
            EXPECT_FALSE(closed);
            view->discardAndClose();
        }
    }
}

TEST_F(TrimmerWindowTest, InspectorCardsShowTheirRowsAndWriteTheirValues)
{
    auto view = test::openTrimmer(*dir / "meta" / "rec.mov");
    auto& model = view->model();
    ASSERT_TRUE(waitUntil([&] { return model.metadata() != nullptr; }));
    EXPECT_TRUE(child<SwitchToggle>(*view, "cursorSwitch")->isEnabled());

    child<SwitchToggle>(*view, "backgroundSwitch")->click();
    EXPECT_TRUE(model.backgroundEnabled());
    auto* pad = child<CardSliderRow>(*view, "padRow");
    ASSERT_TRUE(shown(pad, *view));
    EXPECT_EQ(pad->valueText(), "120");
    EXPECT_EQ(child<CardSliderRow>(*view, "radRow")->valueText(), "28");
    EXPECT_EQ(child<CardSliderRow>(*view, "screenShadowOpacityRow")->valueText(), "40%");
    EXPECT_EQ(child<CardSliderRow>(*view, "screenShadowBlurRow")->valueText(), "30");
    auto presets = view->findChildren<GradientPresetButton*>();
    ASSERT_EQ(presets.size(), 6) << "every preset but Custom";
    // The first gradient is the model's own, none of the presets: no button claims it.
    for (auto* preset : presets)
        EXPECT_FALSE(preset->isSelected()) << preset->objectName().toStdString();
    child<GradientPresetButton>(*view, "gradientPresetPurple")->click();
    EXPECT_EQ(model.backgroundSettings().gradient, gradientSettings(GradientPreset::purple));
    for (auto* preset : presets)
        EXPECT_EQ(preset->isSelected(), preset->preset() == GradientPreset::purple);
    child<GradientPresetButton>(*view, "gradientPresetOcean")->click();
    EXPECT_EQ(view->settings().value().selectedGradientPreset, GradientPreset::ocean);
    EXPECT_EQ(model.backgroundSettings().gradient, gradientSettings(GradientPreset::ocean));
    EXPECT_TRUE(child<GradientPresetButton>(*view, "gradientPresetOcean")->isSelected());
    pad->slider()->setValue(CardSliderRow::kSteps);
    EXPECT_EQ(view->settings().value().paddingPixels, 320);
    EXPECT_TRUE(view->needsCloseConfirmation()) << "the export would differ now";
    child<SwitchToggle>(*view, "backgroundSwitch")->click();
    EXPECT_FALSE(shown(pad, *view));
    child<SwitchToggle>(*view, "backgroundSwitch")->click();
    EXPECT_EQ(pad->valueText(), "320") << "hidden values keep what they were set to";

    auto* blur = child<QWidget>(*view, "cursorBlurRow");
    EXPECT_TRUE(shown(blur, *view));
    child<SwitchToggle>(*view, "motionBlurSwitch")->click();
    EXPECT_FALSE(model.cursorOverlaySettings().motionBlurEnabled);
    EXPECT_FALSE(shown(blur, *view));
    child<SwitchToggle>(*view, "cursorSwitch")->click();
    EXPECT_FALSE(model.cursorOverlaySettings().enabled);
    EXPECT_FALSE(shown(child<QWidget>(*view, "cursorScaleRow"), *view));
    EXPECT_EQ(model.cursorOverlaySettings().scale, 1.5) << "values stay";
    view->discardAndClose();
}

TEST_F(TrimmerWindowTest, ZoomToolsSelectTheNewSegmentAndANeighbourOnDelete)
{
    auto view = test::openTrimmer(*dir / "meta" / "rec.mov");
    auto& model = view->model();
    auto& selection = view->selection();
    ASSERT_TRUE(waitUntil([&] { return model.zoomSegmentList().size() == 1; }));
    const Uuid existing = model.zoomSegmentList()[0].id;

    // Added at the playhead (0 s), before the segment at 2.5 s: the new one is selected.
    child<QPushButton>(*view, "addZoomSegmentButton")->click();
    ASSERT_EQ(model.zoomSegmentList().size(), 2u);
    EXPECT_EQ(selection.selectedZoomSegmentId(), model.zoomSegmentList()[0].id);
    EXPECT_NE(selection.selectedZoomSegmentId(), existing);
    EXPECT_TRUE(shown(child<QWidget>(*view, "deleteSegmentButton"), *view));
    EXPECT_TRUE(shown(child<QWidget>(*view, "zoomSegmentEditor"), *view));

    model.seek(1.0, true);
    child<QPushButton>(*view, "addZoomSegmentButton")->click();
    ASSERT_EQ(model.zoomSegmentList().size(), 3u);
    // The middle one selected and deleted: the one after it becomes the selection.
    const auto list = model.zoomSegmentList();
    selection.setSelectedZoomSegmentId(list[1].id);
    view->playbackBar().deleteSelectedZoomSegment();
    EXPECT_EQ(selection.selectedZoomSegmentId(), list[2].id);
    view->playbackBar().deleteSelectedZoomSegment();
    EXPECT_EQ(selection.selectedZoomSegmentId(), list[0].id) << "the new last one";
    view->playbackBar().deleteSelectedZoomSegment();
    EXPECT_FALSE(selection.selectedZoomSegmentId());
    EXPECT_FALSE(shown(child<QWidget>(*view, "deleteSegmentButton"), *view));
    EXPECT_FALSE(shown(child<QWidget>(*view, "zoomEditorRow"), *view));

    // A keyframe and a segment selected: only "Delete Segment"; the editor row shows the segment.
    model.addZoomKeyframe(1.0, platform::Point { 0.3, 0.3 });
    ASSERT_FALSE(model.zoomKeyframes().empty());
    child<QPushButton>(*view, "addZoomSegmentButton")->click();
    selection.setSelectedZoomKeyframeId(model.zoomKeyframes()[0].id);
    EXPECT_TRUE(shown(child<QWidget>(*view, "deleteSegmentButton"), *view));
    EXPECT_FALSE(shown(child<QWidget>(*view, "deleteKeyframeButton"), *view));
    child<QAbstractButton>(*view, "zoomSegmentEditorClose")->click();
    EXPECT_FALSE(selection.selectedZoomSegmentId());
    EXPECT_EQ(model.zoomSegmentList().size(), 1u) << "closing the editor keeps the segment";
    EXPECT_TRUE(shown(child<QWidget>(*view, "zoomKeyframeEditor"), *view));
    child<QPushButton>(*view, "deleteKeyframeButton")->click();
    EXPECT_TRUE(model.zoomKeyframes().empty());
    EXPECT_FALSE(selection.selectedZoomKeyframeId());
    view->discardAndClose();
}

TEST_F(TrimmerWindowTest, ADropOnThePaddedVideoMovesTheSelectedZoomToThePointUnderThePointer)
{
    auto view = test::openTrimmer(*dir / "meta" / "rec.mov");
    auto& model = view->model();
    ASSERT_TRUE(waitUntil([&] { return model.zoomSegmentList().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return view->videoNaturalSize().width == 320; }));
    model.setBackgroundEnabled(true);
    view->selection().setSelectedZoomSegmentId(model.zoomSegmentList()[0].id);
    model.seek(0, true); // before the zoom's ease: nothing zoomed
    QCoreApplication::processEvents();
    auto& preview = view->preview();
    const QRectF canvas = preview.canvasRect();
    // Where the export puts the padded picture.
    const platform::Rect screen = preview.layoutAt(0).screen;
    const QPointF at = canvas.topLeft()
        + QPointF(screen.x + screen.width * 0.25, screen.y + screen.height * 0.75);
    QTest::mousePress(&preview, Qt::LeftButton, {}, at.toPoint());
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, at.toPoint());
    const ZoomSegment& moved = model.zoomSegmentList()[0];
    ASSERT_TRUE(moved.focusPoint);
    // The picture's own proportions (padding taken out), not the canvas's.
    EXPECT_NEAR(moved.focusPoint->x, 0.25, 0.01);
    EXPECT_NEAR(moved.focusPoint->y, 0.75, 0.01);
    EXPECT_FALSE(moved.followCursor);
    EXPECT_EQ(moved.mode, ZoomSegmentMode::manual);
    view->discardAndClose();
}

// A movie filmed on its side: the window's natural size is the turned one, the canvas for
// "Original" takes its shape, and the preview shows the picture upright.
TEST_F(TrimmerWindowTest, ATurnedMovieShowsUprightAtItsTurnedSize)
{
    const test::TurnedMovie& movie = test::kTurnedMovies[1];
    const auto file = *dir / "turned.mov";
    ASSERT_TRUE(test::makeTurnedMovie(file, movie));
    auto view = test::openTrimmer(file);
    ASSERT_TRUE(waitUntil([&] { return view->videoNaturalSize().width == movie.shownWidth; }));
    EXPECT_EQ(view->videoNaturalSize().height, movie.shownHeight);
    ASSERT_TRUE(waitUntil([&] { return view->model().playerView().latestFrame() != nullptr; }));
    auto& preview = view->preview();
    const QRectF canvas = preview.canvasRect();
    EXPECT_NEAR(
        canvas.width() / canvas.height(), double(movie.shownWidth) / movie.shownHeight, 0.01);
    const QImage shot = preview.grab().toImage();
    const auto probes = movie.probes(int(canvas.width()), int(canvas.height()));
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const QColor c = shot.pixelColor(
            (canvas.topLeft() + QPointF(probes[i].first, probes[i].second)).toPoint());
        const bool red = c.red() > 200 && c.blue()<60, blue = c.blue()> 200 && c.red() < 60;
        EXPECT_TRUE(i == 0 ? red : blue) << i << ": " << c.name().toStdString();
    }
    view->discardAndClose();
}

TEST_F(TrimmerWindowTest, AClickRepaintsThePreviewWithItsOwnPictureNotTheOldOneAtTheNewTime)
{
    auto view = test::openTrimmer(*dir / "meta" / "rec.mov");
    auto& model = view->model();
    auto& preview = view->preview();
    struct Paint {
        double frame, time;
        qint64 sinceClickMs;
    };
    QElapsedTimer sinceClick;
    std::vector<Paint> paints;
    QObject::connect(&preview, &TrimmerPreview::framePainted, [&](double frame, double at) {
        paints.push_back({ frame, at, sinceClick.elapsed() });
    });
    // Loaded whole: what is still coming (the picture's size, the metadata) repaints by right.
    ASSERT_TRUE(waitUntil([&] {
        return !paints.empty() && view->videoNaturalSize().width == 320
            && model.zoomSegmentList().size() == 1;
    }));
    QCoreApplication::processEvents();

    // A far click: the cursor and zoom of 3 s never show over the picture of 0 s, unless the
    // new picture is more than the wait for it (100 ms, on a coarse timer that may end up to
    // 5 % early) late, as on a loaded machine; not even in a paint asked for before the click
    // and made after it (as Qt's own paints may be).
    paints.clear();
    preview.update();
    sinceClick.start();
    model.timelineClickSeek(3.0);
    ASSERT_TRUE(waitUntil([&] { return !paints.empty() && paints.back().frame > 2.9; }));
    for (const Paint& p : paints)
        EXPECT_FALSE(p.time == 3.0 && p.frame < 2.9 && p.sinceClickMs < 95)
            << "the picture of " << p.frame << " s, " << p.sinceClickMs << " ms after the click";

    // A click within the picture on screen brings no new picture: the new time still shows.
    paints.clear();
    model.timelineClickSeek(3.01);
    ASSERT_TRUE(waitUntil([&] { return !paints.empty() && paints.back().time == 3.01; }));
    view->discardAndClose();
}

TEST_F(TrimmerWindowTest, KeysWorkWhateverHasFocusAndOnlyTheWindowsOwnPlayerEndsItsPlaying)
{
    auto view = test::openTrimmer(*dir / "plain" / "rec.mov");
    auto& model = view->model();
    view->activateWindow();
    child<QPushButton>(*view, "splitButton")->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_TRUE(view->isPlaying());
    EXPECT_EQ(view->playbackBar().findChild<QPushButton*>("playButton")->text(), "Pause");

    // Another player reaching its end leaves this window playing.
    auto other = std::make_shared<platform::Player>();
    auto item = std::make_shared<platform::PlayerItem>(platform::Asset::make(*dir / "sound.m4a"));
    other->replaceCurrentItem(item);
    bool otherEnded = false;
    QObject::connect(
        item.get(), &platform::PlayerItem::didPlayToEndTime, [&] { otherEnded = true; });
    other->play();
    ASSERT_TRUE(waitUntil([&] { return otherEnded; }, std::chrono::seconds(20)));
    EXPECT_TRUE(view->isPlaying());
    // Its own player's end does.
    ASSERT_TRUE(waitUntil([&] { return !view->isPlaying(); }, std::chrono::seconds(20)));

    QTest::keyClick(view.get(), Qt::Key_Space);
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_FALSE(view->isPlaying());
    model.seek(2.0, true);
    ASSERT_TRUE(waitUntil([&] {
        return std::abs(model.playerView().player()->currentTime().seconds() - 2.0) < 0.05;
    }));
    testing::internal::CaptureStdout();
    QTest::keyClick(view.get(), Qt::Key_S, Qt::ControlModifier);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("✂️ Cut added at"), std::string::npos) << out;
    EXPECT_EQ(view->playbackBar().segmentText(), "Segment 1/2");

    bool closed = false;
    QObject::connect(view.get(), &VideoTrimmerView::closed, [&] { closed = true; });
    EXPECT_TRUE(view->needsCloseConfirmation()) << "a split is work an export would take";
    QTest::keyClick(view.get(), Qt::Key_Escape);
    ASSERT_TRUE(view->currentAlert());
    EXPECT_EQ(view->currentAlert()->text(), "Close Video Trimmer?");
    test::buttonNamed(view->currentAlert(), "Cancel")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(view->isVisible());
    // The keys reach the window again once it is active again.
    ASSERT_TRUE(waitUntil([&] { return !view->currentAlert(); }));
    view->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == view.get(); }));
    QTest::keyClick(view.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(view->currentAlert());
    test::buttonNamed(view->currentAlert(), "Close")->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(model.playerView().player()) << "the model was cleaned up";
}

TEST_F(TrimmerWindowTest, ExportOutcomesRaiseTheAlertsAndTheFileManagerShowsTheFiles)
{
    // No video loaded yet: the edited export fails at once.
    VideoTrimmerView unshown(*dir / "plain" / "rec.mov");
    unshown.exportEditedVideo();
    ASSERT_TRUE(waitUntil([&] { return unshown.currentAlert() != nullptr; }));
    EXPECT_EQ(unshown.currentAlert()->text(), "Export Failed");
    EXPECT_EQ(unshown.currentAlert()->informativeText(), "No video loaded");
    EXPECT_EQ(unshown.currentAlert()->buttons().size(), 1);

    // A file that is no movie: the load's failure, under the same title.
    auto broken = test::openTrimmer(*dir / "broken.mov");
    ASSERT_TRUE(
        waitUntil([&] { return broken->currentAlert() != nullptr; }, std::chrono::seconds(20)));
    EXPECT_EQ(broken->currentAlert()->text(), "Export Failed");
    EXPECT_FALSE(broken->currentAlert()->informativeText().isEmpty());
    broken->discardAndClose();

    test::TempDir out;
    const auto movie = out / "rec.mov";
    std::filesystem::copy_file(*dir / "plain" / "rec.mov", movie);
    std::filesystem::create_directories(out / "other");
    std::filesystem::copy_file(*dir / "plain" / "rec.mov", out / "other" / "rec.mov");
    auto view = test::openTrimmer(movie);
    auto other = test::openTrimmer(out / "other" / "rec.mov");

    // The model's own trimmed export announces its file: to its own window alone, which then
    // closes.
    const ShownAlerts otherAlerts(*other);
    other->model().autoStartTrimming();
    other->model().playerView().finishTrimming(platform::PlayerView::TrimResult::okButton,
        platform::MediaTime::fromSeconds(1, 600), platform::MediaTime::fromSeconds(3, 600));
    ASSERT_TRUE(waitUntil([&] { return !otherAlerts.texts.isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(otherAlerts.texts, QStringList { "Export Successful" });
    EXPECT_FALSE(view->currentAlert()) << "another window's export is not this window's";
    EXPECT_TRUE(waitUntil([&] { return !other->isVisible(); }));

    // Export Merged before any split exports the whole recording, with the edits made so far.
    child<SwitchToggle>(*view, "backgroundSwitch")->click();
    ASSERT_TRUE(view->needsCloseConfirmation()) << "an edit no export has taken";
    child<QPushButton>(*view, "exportMergedButton")->click();
    EXPECT_FALSE(child<QPushButton>(*view, "exportMergedButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*view, "exportButton")->isEnabled());
    EXPECT_TRUE(shown(child<QWidget>(*view, "exportProgressView"), *view));
    EXPECT_TRUE(view->needsCloseConfirmation()) << "an export runs";
    ASSERT_TRUE(
        waitUntil([&] { return view->currentAlert() != nullptr; }, std::chrono::seconds(60)));
    QMessageBox* alert = view->currentAlert();
    ASSERT_EQ(alert->text(), "Export Successful") << alert->informativeText().toStdString();
    const QStringList message = alert->informativeText().split('\n');
    ASSERT_EQ(message.size(), 2);
    EXPECT_EQ(message[0], "Trimmed video saved to:");
    EXPECT_TRUE(message[1].startsWith("rec (Merged ")) << message[1].toStdString();
    const auto merged = out / message[1].toStdString();
    const std::string probe = test::probeJson(merged);
    EXPECT_NE(probe.find("\"codec_name\": \"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("\"duration\": \"4.0"), std::string::npos) << probe;
    EXPECT_FALSE(view->needsCloseConfirmation()) << "the merged export took every edit";

    if (test::haveSessionBus()) {
        HeldFileManager files;
        ASSERT_TRUE(files.held);
        test::buttonNamed(alert, "Show in File Manager")->click();
        ASSERT_TRUE(waitUntil([&] { return !files.shown().empty(); }));
        EXPECT_EQ(files.shown()[0], QStringList { fileUrl(merged) });
        child<QPushButton>(*view, "revealButton")->click();
        ASSERT_TRUE(waitUntil([&] { return files.shown().size() == 2; }));
        EXPECT_EQ(files.shown()[1], QStringList { fileUrl(movie) }) << "the recording itself";
        // A package's screen movie is hidden inside it: the package is shown, its exports
        // lying beside it.
        std::filesystem::create_directories(out / "Recording-1");
        std::filesystem::copy_file(*dir / "plain" / "rec.mov", out / "Recording-1" / ".screen.mov");
        auto package = test::openTrimmer(out / "Recording-1" / ".screen.mov");
        child<QPushButton>(*package, "revealButton")->click();
        ASSERT_TRUE(waitUntil([&] { return files.shown().size() == 3; }));
        EXPECT_EQ(files.shown()[2], QStringList { fileUrl(out / "Recording-1") });
        package->close();
    }
    // Nothing changed since: closing asks nothing.
    view->close();
    EXPECT_FALSE(view->isVisible());
}

// One alert at a time: an export that ends while "Close Video Trimmer?" asks waits behind the
// question, whose buttons stay where they were; the question then says that nothing will be
// lost, no longer that the export will be cancelled. A click on "Close" made as the export ends
// closes the window and reveals nothing; after "Cancel" the success alert follows, and its "Show
// in File Manager" reveals the file.
TEST_F(TrimmerWindowTest, AnExportThatEndsWhileTheCloseQuestionShowsWaitsBehindIt)
{
    test::TempDir out;
    const auto movie = out / "rec.mov";
    std::filesystem::copy_file(*dir / "plain" / "rec.mov", movie);
    std::optional<HeldFileManager> files;
    if (test::haveSessionBus()) {
        files.emplace();
        ASSERT_TRUE(files->held);
    }
    for (const QString& answer : { QStringLiteral("Close"), QStringLiteral("Cancel") }) {
        SCOPED_TRACE(answer.toStdString());
        auto view = test::openTrimmer(movie);
        ASSERT_FALSE(view->model().isLoading());
        bool closed = false;
        QObject::connect(view.get(), &VideoTrimmerView::closed, [&] { closed = true; });
        clickThroughWindow(*child<QPushButton>(*view, "exportMergedButton"));
        ASSERT_TRUE(view->model().isExporting());
        QTest::keyClick(view.get(), Qt::Key_Escape);
        const QPointer<QMessageBox> question = view->currentAlert();
        ASSERT_TRUE(question);
        ASSERT_EQ(question->text(), "Close Video Trimmer?");
        EXPECT_EQ(question->informativeText(), "The export in progress will be cancelled.");
        const QAbstractButton* closeButton = test::buttonNamed(question, "Close");
        const QRect closeWas(closeButton->mapToGlobal(QPoint()), closeButton->size());

        // The export ends: its alert is made, and waits.
        QPointer<QMessageBox> success;
        ASSERT_TRUE(waitUntil(
            [&] {
                success = view->findChild<QMessageBox*>(QStringLiteral("exportSuccessAlert"));
                return success != nullptr;
            },
            std::chrono::seconds(60)));
        EXPECT_FALSE(view->model().isExporting());
        EXPECT_EQ(view->currentAlert(), question.data());
        EXPECT_TRUE(question->isVisible());
        EXPECT_FALSE(success->isVisible());
        QStringList buttons;
        for (auto* button : question->buttons())
            buttons << button->text();
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList { "Cancel", "Close" }));
        EXPECT_EQ(question->informativeText(), "The export has ended; nothing will be lost.");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(QRect(closeButton->mapToGlobal(QPoint()), closeButton->size()), closeWas);

        const std::size_t revealed = files ? files->shown().size() : 0;
        clickThroughWindow(*test::buttonNamed(question, answer));
        if (answer == QLatin1String("Close")) {
            ASSERT_TRUE(waitUntil([&] { return closed; }));
            EXPECT_FALSE(view->isVisible());
            EXPECT_FALSE(view->currentAlert());
            EXPECT_TRUE(!success || !success->isVisible()) << "nothing shows on the way out";
            QCoreApplication::processEvents();
            if (files) {
                EXPECT_EQ(files->shown().size(), revealed) << "the click on Close revealed";
            }
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return success && success->isVisible(); }));
        EXPECT_EQ(view->currentAlert(), success.data());
        EXPECT_FALSE(closed);
        const QString written = success->informativeText().section(QLatin1Char('\n'), 1);
        EXPECT_TRUE(written.startsWith("rec (Merged ")) << written.toStdString();
        clickThroughWindow(*test::buttonNamed(success, "Show in File Manager"));
        if (files) {
            ASSERT_TRUE(waitUntil([&] { return files->shown().size() == revealed + 1; }));
            EXPECT_EQ(files->shown().back(), QStringList { fileUrl(out / written.toStdString()) });
        }
        ASSERT_TRUE(waitUntil([&] { return !view->currentAlert(); }));
        EXPECT_TRUE(view->isVisible());
        view->discardAndClose();
    }
}

// With no file manager on the session bus, Reveal opens the folder that holds the recording with
// the folder's default application (a stand-in xdg-open records what it was given). Where that
// fails too, with no launcher or one that finds nothing to open folders with, an alert names the
// folder and why nothing showed it.
TEST_F(TrimmerWindowTest, WithNoFileManagerRevealOpensTheRecordingsFolderOrSaysItCannot)
{
    if (!test::haveSessionBus())
        GTEST_SKIP() << "no session bus";
    ASSERT_FALSE(QDBusConnection::sessionBus()
                     .interface()
                     ->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1"))
                     .value())
        << "a file manager serves the session bus";
    test::TempDir out;
    std::filesystem::create_directories(out / "Weekly review");
    const auto movie = out / "Weekly review" / "rec.mov";
    std::filesystem::copy_file(*dir / "plain" / "rec.mov", movie);
    test::PickerFakes fakes;
    ErrorReporter::setAlertPresenter(fakes.alerts);
    auto view = test::openTrimmer(movie);
    auto* reveal = child<QPushButton>(*view, "revealButton");
    child<QScrollArea>(*view, "trimmerLowerPane")->ensureWidgetVisible(reveal);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    // In this order, each after the last has answered: an alert of the folder that opened would
    // come before the next one's.
    struct Case {
        const char* name;
        bool present;
        int status;
        std::string reason; // empty: the folder opened, no alert
    };
    std::size_t told = 0;
    for (const Case& c : { Case { "opens", true, 0, "" },
             Case { "no method", true, 3, "xdg-open found no application to open it" },
             Case { "no launcher", false, 0, "xdg-open cannot be started" } }) {
        SCOPED_TRACE(c.name);
        test::StandInXdgOpen launcher(out, c.present, c.status);
        std::filesystem::remove(launcher.log());
        clickThroughWindow(*reveal);
        if (c.present) {
            ASSERT_TRUE(
                waitUntil([&] { return launcher.opened().find('\n') != std::string::npos; }));
            EXPECT_EQ(
                launcher.opened(), "1|" + fileUrl(out / "Weekly review").toStdString() + "\n");
        }
        if (c.reason.empty())
            continue;
        ASSERT_TRUE(waitUntil([&] { return fakes.log->calls.size() > told; }));
        ASSERT_EQ(fakes.log->calls.size(), ++told) << "one alert for each reveal that failed";
        // "alert <title> | <message>", in the default (warning) style: nothing follows.
        const std::string alert = fakes.log->calls.back();
        EXPECT_EQ(alert.rfind("alert Cannot Show in File Manager | ", 0), 0u) << alert;
        EXPECT_NE(alert.find("\n" + (out / "Weekly review").string() + "\n"), std::string::npos)
            << "the folder, on a line of its own: " << alert;
        EXPECT_NE(alert.find(c.reason), std::string::npos) << alert;
        EXPECT_EQ(alert.find(" | critical"), std::string::npos) << alert;
    }
    ErrorReporter::setAlertPresenter(nullptr);
    view->discardAndClose();
}

TEST_F(TrimmerWindowTest, CameraChecksRetryEverySecondUntilAttempt120AndEndWithTheirWindow)
{
    test::TempDir folder;
    const auto movie = folder / "rec.mov";
    auto clock = std::make_shared<test::ManualScheduler>();
    CameraFileDiscovery discovery(movie, clock);
    int misses = 0;
    std::optional<std::filesystem::path> found;
    QObject::connect(&discovery, &CameraFileDiscovery::checked,
        [&](auto camera) { camera ? void(found = camera) : void(++misses); });
    discovery.start();
    for (int second = 0; second < 130; ++second)
        clock->advance(1.0);
    EXPECT_EQ(misses, 121) << "attempts 0 to 120";
    EXPECT_FALSE(discovery.isRunning());
    EXPECT_EQ(clock->waiting(), 0u);

    // 1023 bytes count as missing; an audio-only movie is no camera; a real one is found once.
    misses = 0;
    const auto camera = CameraFileDiscovery::candidate(movie);
    std::ofstream(camera) << std::string(1023, 'x');
    discovery.start();
    EXPECT_EQ(misses, 1);
    std::filesystem::copy_file(
        *dir / "tone.m4a", camera, std::filesystem::copy_options::overwrite_existing);
    clock->advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return misses == 2; }));
    std::filesystem::copy_file(
        *dir / "cam" / ".camera.mov", camera, std::filesystem::copy_options::overwrite_existing);
    clock->advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return found.has_value(); }));
    EXPECT_EQ(*found, camera);
    EXPECT_FALSE(discovery.isRunning());
    EXPECT_EQ(clock->waiting(), 0u);

    // A restart ends the running chain (one chain at a time), and stop() ends it for good.
    std::filesystem::remove(camera);
    misses = 0;
    discovery.start();
    discovery.start();
    EXPECT_EQ(misses, 2);
    EXPECT_EQ(clock->waiting(), 1u);
    discovery.stop();
    clock->advance(5.0);
    EXPECT_EQ(misses, 2);
}

TEST_F(TrimmerWindowTest, TheCameraSwitchLoadsTheCameraAndItsSyncFollowsTheCurrentPlayer)
{
    auto clock = std::make_shared<test::ManualScheduler>();
    auto view = test::openTrimmer(*dir / "cam" / "rec.mov", clock);
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(20)));
    auto& model = view->model();
    EXPECT_EQ(model.cameraURL(), *dir / "cam" / ".camera.mov");
    EXPECT_FALSE(view->cameraPlayer()->currentItem()) << "switch off: no camera loaded";
    auto* cameraSwitch = child<SwitchToggle>(*view, "cameraSwitch");
    EXPECT_TRUE(cameraSwitch->isEnabled());
    EXPECT_FALSE(shown(child<QWidget>(*view, "cameraSizeRow"), *view));

    cameraSwitch->click();
    EXPECT_TRUE(view->settings().value().includeCameraInExport);
    EXPECT_TRUE(view->cameraPlayer()->currentItem());
    EXPECT_EQ(view->cameraPlayer()->volume(), 0.0f);
    EXPECT_TRUE(view->isOverlayTimerRunning());
    EXPECT_TRUE(view->cameraSync().isInstalled());
    EXPECT_TRUE(shown(child<QWidget>(*view, "cameraSizeRow"), *view));
    EXPECT_EQ(child<CardSliderRow>(*view, "cameraSizeRow")->valueText(), "22%");
    EXPECT_EQ(child<CardSliderRow>(*view, "cameraEaseRow")->valueText(), "0.22");

    // The model replaces its player (as after many seeks): the camera follows the new one.
    auto rebuilt = std::make_shared<platform::Player>();
    const auto before = rebuilt->timeObserverCount();
    model.playerView().setPlayer(rebuilt);
    EXPECT_EQ(rebuilt->timeObserverCount(), before + 1);
    model.seek(3.0, true);
    rebuilt->replaceCurrentItem(
        std::make_shared<platform::PlayerItem>(platform::Asset::make(*dir / "cam" / "rec.mov")));
    rebuilt->seek(platform::MediaTime::fromSeconds(3.0), platform::MediaTime::zero(),
        platform::MediaTime::zero());
    ASSERT_TRUE(waitUntil([&] {
        return std::abs(view->cameraPlayer()->currentTime().seconds() - 3.0) < 0.2;
    })) << view->cameraPlayer()->currentTime().seconds();

    cameraSwitch->click();
    EXPECT_FALSE(view->cameraPlayer()->currentItem());
    EXPECT_FALSE(view->isOverlayTimerRunning());
    EXPECT_FALSE(shown(child<QWidget>(*view, "cameraSizeRow"), *view));
    view->discardAndClose();
    EXPECT_EQ(clock->waiting(), 0u) << "no check outlives the window";
}

TEST_F(TrimmerWindowTest, ACameraFoundAfterTheSwitchWentOnIsKeptInStep)
{
    auto clock = std::make_shared<test::ManualScheduler>();
    const auto folder = *dir / "late";
    std::filesystem::remove(folder / ".camera.mov");
    auto view = test::openTrimmer(folder / "rec.mov", clock);
    EXPECT_FALSE(view->hasCameraTrack());
    view->settings().change([](TrimmerSettings& s) { s.includeCameraInExport = true; });
    EXPECT_FALSE(view->cameraSync().isInstalled());
    std::filesystem::copy_file(*dir / "cam" / ".camera.mov", folder / ".camera.mov");
    clock->advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(view->cameraPlayer()->currentItem());
    EXPECT_TRUE(view->cameraSync().isInstalled());
    view->discardAndClose();
}

#include "TrimmerWindowTest.moc"

namespace {

double luminance(QRgb rgb)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb))
        + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a symbol-only button's symbol: its most telling pixel in the middle of the
// button against the button's face, the colour that most of the button shows.
double symbolContrast(QWidget& button)
{
    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    const QRgb face = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
        return a.second < b.second;
    })->first;
    const QPoint middle = image.rect().center();
    double best = 1;
    for (int y = middle.y() - 5; y <= middle.y() + 5; ++y)
        for (int x = middle.x() - 5; x <= middle.x() + 5; ++x)
            best = std::max(best, contrast(image.pixel(x, y), face));
    return best;
}

} // namespace

TEST_F(TrimmerWindowTest, TheExportSectionsSymbolsStandOutInTheLightAndTheDarkLook)
{
    auto view = test::openTrimmer(*dir / "plain" / "rec.mov");
    auto* dark = child<SwitchToggle>(*view, "darkModeSwitch");
    for (const bool isDark : { false, true, false }) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        if (view->forceDarkMode() != isDark)
            dark->click();
        ASSERT_EQ(view->forceDarkMode(), isDark);
        for (const char* name : { "revealButton", "exportCloseButton" }) {
            auto* button = child<QPushButton>(*view, name);
            ASSERT_TRUE(button) << name;
            EXPECT_GE(symbolContrast(*button), 3.0) << name;
        }
    }
    view->discardAndClose();
}
