// The timeline on a real 10-second movie (offscreen, 1000 points of track): ticks, playhead and
// bars at their times, the navigation buttons, the wheel, scrubbing and click-seek, input beside
// the playhead, zoom-bar drags through the editing model, the zoom inspectors, the camera
// picture's frames and drop, the camera editor's drags, an open inspector following edits made
// on the timeline, cut mode's rows and their fades, Cancel, the close after a per-segment export
// and the alert after a failed one, and the camera layer keeping its own player in step.
#include "ui/timeline/CameraOverlayEditorView.h"
#include "ui/timeline/CameraPiPOverlay.h"
#include "ui/timeline/CameraPlayerLayerView.h"
#include "ui/timeline/ClockedTrimmerPlayheadView.h"
#include "ui/timeline/CutModeControls.h"
#include "ui/timeline/CutModeSegmentRow.h"
#include "ui/timeline/TimelineScrollEvent.h"
#include "ui/timeline/TimelineStaticLayer.h"
#include "ui/timeline/TimelineTrackArea.h"
#include "ui/timeline/TrimmerTimeRulerView.h"
#include "ui/timeline/TrimmerTimelineNavigationBar.h"
#include "ui/timeline/TrimmerTimelineView.h"
#include "ui/timeline/ZoomEditorSlider.h"
#include "ui/timeline/ZoomKeyframeEditor.h"
#include "ui/timeline/ZoomSegmentEditor.h"
#include "ui/trimmer/CameraPlaybackSync.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "MovieProbe.h"
#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "editing/EditorPlaybackClock.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "platform/playback/PlayerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

namespace {

constexpr int kTrackWidth = 1000;

template <class T> T* child(QWidget& view, const char* name)
{
    return view.findChild<T*>(QString::fromLatin1(name));
}

TimelineScrollEvent scroll(double x, double dx, double dy, Qt::KeyboardModifiers modifiers)
{
    TimelineScrollEvent event;
    event.locationX = x;
    event.scrollingDeltaX = dx;
    event.scrollingDeltaY = dy;
    event.modifierFlags = modifiers;
    return event;
}

bool isRed(QColor c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

class TimelineViewTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new test::TempDir;
        ASSERT_TRUE(test::makeMovie(*dir / "rec.mov", "testsrc2=size=320x180:rate=30", 10, true));
        RecordingMetadata metadata(10, { 320, 180 }, 30);
        metadata.zoomSegments = { ZoomSegment(1, 3) };
        test::writeMetadata(*dir / "rec.metadata.json", metadata);
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override
    {
        window = test::openTrimmer(*dir / "rec.mov");
        ASSERT_FALSE(window->model().isLoading());
        ASSERT_TRUE(waitUntil([&] { return model().zoomSegmentList().size() == 1; }));
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        timeline = new TrimmerTimelineView(model(), selection, [this] { ++pausedByScrub; });
        layout->addWidget(timeline);
        host->resize(kTrackWidth, 400);
        host->show();
        ASSERT_TRUE(waitUntil([&] { return tracks().width() == kTrackWidth; }));
        ASSERT_NEAR(timeline->displayedViewport().visibleEnd, 10, 0.05);
    }
    void TearDown() override
    {
        host.reset();
        window->discardAndClose();
        window.reset();
    }

    VideoTrimmerViewModel& model() const { return window->model(); }
    TimelineTrackArea& tracks() const { return timeline->trackArea(); }
    const TimelineViewport& shown() const { return timeline->displayedViewport(); }
    double duration() const { return timeline->totalDuration(); }
    QPoint zoomRowPoint(double time)
    {
        const auto row = tracks().staticLayer().zoomRow();
        EXPECT_TRUE(row.has_value());
        return QPoint(
            int(std::lround(shown().timeToX(time, kTrackWidth))), int(row ? row->center().y() : 0));
    }

    static test::TempDir* dir;
    std::unique_ptr<VideoTrimmerView> window;
    std::unique_ptr<QWidget> host;
    TrimmerSelection selection;
    TrimmerTimelineView* timeline = nullptr;
    int pausedByScrub = 0;
};

test::TempDir* TimelineViewTest::dir = nullptr;

} // namespace

TEST_F(TimelineViewTest, TheWindowWiresTheTimelineInAndGrowsItToItsRows)
{
    auto* inWindow = child<TrimmerTimelineView>(*window, "trimmerTimeline");
    ASSERT_NE(inWindow, nullptr);
    EXPECT_TRUE(inWindow->isVisibleTo(window.get()));
    EXPECT_EQ(inWindow->height(), 30 + 28 + 80 + 1 + 60 + 1);
    EXPECT_NEAR(inWindow->displayedViewport().visibleEnd, duration(), 1e-9);
    EXPECT_GE(timeline->height(), TrimmerTimelineView::kMinimumHeight);
    EXPECT_EQ(child<QLabel>(*timeline, "timelineRange")->text(), "0:00 - 0:10");
}

TEST_F(TimelineViewTest, RulerTicksPlayheadAndBarsStandAtTheirTimes)
{
    // 10 s over 1000 points: a major tick each second, none between.
    const auto ticks = TrimmerTimeRulerView::ticks(duration(), shown(), kTrackWidth);
    ASSERT_GE(ticks.majorX.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(ticks.majorX[i], i * 100 * 10 / duration(), 1e-6);
    EXPECT_TRUE(ticks.minorX.empty());

    // The playhead: red on its time's x, both in the handle and in the line, and not 6 points
    // right of it.
    model().playbackClock().setCurrentTime(5);
    const double x = shown().timeToX(5, kTrackWidth);
    const QImage picture = tracks().grab().toImage();
    const int px = int(std::lround(x));
    EXPECT_TRUE(isRed(picture.pixelColor(px, 8))) << "handle";
    EXPECT_TRUE(isRed(picture.pixelColor(px, 60))) << "line";
    EXPECT_FALSE(isRed(picture.pixelColor(px + 6, 60))) << "the line is centred on the time";
    EXPECT_NEAR(tracks().playhead().playheadX(), x, 1e-9);

    // A zoom segment crossing the window's left edge is drawn from that edge.
    timeline->navigationBar().findChild<QToolButton*>("zoomInButton")->click();
    const double start = shown().visibleStart;
    ASSERT_GT(start, 1);
    ASSERT_LT(start, 3);
    const QImage zoomed = tracks().grab().toImage();
    const QPoint inBar(2, zoomRowPoint(2).y());
    EXPECT_GT(zoomed.pixelColor(inBar).blue(), 150) << "the bar reaches the left edge";
    const int barEnd = int(shown().timeToX(3, kTrackWidth));
    EXPECT_LT(zoomed.pixelColor(barEnd + 12, inBar.y()).blue()
            - zoomed.pixelColor(barEnd + 12, inBar.y()).red(),
        60)
        << "and ends at 3 s";
}

TEST_F(TimelineViewTest, NavigationZoomsAroundTheCentrePansByAQuarterAndFits)
{
    auto* bar = &timeline->navigationBar();
    auto* fit = bar->findChild<QToolButton*>("fitButton");
    EXPECT_FALSE(fit->isEnabled());
    bar->findChild<QToolButton*>("zoomInButton")->click();
    const double d = duration();
    EXPECT_NEAR(shown().visibleStart, d / 2 - d * 0.3125, 1e-9);
    EXPECT_NEAR(shown().visibleEnd, d / 2 + d * 0.3125, 1e-9);
    EXPECT_TRUE(fit->isEnabled());
    bar->findChild<QToolButton*>("panRightButton")->click();
    EXPECT_NEAR(shown().visibleStart, d / 2 - d * 0.3125 + 0.25 * d * 0.625, 1e-9);
    bar->findChild<QToolButton*>("panLeftButton")->click();
    bar->findChild<QToolButton*>("zoomOutButton")->click();
    EXPECT_NEAR(shown().visibleStart, 0, 1e-9);
    EXPECT_NEAR(shown().visibleEnd, d, 1e-9);
    bar->findChild<QToolButton*>("panRightButton")->click();
    EXPECT_TRUE(shown().isShowingFullDuration()) << "a pan while all shows changes nothing";
    bar->findChild<QToolButton*>("zoomInButton")->click();
    fit->click();
    EXPECT_TRUE(shown().isShowingFullDuration());
    EXPECT_FALSE(fit->isEnabled());
}

TEST_F(TimelineViewTest, TheWheelZoomsAroundThePointerPansWithShiftAndPassesTheRestOn)
{
    const double d = duration();
    const struct {
        const char* what;
        QPoint pixels;
        Qt::KeyboardModifiers modifiers;
        double factor; // 0: no zoom
        double pan; // the pan's delta D: the window moves by -(D / W) of its length
        bool used;
    } cases[] = {
        { "Ctrl, dy 10", { 0, 10 }, Qt::ControlModifier, std::exp(0.1), 0, true },
        { "Ctrl, dy 200: at most 2", { 0, 200 }, Qt::ControlModifier, 2.0, 0, true },
        { "Ctrl, dx 30: out", { 30, 0 }, Qt::ControlModifier, std::exp(-0.3), 0, true },
        { "Ctrl+Shift zooms", { 0, 10 }, Qt::ControlModifier | Qt::ShiftModifier, std::exp(0.1), 0,
            true },
        { "a tie under Ctrl takes -dx", { 10, 10 }, Qt::ControlModifier, std::exp(-0.1), 0, true },
        { "plain vertical passes on", { 0, 10 }, Qt::NoModifier, 0, 0, false },
        { "a tie without Shift passes on", { 10, 10 }, Qt::NoModifier, 0, 0, false },
        { "Shift pans by dy", { 0, 20 }, Qt::ShiftModifier, 0, 20, true },
        { "dx 20 pans", { 20, 0 }, Qt::NoModifier, 0, 20, true },
    };
    for (const auto& c : cases) {
        // Start from 2.5…7.5 so that a pan either way moves.
        timeline->navigationBar().findChild<QToolButton*>("fitButton")->click();
        timeline->handleTimelineScroll(scroll(500, 0, 69.3147, Qt::ControlModifier));
        const TimelineViewport before = shown();
        ASSERT_NEAR(before.visibleDuration(), d / 2, 1e-3) << c.what;
        const double pointerX = 250;
        const double anchor = before.xToTime(pointerX, kTrackWidth);
        QWheelEvent event(QPointF(pointerX, 10), QPointF(pointerX, 10), c.pixels, {}, Qt::NoButton,
            c.modifiers, Qt::NoScrollPhase, false);
        event.setAccepted(false);
        QApplication::sendEvent(&tracks(), &event);
        EXPECT_EQ(event.isAccepted(), c.used) << c.what;
        const TimelineViewport after = shown();
        if (c.factor > 0) {
            EXPECT_NEAR(after.visibleDuration(), before.visibleDuration() / c.factor, 1e-6)
                << c.what;
            EXPECT_NEAR(after.xToTime(pointerX, kTrackWidth), anchor, 1e-6)
                << c.what << ": the time under the pointer stays";
        } else {
            EXPECT_NEAR(after.visibleStart - before.visibleStart,
                -(c.pan / kTrackWidth) * before.visibleDuration(), 1e-6)
                << c.what;
        }
    }

    // The dead band: |D| of 0.1 is used and changes nothing.
    timeline->navigationBar().findChild<QToolButton*>("fitButton")->click();
    EXPECT_TRUE(timeline->handleTimelineScroll(scroll(500, 0, 0.1, Qt::ControlModifier)));
    EXPECT_TRUE(timeline->handleTimelineScroll(scroll(500, 0.1, 0, Qt::NoModifier)));
    EXPECT_TRUE(shown().isShowingFullDuration());
}

TEST_F(TimelineViewTest, ScrubbingAndClicksSeekThroughTheModel)
{
    auto& clock = model().playbackClock();
    auto& playhead = tracks().playhead();
    const int y = 100;

    // A click in the track area seeks and says playback paused, even when nothing played.
    QTest::mouseClick(&tracks(), Qt::LeftButton, {}, QPoint(250, y));
    EXPECT_EQ(pausedByScrub, 1);
    EXPECT_NEAR(clock.currentTime(), 0.25 * duration(), 1e-6);
    EXPECT_NEAR(playhead.playheadX(), 250, 1e-6);
    QTest::mouseClick(&tracks(), Qt::LeftButton, {}, QPoint(kTrackWidth - 1, y));
    EXPECT_NEAR(clock.currentTime(), duration() * (kTrackWidth - 1) / kTrackWidth, 1e-6);

    // A drag of the playhead: the preview follows the pointer, the end seeks there; paused, it
    // does not report a pause.
    QTest::mouseClick(&tracks(), Qt::LeftButton, {}, QPoint(400, y));
    pausedByScrub = 0;
    const QPoint onLine = playhead.mapFrom(&tracks(), QPoint(400, y));
    QTest::mousePress(&playhead, Qt::LeftButton, {}, onLine);
    EXPECT_TRUE(timeline->isDragging());
    EXPECT_TRUE(model().isScrubbing());
    QMouseEvent move(QEvent::MouseMove, QPointF(onLine + QPoint(300, 0)),
        playhead.mapToGlobal(QPointF(onLine + QPoint(300, 0))), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(&playhead, &move);
    ASSERT_TRUE(timeline->dragPreviewTime().has_value());
    EXPECT_NEAR(*timeline->dragPreviewTime(), 0.7 * duration(), 0.011);
    EXPECT_NEAR(clock.currentTime(), 0.7 * duration(), 0.011);
    // The playhead has moved under the pointer: the release is where the pointer is now.
    QTest::mouseRelease(&playhead, Qt::LeftButton, {}, playhead.mapFrom(&tracks(), QPoint(700, y)));
    EXPECT_FALSE(timeline->isDragging());
    EXPECT_FALSE(timeline->dragPreviewTime().has_value());
    EXPECT_FALSE(model().isScrubbing());
    EXPECT_EQ(pausedByScrub, 0);
    EXPECT_NEAR(clock.currentTime(), 0.7 * duration(), 0.011);
}

TEST_F(TimelineViewTest, InputBesideThePlayheadsLineReachesTheTracksThroughTheWindow)
{
    // The playhead's strip lies over the tracks, a few points either side of its line: sent to
    // the window, a press there goes to the strip, and the tracks must still get the press, the
    // moves and the release (before, the strip dropped the moves and the release).
    QWindow* window = host->windowHandle();
    ASSERT_NE(window, nullptr);
    auto& clock = model().playbackClock();
    auto& playhead = tracks().playhead();
    const auto inWindow = [&](double x, double y) {
        return tracks().mapTo(host.get(), QPoint(int(std::lround(x)), int(std::lround(y))));
    };
    const auto playheadAt = [&](double seconds) {
        clock.setCurrentTime(seconds);
        return shown().timeToX(seconds, kTrackWidth);
    };
    const auto click = [&](QPoint at) {
        EXPECT_EQ(host->childAt(at), &playhead) << "the point lies on the playhead's strip";
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    };
    const double belowHandle = tracks().staticLayer().segmentRow().center().y();

    // A click seeks to the time under the pointer, not the playhead's.
    for (const double beside : { -6.0, -3.0, 3.0, 6.0 }) {
        const double x = playheadAt(5) + beside;
        click(inWindow(x, belowHandle));
        EXPECT_NEAR(clock.currentTime(), shown().xToTime(std::lround(x), kTrackWidth), 1e-6)
            << beside;
    }

    // A click on a cut bar switches that bar.
    model().setSegments(
        { VideoSegment(platform::MediaTime::zero(), platform::MediaTime::fromSeconds(5, 600)),
            VideoSegment(platform::MediaTime::fromSeconds(5, 600),
                platform::MediaTime::fromSeconds(duration(), 600)) });
    click(inWindow(playheadAt(5) - 4, belowHandle));
    EXPECT_TRUE(model().segments()[0].isMarkedForDeletion);
    EXPECT_FALSE(model().segments()[1].isMarkedForDeletion);
    click(inWindow(playheadAt(5) + 5, belowHandle));
    EXPECT_TRUE(model().segments()[1].isMarkedForDeletion);

    // A zoom bar under the strip drags: +50 points is +0.5 s.
    const double zoomY = tracks().staticLayer().zoomRow()->center().y();
    const QPoint press = inWindow(playheadAt(2) + 4, zoomY);
    ASSERT_EQ(host->childAt(press), &playhead);
    QTest::mousePress(window, Qt::LeftButton, {}, press);
    QTest::mouseMove(window, press + QPoint(20, 0));
    QTest::mouseMove(window, press + QPoint(50, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, press + QPoint(50, 0));
    EXPECT_NEAR(model().zoomSegmentList().front().startTime, 1.5, 1e-9);
    EXPECT_NEAR(model().zoomSegmentList().front().endTime, 3.5, 1e-9);

    // On the line itself the playhead still takes the drag.
    const QPoint line = inWindow(playheadAt(4), zoomY);
    QTest::mousePress(window, Qt::LeftButton, {}, line);
    EXPECT_TRUE(timeline->isDragging());
    QTest::mouseMove(window, line + QPoint(200, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, line + QPoint(200, 0));
    EXPECT_FALSE(timeline->isDragging());
    EXPECT_NEAR(clock.currentTime(), 6, 0.011);
    EXPECT_NEAR(model().zoomSegmentList().front().startTime, 1.5, 1e-9) << "the bar stays";
}

TEST_F(TimelineViewTest, ZoomBarDragsAskFromTheDragsStartAndTheModelKeepsTheBounds)
{
    const Uuid id = model().zoomSegmentList().front().id;
    const auto segment = [&] { return model().zoomSegmentList().front(); };
    const double secondsPerPoint = duration() / kTrackWidth;

    // A press that moves under a point selects and edits nothing.
    const QPoint middle = zoomRowPoint(2);
    QTest::mousePress(&tracks(), Qt::LeftButton, {}, middle);
    QTest::mouseRelease(&tracks(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(selection.selectedZoomSegmentId(), id);
    EXPECT_DOUBLE_EQ(segment().startTime, 1);
    selection.setSelectedZoomSegmentId(std::nullopt);

    // A move: +50 points is +0.5 s of a 10 s window, however many moves came first; no selection.
    QTest::mousePress(&tracks(), Qt::LeftButton, {}, middle);
    for (int dx : { 10, 80, -20, 50 })
        QTest::mouseMove(&tracks(), middle + QPoint(dx, 0));
    QTest::mouseRelease(&tracks(), Qt::LeftButton, {}, middle + QPoint(50, 0));
    EXPECT_NEAR(segment().startTime, 1 + 50 * secondsPerPoint, 1e-9);
    EXPECT_NEAR(segment().endTime, 3 + 50 * secondsPerPoint, 1e-9);
    EXPECT_FALSE(selection.selectedZoomSegmentId().has_value()) << "a drag never selects";

    // The start's zone, dragged before the recording: 0.
    const QPoint startEdge = zoomRowPoint(segment().startTime) + QPoint(3, 0);
    QTest::mousePress(&tracks(), Qt::LeftButton, {}, startEdge);
    QTest::mouseMove(&tracks(), startEdge + QPoint(-400, 0));
    QTest::mouseRelease(&tracks(), Qt::LeftButton, {}, startEdge + QPoint(-400, 0));
    EXPECT_DOUBLE_EQ(segment().startTime, 0);

    // The end's zone, towards the start: the model keeps half a second.
    const QPoint endEdge = zoomRowPoint(segment().endTime) - QPoint(3, 0);
    QTest::mousePress(&tracks(), Qt::LeftButton, {}, endEdge);
    QTest::mouseMove(&tracks(), endEdge + QPoint(-600, 0));
    QTest::mouseRelease(&tracks(), Qt::LeftButton, {}, endEdge + QPoint(-600, 0));
    EXPECT_NEAR(segment().endTime - segment().startTime, ZoomSegment::kMinimumDuration, 1e-9);

    // And past the recording's end: the duration.
    const QPoint end2 = zoomRowPoint(segment().endTime) - QPoint(3, 0);
    QTest::mousePress(&tracks(), Qt::LeftButton, {}, end2);
    QTest::mouseMove(&tracks(), end2 + QPoint(2000, 0));
    QTest::mouseRelease(&tracks(), Qt::LeftButton, {}, end2 + QPoint(2000, 0));
    EXPECT_LE(segment().endTime, duration() + 1e-9);
    EXPECT_NEAR(segment().endTime, duration(), 1e-6);
}

TEST_F(TimelineViewTest, ANarrowBarsZonesLetTheStartWin)
{
    // A 12-point part of a 100 s recording over 1000 points (0.1 s a point): 10…11.2 s.
    std::vector<std::tuple<char, double>> asked;
    TrimmerTimelineStaticView view;
    view.totalDuration = 100;
    view.totalWidth = kTrackWidth;
    view.viewport = TimelineViewport(100, std::nullopt, std::nullopt);
    view.zoomSegments = { ZoomSegment(10, 11.2) };
    view.onMoveZoomSegment = [&](const Uuid&, double t) { asked.emplace_back('m', t); };
    view.onResizeZoomSegmentStart = [&](const Uuid&, double t) { asked.emplace_back('s', t); };
    view.onResizeZoomSegmentEnd = [&](const Uuid&, double t) { asked.emplace_back('e', t); };
    TimelineStaticLayer layer;
    layer.setView(view);
    (void)layer.picture(QApplication::palette(), 1);
    const double y = layer.zoomRow()->center().y();
    const struct {
        double x;
        char kind;
    } presses[] = { { 97, 's' }, { 105, 's' }, { 111, 'e' } };
    for (const auto& p : presses) {
        asked.clear();
        ASSERT_TRUE(layer.press({ p.x, y })) << p.x;
        layer.move({ p.x + 10, y });
        layer.release({ p.x + 10, y }, false);
        ASSERT_EQ(asked.size(), 1u) << p.x;
        EXPECT_EQ(std::get<0>(asked[0]), p.kind) << p.x;
        EXPECT_NEAR(std::get<1>(asked[0]), p.kind == 's' ? 11 : 12.2, 1e-9) << p.x;
    }
    EXPECT_FALSE(layer.press({ 50, y })) << "beside the bar nothing takes the press";
}

TEST_F(TimelineViewTest, WhileTheClockRunsOnlyThePlayheadMoves)
{
    (void)tracks().grab();
    const int drawn = tracks().staticLayer().drawCount();
    auto& clock = model().playbackClock();
    for (int i = 1; i <= 30; ++i) {
        clock.setCurrentTime(i * 0.2);
        timeline->evaluate();
        (void)tracks().grab();
        EXPECT_NEAR(tracks().playhead().playheadX(), shown().timeToX(i * 0.2, kTrackWidth), 1e-9);
    }
    EXPECT_EQ(tracks().staticLayer().drawCount(), drawn);
    selection.setSelectedZoomSegmentId(model().zoomSegmentList().front().id);
    (void)tracks().grab();
    EXPECT_EQ(tracks().staticLayer().drawCount(), drawn + 1) << "a new selection draws anew";
}

TEST(ZoomSegmentInspector, SeeksWhereEachChangeShowsAndReportsTheWholeCopy)
{
    ZoomSegment segment(3, 6, 2.0);
    segment.easeIn = 0.8;
    segment.easeOut = 0.8;
    std::vector<ZoomSegment> updates;
    std::vector<double> seeks;
    int deleted = 0, closed = 0;
    ZoomSegmentEditor editor(segment, 10,
        { [&](const ZoomSegment& s) { updates.push_back(s); }, [&] { ++deleted; },
            [&] { ++closed; }, [&](double t) { seeks.push_back(t); } });
    editor.show();
    ASSERT_EQ(seeks, std::vector<double> { 4.5 }) << "the middle, once, on appearing";
    EXPECT_TRUE(updates.empty());

    const auto slider = [&](const char* name) { return editor.findChild<ZoomEditorSlider*>(name); };
    const auto value
        = [&](const char* name) { return editor.findChild<QLabel*>(name)->text().toStdString(); };
    const struct {
        const char* slider;
        double to;
        double seek;
        const char* valueLabel;
        const char* text;
    } rows[] = {
        { "zoomSlider", 2.5, 4.5, "zoomValue", "2.5x" },
        { "easeSlider", 1.05, 3 - 1.05 / 2, "easeValue", "1.1" },
        { "outSlider", 0.75, 6, "outValue", "0.8" },
        { "smoothSlider", 0.3, 4.5, "smoothValue", "0.3" },
        { "deadSlider", 0.12, 4.5, "deadValue", "12%" },
        { "startSlider", 5.9, 5.5, "startValue", "5.5s" },
        { "endSlider", 1, 6.0, "endValue", "6.0s" },
    };
    for (const auto& row : rows) {
        seeks.clear();
        updates.clear();
        auto* s = slider(row.slider);
        ASSERT_NE(s, nullptr) << row.slider;
        int position = 0;
        while (position < s->maximum() && s->valueAt(position) < row.to - 1e-6)
            ++position;
        s->setValue(position);
        ASSERT_EQ(seeks.size(), 1u) << row.slider;
        EXPECT_NEAR(seeks[0], row.seek, 1e-6) << row.slider;
        EXPECT_EQ(value(row.valueLabel), row.text) << row.slider;
        if (std::string(row.slider) != "endSlider") {
            ASSERT_EQ(updates.size(), 1u) << row.slider;
            EXPECT_EQ(updates[0].id, segment.id);
            EXPECT_EQ(updates[0], editor.working());
        }
    }
    EXPECT_NEAR(editor.working().zoomLevel, 2.5, 1e-9);
    EXPECT_DOUBLE_EQ(editor.working().startTime, 5.5);
    EXPECT_DOUBLE_EQ(editor.working().endTime, 6.0) << "the end keeps half a second after 5.5";
    auto* end = slider("endSlider");
    end->setValue(end->maximum());
    EXPECT_DOUBLE_EQ(editor.working().endTime, 10);

    // Buttons: each calls its own callback once and edits nothing.
    updates.clear();
    seeks.clear();
    editor.findChild<QToolButton*>("zoomSegmentEditorDelete")->click();
    editor.findChild<QToolButton*>("zoomSegmentEditorClose")->click();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(updates.empty());
    EXPECT_TRUE(seeks.empty());

    // Start 0.2 with an ease-in of 1.0: the seek stops at 0.
    ZoomSegment early(0.2, 2);
    seeks.clear();
    ZoomSegmentEditor second(
        early, 10, { [](const ZoomSegment&) {}, {}, {}, [&](double t) { seeks.push_back(t); } });
    auto* ease = second.findChild<ZoomEditorSlider*>("easeSlider");
    int position = 0;
    while (ease->valueAt(position) < 1.0 - 1e-6)
        ++position;
    ease->setValue(position);
    ASSERT_FALSE(seeks.empty());
    EXPECT_DOUBLE_EQ(seeks.back(), 0);
}

TEST(ZoomSegmentInspector, TheDisclosureFadesTheSecondRowInAndOut)
{
    ZoomSegmentEditor editor(ZoomSegment(3, 6), 10, {});
    editor.resize(600, 80);
    editor.show();
    auto* dead = editor.findChild<QWidget*>("deadSlider");
    EXPECT_FALSE(dead->isVisible()) << "a new inspector shows its first row only";
    auto* disclosure = editor.findChild<QToolButton*>("zoomSegmentEditorDisclosure");
    const auto clickDisclosure = [&] {
        QTest::mouseClick(editor.windowHandle(), Qt::LeftButton, {},
            disclosure->mapTo(&editor, disclosure->rect().center()));
    };
    QVariantAnimation& fade = editor.disclosureFade();
    // Each way over 0.2 s, ease-in-out: half way there at half the time.
    const auto expectFade = [&](double from, double to) {
        ASSERT_EQ(fade.state(), QAbstractAnimation::Running);
        EXPECT_EQ(fade.duration(), 200);
        fade.pause();
        for (const auto& [ms, opacity] : { std::pair { 0, from },
                 { 50, from + (to - from) * 0.0625 }, { 100, (from + to) / 2 }, { 200, to } }) {
            fade.setCurrentTime(ms);
            EXPECT_NEAR(editor.disclosedOpacity(), opacity, 1e-6) << ms << " ms";
            EXPECT_TRUE(dead->isVisible() || opacity == 0) << ms << " ms";
        }
    };
    clickDisclosure();
    EXPECT_TRUE(editor.showsAdvanced());
    EXPECT_TRUE(dead->isVisible()) << "the row takes its room at once, fading in";
    expectFade(0, 1);
    fade.stop();

    clickDisclosure();
    EXPECT_FALSE(editor.showsAdvanced());
    EXPECT_TRUE(dead->isVisible()) << "fading out";
    expectFade(1, 0);
    EXPECT_FALSE(dead->isVisible()) << "gone once faded";

    // On its own clock it gets there too.
    clickDisclosure();
    EXPECT_TRUE(waitUntil([&] { return fade.state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(editor.disclosedOpacity(), 1.0);
    EXPECT_TRUE(dead->isVisible());
}

TEST(ZoomKeyframeInspector, EditsOneFieldAtATimeWithinItsBounds)
{
    ZoomKeyframe keyframe(5, { 0.4, 0.6 }, 2.0);
    std::vector<ZoomKeyframe> updates;
    int deleted = 0;
    ZoomKeyframeEditor editor(
        keyframe, 10, { [&](const ZoomKeyframe& k) { updates.push_back(k); }, [&] { ++deleted; } });
    const auto value
        = [&](const char* name) { return editor.findChild<QLabel*>(name)->text().toStdString(); };
    EXPECT_EQ(value("keyframeLevelValue"), "2.00x");
    EXPECT_EQ(value("keyframeEaseInValue"), "0.80s");
    EXPECT_EQ(value("keyframeEaseOutValue"), "0.80s");

    editor.findChild<ZoomEditorSlider*>("keyframeLevelSlider")->setValue(0);
    ASSERT_EQ(updates.size(), 1u);
    ZoomKeyframe expected = keyframe;
    expected.level = 1.0;
    EXPECT_EQ(updates.back(), expected);

    auto* time = editor.findChild<ZoomEditorSlider*>("keyframeTimeSlider");
    time->setValue(0);
    EXPECT_DOUBLE_EQ(updates.back().time, 0);

    const ZoomKeyframe beforeX = updates.back();
    auto* x = editor.findChild<ZoomEditorSlider*>("keyframeCenterXSlider");
    x->setValue(x->maximum() / 4);
    ZoomKeyframe onlyX = beforeX;
    onlyX.center.x = updates.back().center.x;
    EXPECT_NEAR(onlyX.center.x, 0.25, 1e-6);
    EXPECT_EQ(updates.back(), onlyX);

    const std::size_t reported = updates.size();
    editor.findChild<QToolButton*>("zoomKeyframeEditorDelete")->click();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(updates.size(), reported) << "Delete only deletes";

    // A keyframe at the movie's end, or stored beyond it: the Time range reaches 0.01 s past it
    // and its end writes the movie's end (reported only where that changes the time).
    for (const double stored : { 10.0, 12.0 }) {
        std::vector<ZoomKeyframe> reports;
        ZoomKeyframeEditor atEnd(ZoomKeyframe(stored, { 0.5, 0.5 }, 2.0), 10,
            { [&](const ZoomKeyframe& k) { reports.push_back(k); }, {} });
        auto* slider = atEnd.findChild<ZoomEditorSlider*>("keyframeTimeSlider");
        EXPECT_DOUBLE_EQ(slider->upper(), stored + 0.01) << stored;
        slider->setValue(slider->maximum());
        EXPECT_DOUBLE_EQ(atEnd.working().time, 10) << stored;
        ASSERT_EQ(reports.size(), stored > 10 ? 1u : 0u) << stored;
        if (!reports.empty()) {
            EXPECT_DOUBLE_EQ(reports.back().time, 10);
        }
    }
}

TEST_F(TimelineViewTest, AnOpenInspectorFollowsADragOnTheTimeline)
{
    // In the window: select the segment, drag its end on the timeline, then edit the zoom in
    // the inspector. The edit keeps the dragged end (before, it put the old end back).
    auto& selected = window->selection();
    const Uuid id = model().zoomSegmentList().front().id;
    selected.setSelectedZoomSegmentId(id);
    auto* editor = child<ZoomSegmentEditor>(*window, "zoomSegmentEditor");
    ASSERT_TRUE(waitUntil([&] {
        editor = child<ZoomSegmentEditor>(*window, "zoomSegmentEditor");
        return editor && editor->isVisible();
    }));
    model().resizeSegmentEnd(id, 4.5);
    ASSERT_DOUBLE_EQ(model().zoomSegmentList().front().endTime, 4.5);
    EXPECT_DOUBLE_EQ(editor->working().endTime, 4.5);
    auto* zoom = editor->findChild<ZoomEditorSlider*>("zoomSlider");
    zoom->setValue(zoom->maximum());
    EXPECT_NEAR(model().zoomSegmentList().front().zoomLevel, 3, 1e-9);
    EXPECT_DOUBLE_EQ(model().zoomSegmentList().front().endTime, 4.5);
    EXPECT_DOUBLE_EQ(model().zoomSegmentList().front().startTime, 1);
}

TEST(CameraPictureInPicture, FramesFromTheTopLeftAndADropKeepsThePictureWhereItFell)
{
    const QSizeF container(1000, 600);
    const struct {
        double scale;
        CameraShape shape;
        QRectF frame;
        double radius;
    } frames[] = {
        { 1, CameraShape::squircle, { 740, 0, 220, 220 }, 48.4 },
        { 0.5, CameraShape::squircle, { 850, 0, 110, 110 }, 24.2 },
        { 1, CameraShape::roundedRect, { 740, 600 - 430.125 - 123.75, 220, 123.75 }, 14.85 },
    };
    for (const auto& f : frames) {
        CameraPiPOverlay::Input input;
        input.overlayScale = f.scale;
        input.shape = f.shape;
        input.naturalSize = { 1280, 720 };
        const QRectF rect = CameraPiPOverlay::pictureRect(container, input);
        EXPECT_NEAR(rect.x(), f.frame.x(), 1e-9);
        EXPECT_NEAR(rect.y(), f.frame.y(), 1e-9);
        EXPECT_NEAR(rect.width(), f.frame.width(), 1e-9);
        EXPECT_NEAR(rect.height(), f.frame.height(), 1e-9);
        EXPECT_NEAR(CameraPiPOverlay::cornerRadius(rect.size(), f.shape), f.radius, 1e-9);
    }

    CameraPiPOverlay pip(nullptr);
    CameraPiPOverlay::Input shrunk;
    shrunk.overlayScale = 0.5;
    pip.setInput(shrunk);
    std::vector<platform::Point> reported;
    QObject::connect(
        &pip, &CameraPiPOverlay::centerChanged, [&](platform::Point p) { reported.push_back(p); });

    // A click on the shrunk picture changes nothing (before, it moved it by half the size
    // difference).
    ASSERT_TRUE(pip.mousePress({ 900, 50 }, container));
    pip.mouseRelease({ 900, 50 }, container);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(pip.currentRect(container), QRectF(850, 0, 110, 110));

    // A drop 100 points left and 50 down: the next frame from the reported centre is where the
    // picture was dropped.
    ASSERT_TRUE(pip.mousePress({ 900, 50 }, container));
    pip.mouseMove({ 850, 70 }, container);
    pip.mouseMove({ 800, 100 }, container);
    EXPECT_TRUE(pip.isDragging());
    pip.mouseRelease({ 800, 100 }, container);
    ASSERT_EQ(reported.size(), 1u);
    CameraPiPOverlay::Input after = shrunk;
    after.centerNormalized = reported[0];
    const QRectF placed = CameraPiPOverlay::pictureRect(container, after);
    EXPECT_NEAR(placed.x(), 750, 1e-6);
    EXPECT_NEAR(placed.y(), 50, 1e-6);
    EXPECT_NEAR(placed.width(), 110, 1e-9);
}

TEST_F(TimelineViewTest, TheCameraEditorMovesOnThePictureAndResizesOnTheHandleThroughTheWindow)
{
    // A 1000 × 500 area; the rectangle 0.7, 0.1, 0.25, 0.25 is 250 × 125 points at (700, 50)
    // with the handle's centre on its bottom-right corner (950, 175).
    const QRectF start(0.7, 0.1, 0.25, 0.25);
    QWidget area;
    auto* editor = new CameraOverlayEditorView(
        *dir / "rec.mov", model().playerView().player(), start, &area);
    editor->setGeometry(0, 0, 1000, 500);
    area.resize(1000, 500);
    area.show();
    QWindow* window = area.windowHandle();
    ASSERT_NE(window, nullptr);
    std::vector<QRectF> reported;
    editor->onRectChanged = [&](QRectF r) { reported.push_back(r); };
    const auto handleIsWhite = [&] {
        const QImage shown = editor->grab().toImage();
        // Inside the handle and the area (the handle may stand on the area's edge).
        const QPoint c(std::min(int(editor->handleCenter().x()), shown.width() - 1) - 3,
            std::min(int(editor->handleCenter().y()), shown.height() - 1) - 3);
        return shown.pixelColor(c) == QColor(Qt::white);
    };
    EXPECT_EQ(editor->picture().geometry(), QRect(700, 50, 250, 125));
    EXPECT_EQ(editor->handleCenter(), QPointF(950, 175));
    EXPECT_TRUE(handleIsWhite());

    const struct {
        const char* what;
        QPoint press;
        std::vector<QPoint> moves; // from the press
        QRectF expected;
        bool moving; // the picture is being moved (brighter outline)
    } drags[] = {
        { "a move on the picture", { 825, 112 }, { { 30, 10 }, { -100, 25 } },
            { 0.6, 0.15, 0.25, 0.25 }, true },
        { "held at the right edge", { 825, 112 }, { { 100, 0 }, { 400, 50 } },
            { 0.75, 0.2, 0.25, 0.25 }, true },
        { "past the left edge", { 710, 60 }, { { -900, 0 } }, { 0, 0.1, 0.25, 0.25 }, true },
        // The handle lies over the picture's corner: a press on it resizes.
        { "a shrink on the handle", { 948, 173 }, { { -1000, -1000 } }, { 0.7, 0.1, 0.08, 0.08 },
            false },
        { "a growth held by the bottom edge", { 953, 178 }, { { 1000, 1000 } },
            { 0.7, 0.1, 0.3, 0.6 }, false },
        { "a press outside both", { 300, 300 }, { { 200, 100 } }, start, false },
    };
    for (const auto& d : drags) {
        editor->setRectNormalized(start);
        reported.clear();
        QTest::mousePress(window, Qt::LeftButton, {}, d.press);
        for (const QPoint& by : d.moves) {
            QTest::mouseMove(window, d.press + by);
            EXPECT_EQ(editor->isDragging(), d.moving) << d.what;
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, d.press + d.moves.back());
        EXPECT_FALSE(editor->isDragging()) << d.what;
        EXPECT_FALSE(editor->isResizing()) << d.what;
        const QRectF r = editor->rectNormalized();
        EXPECT_NEAR(r.x(), d.expected.x(), 1e-9) << d.what;
        EXPECT_NEAR(r.y(), d.expected.y(), 1e-9) << d.what;
        EXPECT_NEAR(r.width(), d.expected.width(), 1e-9) << d.what;
        EXPECT_NEAR(r.height(), d.expected.height(), 1e-9) << d.what;
        EXPECT_EQ(reported.size(), d.expected == start ? 0u : d.moves.size()) << d.what;
        EXPECT_EQ(editor->picture().geometry(),
            CameraOverlayEditorView::toPixels(r, { 1000, 500 }).toRect())
            << d.what;
        EXPECT_TRUE(handleIsWhite()) << d.what;
    }

    // Each change counts from where the drag began: back to the press point is the start.
    editor->setRectNormalized(start);
    QTest::mousePress(window, Qt::LeftButton, {}, { 800, 100 });
    QTest::mouseMove(window, { 850, 150 });
    QTest::mouseMove(window, { 800, 100 });
    QTest::mouseRelease(window, Qt::LeftButton, {}, { 800, 100 });
    EXPECT_EQ(editor->rectNormalized(), start);
}

TEST_F(
    TimelineViewTest, CutSegmentRowsSelectOnAClickAndMarkOrRestoreOnTheirButtonWithinOneAnimation)
{
    using platform::MediaTime;
    const auto at = [](double s) { return MediaTime::fromSeconds(s, 600); };
    model().setSegments({ VideoSegment(at(0), at(2)), VideoSegment(at(2), at(6.5)),
        VideoSegment(at(6.5), at(10)) });
    const std::vector<VideoSegment> segments = model().segments();
    QWidget trimmerWindow;
    CutModeControls controls(model(), &trimmerWindow);
    controls.resize(480, 360);
    controls.show();
    QWindow* window = controls.windowHandle();
    ASSERT_NE(window, nullptr);
    // The rows in the model's order.
    const auto rows = [&] {
        std::vector<CutModeSegmentRow*> found;
        const auto all = controls.findChildren<CutModeSegmentRow*>();
        for (const VideoSegment& s : model().segments())
            for (CutModeSegmentRow* row : all)
                if (row->segmentId() == s.id())
                    found.push_back(row);
        return found;
    };
    ASSERT_EQ(rows().size(), 3u);
    const auto clickIn = [&](QWidget* widget, QPoint point) {
        const QPoint inWindow = widget->mapTo(&controls, point);
        ASSERT_TRUE(widget->isAncestorOf(controls.childAt(inWindow))
            || controls.childAt(inWindow) == widget)
            << "visible in the list";
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
    };
    // The look of a row: its state symbol and status, the button, and the stripe's colour.
    const auto expectRow = [&](int index, const char* symbol, const char* status,
                               const char* button, QColor stripe, const char* when) {
        CutModeSegmentRow* row = rows()[std::size_t(index)];
        EXPECT_EQ(row->title(), QStringLiteral("Segment %1").arg(index + 1)) << when;
        EXPECT_EQ(row->stateSymbol(), QString::fromLatin1(symbol)) << when << " " << index;
        EXPECT_EQ(row->statusText(), QString::fromLatin1(status)) << when << " " << index;
        EXPECT_EQ(row->button()->text(), QString::fromLatin1(button)) << when << " " << index;
        const QColor drawn = row->grab().toImage().pixelColor(10, row->height() / 2 - 6);
        const int strongest = std::max({ drawn.red(), drawn.green(), drawn.blue() });
        const int expected = std::max({ stripe.red(), stripe.green(), stripe.blue() });
        EXPECT_TRUE((drawn.red() == strongest) == (stripe.red() == expected)
            && (drawn.green() == strongest) == (stripe.green() == expected)
            && (drawn.blue() == strongest) == (stripe.blue() == expected))
            << when << " " << index << ": stripe " << drawn.name().toStdString();
    };
    for (int i = 0; i < 3; ++i)
        expectRow(i, "film", "", "Delete", Qt::blue, "none selected");
    EXPECT_EQ(rows()[1]->durationText(), QStringLiteral("4.5s"));

    // Each action's change runs in one ease-in-out animation of 0.2 s, stepped through here:
    // `check` sees the row at 0, 100 and 200 ms.
    const auto through = [&](CutModeSegmentRow* row, const auto& check) {
        QVariantAnimation& transition = row->transition();
        ASSERT_EQ(transition.state(), QAbstractAnimation::Running);
        EXPECT_EQ(transition.duration(), 200);
        EXPECT_EQ(transition.easingCurve().type(), QEasingCurve::InOutCubic);
        transition.pause();
        for (int ms : { 0, 100, 200 }) {
            transition.setCurrentTime(ms);
            check(ms);
        }
        transition.stop();
    };
    const auto stripeOf = [](CutModeSegmentRow* row) {
        return row->grab().toImage().pixelColor(10, row->height() / 2 - 6);
    };
    const auto symbolOf = [](CutModeSegmentRow* row) {
        return row->grab(QRect(20, row->height() / 2 - 7, 14, 14)).toImage();
    };
    const auto expectNear = [](QColor drawn, QColor expected, int ms) {
        EXPECT_NEAR(drawn.red(), expected.red(), 3) << ms << " ms";
        EXPECT_NEAR(drawn.green(), expected.green(), 3) << ms << " ms";
        EXPECT_NEAR(drawn.blue(), expected.blue(), 3) << ms << " ms";
    };

    // A click on the row (not its button) selects it and puts the player at its start. The
    // stripe goes from blue to green through their mix, the symbol cross-fades.
    clickIn(rows()[1], { rows()[1]->width() / 3, rows()[1]->height() / 2 });
    EXPECT_EQ(model().selectedSegmentId(), segments[1].id());
    EXPECT_NEAR(model().playerView().player()->currentTime().seconds(), 2.0, 1e-6);
    EXPECT_EQ(rows()[0]->transition().state(), QAbstractAnimation::Stopped) << "unchanged";
    {
        const QColor blue(0, 122, 255), green(52, 199, 89);
        std::map<int, QImage> symbols;
        through(rows()[1], [&](int ms) {
            const double t = ms / 200.0;
            expectNear(stripeOf(rows()[1]),
                QColor::fromRgbF(float(blue.redF() + (green.redF() - blue.redF()) * t),
                    float(blue.greenF() + (green.greenF() - blue.greenF()) * t),
                    float(blue.blueF() + (green.blueF() - blue.blueF()) * t)),
                ms);
            symbols[ms] = symbolOf(rows()[1]);
        });
        EXPECT_NE(symbols[100], symbols[0]) << "the symbol changed at once";
        EXPECT_NE(symbols[100], symbols[200]) << "the symbol changed at once";
    }
    expectRow(0, "film", "", "Delete", Qt::blue, "row 2 selected");
    expectRow(1, "checkmark.circle.fill", "(Selected)", "Delete", Qt::green, "row 2 selected");

    // Its button marks it and leaves it selected; again restores it. Each fades the row, its
    // button too, between full opacity and 0.6, and turns its stripe from green to red (and
    // back) within the same animation.
    CutModeSegmentRow* second = rows()[1];
    QToolButton* button = second->button();
    // How strongly the button's ink shows: its most orange pixel's red over blue, 0 to 1 (off
    // the red strike line across the row's middle).
    const auto buttonInk = [&] {
        const QImage drawn = second->grab(button->geometry()).toImage();
        const int strike = second->height() / 2 - button->geometry().top();
        double most = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                if (std::abs(y - strike) <= 2)
                    continue;
                const QColor c = drawn.pixelColor(x, y);
                most = std::max(most, (c.red() - c.blue()) / 255.0);
            }
        return most;
    };
    const auto markOrRestore = [&](double from, double to) {
        std::map<int, QColor> stripes;
        std::map<int, QImage> symbols;
        through(second, [&](int ms) {
            const double opacity = from + (to - from) * ms / 200.0;
            EXPECT_NEAR(second->rowOpacity(), opacity, 1e-6) << ms << " ms";
            stripes[ms] = stripeOf(second);
            symbols[ms] = symbolOf(second);
        });
        // Half way the stripe is neither colour: redder than the green end, greener than the red.
        const QColor green = stripes[from == 1.0 ? 0 : 200], red = stripes[from == 1.0 ? 200 : 0];
        EXPECT_GT(stripes[100].red(), green.red() + 20) << stripes[100].name().toStdString();
        EXPECT_LT(stripes[100].red(), red.red() - 20) << stripes[100].name().toStdString();
        EXPECT_NE(symbols[100], symbols[0]) << "the symbol changed at once";
        EXPECT_NE(symbols[100], symbols[200]) << "the symbol changed at once";
    };
    clickIn(button, button->rect().center());
    EXPECT_TRUE(model().segments()[1].isMarkedForDeletion);
    EXPECT_EQ(model().selectedSegmentId(), segments[1].id());
    markOrRestore(1.0, 0.6);
    expectRow(1, "xmark.circle.fill", "(Will be deleted)", "Restore", Qt::red, "row 2 marked");
    // "Restore" in orange, at the row's 0.6.
    EXPECT_NEAR(buttonInk(), 0.6, 0.06);
    clickIn(button, button->rect().center());
    EXPECT_FALSE(model().segments()[1].isMarkedForDeletion);
    markOrRestore(0.6, 1.0);
    expectRow(1, "checkmark.circle.fill", "(Selected)", "Delete", Qt::green, "row 2 restored");

    // Selecting another row animates both: the one selected and the one the selection left.
    clickIn(rows()[0], { rows()[0]->width() / 3, rows()[0]->height() / 2 });
    EXPECT_EQ(model().selectedSegmentId(), segments[0].id());
    for (int i : { 0, 1 })
        EXPECT_EQ(rows()[std::size_t(i)]->transition().state(), QAbstractAnimation::Running) << i;
    for (int i : { 0, 1 })
        ASSERT_TRUE(waitUntil([&] {
            return rows()[std::size_t(i)]->transition().state() == QAbstractAnimation::Stopped;
        }));
    expectRow(0, "checkmark.circle.fill", "(Selected)", "Delete", Qt::green, "row 1 selected");
    expectRow(1, "film", "", "Delete", Qt::blue, "row 1 selected");
    // A change from elsewhere (the segment bar, a load) shows at once.
    model().selectSegment(model().segments()[1]);
    for (int i : { 0, 1 })
        EXPECT_EQ(rows()[std::size_t(i)]->transition().state(), QAbstractAnimation::Stopped) << i;
    expectRow(0, "film", "", "Delete", Qt::blue, "row 2 selected elsewhere");
    expectRow(
        1, "checkmark.circle.fill", "(Selected)", "Delete", Qt::green, "row 2 selected elsewhere");

    // The button of a row not selected marks that one only.
    clickIn(rows()[2]->button(), rows()[2]->button()->rect().center());
    EXPECT_TRUE(model().segments()[2].isMarkedForDeletion);
    ASSERT_TRUE(waitUntil([&] { return std::abs(rows()[2]->rowOpacity() - 0.6) < 1e-9; }));
    EXPECT_EQ(model().selectedSegmentId(), segments[1].id());
    expectRow(2, "xmark.circle.fill", "(Will be deleted)", "Restore", Qt::red, "row 3 marked");

    // A cut in the first segment numbers the rows after it anew.
    model().setSegments({ VideoSegment(at(0), at(1)), VideoSegment(at(1), at(2)),
        model().segments()[1], model().segments()[2] });
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[2]->segmentId(), segments[1].id());
    EXPECT_EQ(rows()[2]->title(), QStringLiteral("Segment 3"));
}

TEST_F(TimelineViewTest, CutModesCancelClosesItsOwnTrimmerWindowOnly)
{
    // Before, Cancel closed whichever window was key.
    auto trimmerWindow = std::make_unique<QWidget>();
    QWidget other;
    trimmerWindow->show();
    other.show();
    other.activateWindow();
    CutModeControls controls(model(), trimmerWindow.get());
    auto* cancel = controls.findChild<QPushButton*>("cutModeCancelButton");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(trimmerWindow->isVisible());
    EXPECT_TRUE(other.isVisible());

    // Once that window is gone, Cancel closes nothing.
    trimmerWindow.reset();
    cancel->click();
    EXPECT_TRUE(other.isVisible());
    EXPECT_TRUE(host->isVisible());
}

TEST_F(TimelineViewTest, ASuccessfulSegmentExportClosesItsTrimmerWindowHalfASecondLater)
{
    using platform::MediaTime;
    const auto at = [](double s) { return MediaTime::fromSeconds(s, 600); };
    const auto part = [&](int n) { return *dir / ("rec - Part " + std::to_string(n) + ".mov"); };
    for (int n : { 1, 2, 3 })
        std::filesystem::remove(part(n));
    model().setSegments({ VideoSegment(at(0), at(4)), VideoSegment(at(4), at(7), true),
        VideoSegment(at(7), duration() > 7 ? MediaTime::fromSeconds(duration(), 600) : at(10)) });
    QWidget trimmerWindow;
    trimmerWindow.show();
    CutModeControls controls(model(), &trimmerWindow);
    controls.resize(480, 360);
    controls.show();
    auto* button = controls.exportButton();
    ASSERT_EQ(button->text(), QStringLiteral("Export 2 Segments"));

    // The moment the export ends (the model's flag drops just before the panel hears of it).
    QElapsedTimer sinceEnd;
    bool openAtEnd = false;
    QObject::connect(&model(), &VideoTrimmerViewModel::isExportingChanged, &controls, [&] {
        if (model().isExporting())
            return;
        sinceEnd.start();
        openAtEnd = trimmerWindow.isVisible();
    });
    const QPoint inWindow = button->mapTo(&controls, button->rect().center());
    QTest::mouseClick(controls.windowHandle(), Qt::LeftButton, {}, inWindow);
    ASSERT_TRUE(model().isExporting());
    ASSERT_TRUE(waitUntil([&] { return sinceEnd.isValid(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(openAtEnd) << "not closed at once";
    ASSERT_TRUE(waitUntil([&] { return !trimmerWindow.isVisible(); }));
    EXPECT_GE(sinceEnd.elapsed(), 500);
    EXPECT_TRUE(controls.isVisible()) << "only the trimmer window it was made for";

    // The kept segments, each in a file of its own; the marked one is left out.
    const struct {
        int n;
        double seconds;
    } files[] = { { 1, 4 }, { 2, duration() - 7 } };
    for (const auto& f : files) {
        const auto probe = test::probeMovie(part(f.n));
        ASSERT_FALSE(probe.is_null()) << f.n;
        EXPECT_NEAR(test::numberOf(probe["format"]["duration"]), f.seconds, 0.1) << f.n;
    }
    EXPECT_FALSE(std::filesystem::exists(part(3)));
    for (int n : { 1, 2 })
        std::filesystem::remove(part(n));
}

namespace {

// Exports a movie's segments from cut mode's panel in its trimmer window, through the panel's
// window, and returns the "Export Failed" alert that follows, once shown.
QMessageBox* exportSegmentsFailing(VideoTrimmerView& trimmer)
{
    using platform::MediaTime;
    auto& model = trimmer.model();
    const double end = model.playerItem()->duration().seconds();
    model.setSegments(
        { VideoSegment(MediaTime::fromSeconds(0, 600), MediaTime::fromSeconds(4, 600)),
            VideoSegment(MediaTime::fromSeconds(4, 600), MediaTime::fromSeconds(end, 600)) });
    CutModeControls controls(model, &trimmer);
    controls.resize(480, 360);
    controls.show();
    QPushButton* button = controls.exportButton();
    QTest::mouseClick(controls.windowHandle(), Qt::LeftButton, {},
        button->mapTo(&controls, button->rect().center()));
    QMessageBox* alert = nullptr;
    waitUntil(
        [&] {
            alert = trimmer.currentAlert();
            return alert && alert->objectName() == "exportFailedAlert" && alert->isVisible();
        },
        std::chrono::seconds(60));
    return alert && alert->isVisible() ? alert : nullptr;
}

// The part of the failed export's test that needs a folder that cannot be written runs in a
// fresh process of this program, in a mount namespace where the folder this variable names is a
// read-only view of itself.
const char* const kReadOnlyFolderVariable = "QV_TIMELINE_READ_ONLY_FOLDER";

} // namespace

// A per-segment export that fails says why in its trimmer window: the window's error message and
// its "Export Failed" alert with that text; the window stays, and so do the parts written.
TEST_F(TimelineViewTest, AFailedSegmentExportShowsWhyInItsTrimmerWindow)
{
    const auto expectShownIn = [](VideoTrimmerView& trimmer, QMessageBox* alert) {
        EXPECT_EQ(alert->windowTitle(), "Export Failed");
        EXPECT_EQ(alert->text(), "Export Failed");
        EXPECT_FALSE(trimmer.errorMessage().isEmpty());
        EXPECT_EQ(alert->informativeText(), trimmer.errorMessage());
        EXPECT_TRUE(trimmer.isVisible()) << "the window stays open";
        alert->close();
    };
    if (const char* folder = std::getenv(kReadOnlyFolderVariable)) {
        // A folder that cannot be written: the first part fails, and says so.
        const std::filesystem::path movie = std::filesystem::path(folder) / "rec.mov";
        auto trimmer = test::openTrimmer(movie);
        ASSERT_FALSE(trimmer->model().isLoading());
        QMessageBox* alert = exportSegmentsFailing(*trimmer);
        ASSERT_TRUE(alert);
        const std::string reason = alert->informativeText().toStdString();
        EXPECT_NE(reason.find("Read-only file system"), std::string::npos) << reason;
        expectShownIn(*trimmer, alert);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "rec - Part 1.mov"));
        trimmer->discardAndClose();
        return;
    }

    // The second part's name is a folder's: the first part is written and stays.
    const auto part = [&](int n) { return *dir / ("rec - Part " + std::to_string(n) + ".mov"); };
    for (int n : { 1, 2 })
        std::filesystem::remove_all(part(n));
    std::filesystem::create_directory(part(2));
    QMessageBox* alert = exportSegmentsFailing(*window);
    ASSERT_TRUE(alert);
    const std::string reason = alert->informativeText().toStdString();
    EXPECT_NE(reason.find(part(2).string()), std::string::npos) << reason;
    expectShownIn(*window, alert);
    const auto probe = test::probeMovie(part(1));
    ASSERT_FALSE(probe.is_null()) << "the part written before the failure";
    EXPECT_NEAR(test::numberOf(probe["format"]["duration"]), 4, 0.1);
    EXPECT_FALSE(model().isExporting());
    for (int n : { 1, 2 })
        std::filesystem::remove_all(part(n));

    test::TempDir readOnly;
    std::filesystem::copy_file(*dir / "rec.mov", readOnly / "rec.mov");
    const auto result
        = test::runProgram({ "unshare", "--mount", "--propagation", "private", "sh", "-c",
            "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" || exit 77; exec \"$@\"",
            readOnly.path().string(), "env",
            std::string(kReadOnlyFolderVariable) + "=" + readOnly.path().string(),
            std::filesystem::read_symlink("/proc/self/exe").string(),
            "--gtest_filter=TimelineViewTest.AFailedSegmentExportShowsWhyInItsTrimmerWindow" });
    if (result.exitCode == 77)
        GTEST_SKIP() << "no read-only view of a folder can be mounted here";
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(TimelineViewTest, TheCameraLayerShowsThePausedPlayersExactTimeAndLeavesItClean)
{
    auto followed = model().playerView().player();
    ASSERT_NE(followed, nullptr);
    const std::size_t observersBefore = followed->timeObserverCount();
    auto layer = std::make_unique<CameraPlayerLayerView>(*dir / "rec.mov", followed);
    platform::Player& camera = layer->cameraPlayer();
    ASSERT_TRUE(waitUntil([&] {
        return camera.currentItem()
            && camera.currentItem()->status() == platform::PlayerItem::Status::readyToPlay;
    }));
    EXPECT_GT(followed->timeObserverCount(), observersBefore);
    const auto seekCamera = [&](double seconds) {
        bool done = false;
        camera.seek(platform::MediaTime::fromSeconds(seconds, 600), platform::MediaTime::zero(),
            platform::MediaTime::zero(), [&](bool) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    };
    // Paused, each time the followed player stops at gets the camera's exact picture of it,
    // however near the camera already is (the drift only counts while playing).
    const struct {
        double camera;
        double at;
    } stops[] = { { 5.1, 5.0 }, { 3.9, 4.0 }, { 5.2, 5.0 }, { 3.8, 4.0 } };
    for (const auto& d : stops) {
        seekCamera(d.camera);
        layer->sync().tick(platform::MediaTime::fromSeconds(d.at, 600));
        EXPECT_TRUE(waitUntil([&] {
            return std::abs(camera.currentTime().seconds() - d.at) < 1e-3;
        })) << d.camera
            << " → " << camera.currentTime().seconds();
        EXPECT_EQ(camera.rate(), 0) << "the paused player leaves the camera paused";
    }
    layer.reset();
    EXPECT_EQ(followed->timeObserverCount(), observersBefore);
}
