// The timeline on the X server, driven through xdotool as a user drives it: the right edge of a
// zoom segment dragged 300 points to the right lengthens the segment in the model and in its
// metadata, and the edited export zooms over the added span and not after its ease-out; the wheel
// zooms the timeline with Ctrl and otherwise scrolls the area around it; after the zoom
// inspector's seek, Split cuts at the time the playhead and the readout show, and the new edge
// is drawn where the playhead stands. Also under openbox (ui.TimelineIntegrationTest.openbox).
// Screenshots of the timeline are kept beside the test program.
#include "ui/timeline/ClockedTrimmerPlayheadView.h"
#include "ui/timeline/TimelineStaticLayer.h"
#include "ui/timeline/TimelineTrackArea.h"
#include "ui/timeline/TrimmerTimelineView.h"
#include "ui/timeline/ZoomEditorSlider.h"
#include "ui/trimmer/PlaybackBar.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerTime.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "SliderHandle.h"
#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"
#include "editing/VideoTrimmerViewModel.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

void xdotool(const QStringList& args)
{
    QProcess::execute(QStringLiteral("xdotool"), args);
}

void moveTo(QPoint global)
{
    xdotool(
        { QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()) });
}

std::filesystem::path fileContaining(const std::filesystem::path& folder, const std::string& part)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(part) != std::string::npos)
            return entry.path();
    return {};
}

// The framed movie's white border shows near the left edge unless the picture is zoomed in.
bool zoomedAt(const std::filesystem::path& movie, double seconds)
{
    const QImage frame = test::frameAt(movie, seconds);
    EXPECT_FALSE(frame.isNull()) << seconds;
    const QColor edge = frame.pixelColor(frame.width() / 50, frame.height() / 2);
    return edge.blue() > 150 && edge.red() < 100;
}

QPoint centreOf(const QWidget& widget)
{
    return widget.mapToGlobal(widget.rect().center());
}

QPoint handleOf(const QSlider& slider)
{
    return slider.mapToGlobal(test::sliderHandleCentre(slider));
}

// A part of a widget as the X server shows it, once that is what the widget paints there.
QImage onScreen(QWidget& widget, const QRect& part, const char* name)
{
    QImage shown;
    const QPoint at = widget.mapTo(widget.window(), part.topLeft());
    const bool agreed = waitUntil([&] {
        shown = widget.screen()
                    ->grabWindow(
                        widget.window()->winId(), at.x(), at.y(), part.width(), part.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
        return shown == widget.grab(part).toImage().convertToFormat(QImage::Format_RGB32);
    });
    shown.save(QString::fromStdString(test::outputFile(name).string()));
    return agreed ? shown : QImage();
}

// The middle of the columns of line `y` (at least `margin` from either end) that `marks`.
template <typename Marks> double markedColumns(const QImage& image, int y, int margin, Marks marks)
{
    double sum = 0;
    int count = 0;
    for (int x = margin; x < image.width() - margin; ++x)
        if (marks(image.pixelColor(x, y), image.pixelColor(margin, y))) {
            sum += x;
            ++count;
        }
    return count ? sum / count : -1;
}

class TimelineIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11())
            GTEST_SKIP() << "no X server";
        // Blue inside a white frame, 10 s, with one 2× zoom segment 1–3 s on the centre.
        ASSERT_EQ(test::runProgram({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "color=c=blue:size=640x360:rate=30:duration=10,"
                                       "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=40",
                                       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                       "yuv420p", "-g", "30", (dir / "rec.mov").string() })
                      .exitCode,
            0);
        RecordingMetadata metadata(10, { 640, 360 }, 30);
        ZoomSegment zoom(1, 3, 2.0);
        zoom.focusPoint = platform::Point { 0.5, 0.5 };
        metadata.zoomSegments = { zoom };
        test::writeMetadata(dir / "rec.metadata.json", metadata);
        window = test::openTrimmer(dir / "rec.mov");
        ASSERT_FALSE(window->model().isLoading());
        window->move(0, 0);
        window->raise();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return model().zoomSegmentList().size() == 1; }));
        timeline = window->findChild<TrimmerTimelineView*>(QStringLiteral("trimmerTimeline"));
        ASSERT_NE(timeline, nullptr);
        ASSERT_TRUE(waitUntil([&] { return timeline->trackArea().isVisible(); }));
    }
    void TearDown() override
    {
        if (window)
            window->discardAndClose();
    }
    VideoTrimmerViewModel& model() const { return window->model(); }

    test::TempDir dir;
    std::unique_ptr<VideoTrimmerView> window;
    TrimmerTimelineView* timeline = nullptr;
};

} // namespace

TEST_F(TimelineIntegrationTest, DraggingAZoomSegmentsEndLengthensItsZoomInTheExport)
{
    TimelineTrackArea& tracks = timeline->trackArea();
    const double width = tracks.width();
    const double duration = timeline->totalDuration();
    ASSERT_GT(width, 300);
    ASSERT_NEAR(duration, 10, 0.05);
    test::frameAt(dir / "rec.mov", 0); // warm the decoder's program
    timeline->grab().save(QString::fromStdString(test::outputFile("timeline.png").string()));

    // Press 3 points inside the bar's right end, drag 300 points right in steps, release.
    const auto row = tracks.staticLayer().zoomRow();
    ASSERT_TRUE(row.has_value());
    const auto& viewport = timeline->displayedViewport();
    const QPoint start(int(std::lround(viewport.timeToX(3, width))) - 3, int(row->center().y()));
    const double expectedEnd = 3 + 300 / width * duration;
    moveTo(tracks.mapToGlobal(start));
    xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    for (int dx = 50; dx <= 300; dx += 50)
        moveTo(tracks.mapToGlobal(start + QPoint(dx, 0)));
    ASSERT_TRUE(waitUntil([&] {
        return std::abs(model().zoomSegmentList().front().endTime - expectedEnd) < 1e-6;
    })) << model().zoomSegmentList().front().endTime;
    xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    const double onePoint = duration / width;
    ASSERT_TRUE(waitUntil([&] {
        const ZoomSegment& s = model().zoomSegmentList().front();
        return std::abs(s.endTime - expectedEnd) <= onePoint && s.startTime == 1;
    }));
    ASSERT_NE(model().metadata(), nullptr);
    ASSERT_EQ(model().metadata()->zoomSegments.size(), 1u);
    EXPECT_NEAR(model().metadata()->zoomSegments.front().endTime, expectedEnd, onePoint);
    EXPECT_FALSE(window->selection().selectedZoomSegmentId().has_value()) << "a drag never selects";
    timeline->grab().save(
        QString::fromStdString(test::outputFile("timeline-dragged.png").string()));

    // The edited export: zoomed inside the added span, not a second after the ease-out.
    window->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    ASSERT_TRUE(
        waitUntil([&] { return window->currentAlert() != nullptr; }, std::chrono::seconds(300)));
    ASSERT_EQ(window->currentAlert()->text(), "Export Successful")
        << window->currentAlert()->informativeText().toStdString();
    test::buttonNamed(window->currentAlert(), "OK")->click();
    const auto edited = fileContaining(dir.path(), "(Edited ");
    ASSERT_FALSE(edited.empty());
    const double end = model().zoomSegmentList().front().endTime;
    EXPECT_FALSE(zoomedAt(edited, 0.1));
    EXPECT_TRUE(zoomedAt(edited, 2.0));
    EXPECT_TRUE(zoomedAt(edited, 3.5)) << "inside the added span";
    EXPECT_TRUE(zoomedAt(edited, end - 0.2)) << "inside the added span";
    EXPECT_FALSE(zoomedAt(edited, end + 0.8 + 1.0)) << "a second after the ease-out";
}

TEST_F(TimelineIntegrationTest, TheWheelZoomsWithCtrlAndOtherwiseScrollsTheAreaAround)
{
    TrimmerSelection selection;
    QScrollArea area;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* inner = new TrimmerTimelineView(model(), selection);
    layout->addWidget(inner);
    layout->addSpacing(2000);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.setGeometry(100, 100, 900, 400);
    area.show();
    area.raise();
    area.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return inner->trackArea().isVisible() && area.isActiveWindow(); }));
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    moveTo(inner->trackArea().mapToGlobal(QPoint(200, 40)));

    // A plain wheel turn towards the user scrolls the area.
    xdotool({ QStringLiteral("click"), QStringLiteral("5") });
    ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }));
    EXPECT_TRUE(inner->displayedViewport().isShowingFullDuration());

    // With Ctrl the timeline zooms in around the pointer and the area stays.
    const int scrolled = bar->value();
    moveTo(inner->trackArea().mapToGlobal(QPoint(200, 40)));
    xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"),
        QStringLiteral("4"), QStringLiteral("keyup"), QStringLiteral("ctrl") });
    ASSERT_TRUE(waitUntil([&] { return !inner->displayedViewport().isShowingFullDuration(); }));
    EXPECT_NEAR(
        inner->displayedViewport().visibleDuration(), inner->totalDuration() / std::exp(0.2), 1e-6);
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(TimelineIntegrationTest, SplitCutsWhereThePlayheadAndTheReadoutShowAfterTheInspectorsSeek)
{
    TimelineTrackArea& tracks = timeline->trackArea();
    const double width = tracks.width();
    const TimelineViewport viewport = timeline->displayedViewport();
    // A click on the zoom segment's bar (1–3 s) opens its inspector.
    const auto row = tracks.staticLayer().zoomRow();
    ASSERT_TRUE(row.has_value());
    moveTo(tracks.mapToGlobal(QPoint(int(viewport.timeToX(2, width)), int(row->center().y()))));
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    ZoomEditorSlider* ease = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ease = window->findChild<ZoomEditorSlider*>(QStringLiteral("easeSlider"));
        return ease && ease->isVisible();
    }));

    // Its Ease slider dragged a few points right: the inspector seeks, tolerantly, to half the
    // ease-in before the start, a time between two pictures (1 − (0.05 + 0.1 k) / 2 s at
    // 30 fps); the player lands on a picture near it.
    const double easeBefore = model().zoomSegmentList().front().easeIn;
    const QPoint handle = handleOf(*ease);
    moveTo(handle);
    xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    for (int dx = 2; dx <= 8; dx += 2)
        moveTo(handle + QPoint(dx, 0));
    xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    const auto player = model().playerView().player();
    const auto shownTime = [&] {
        const ZoomSegment& s = model().zoomSegmentList().front();
        return s.startTime - s.easeIn / 2;
    };
    ASSERT_TRUE(waitUntil([&] {
        const double landed = player->currentTime().seconds();
        return model().zoomSegmentList().front().easeIn > easeBefore
            && model().editorCurrentTime() == shownTime() && landed != shownTime()
            && std::abs(landed - shownTime()) <= 0.1;
    })) << "ease "
        << model().zoomSegmentList().front().easeIn << ", shown " << model().editorCurrentTime()
        << ", the player at " << player->currentTime().seconds();
    const double shown = shownTime();
    const QString readout = window->playbackBar().timeText();
    EXPECT_TRUE(readout.startsWith(trimmerTime::formatTime(shown))) << readout.toStdString();

    // The timeline zoomed in around the playhead as far as it goes (0.3 s across), where the
    // pictures lie tens of points apart.
    const QRect segmentRow = tracks.staticLayer().segmentRow().toRect();
    moveTo(tracks.mapToGlobal(QPoint(int(tracks.playhead().playheadX()), segmentRow.center().y())));
    xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"),
        QStringLiteral("--repeat"), QStringLiteral("25"), QStringLiteral("--delay"),
        QStringLiteral("20"), QStringLiteral("4"), QStringLiteral("keyup"),
        QStringLiteral("ctrl") });
    ASSERT_TRUE(waitUntil([&] {
        return timeline->displayedViewport().visibleDuration()
            == TimelineViewport::kMinimumVisibleDuration;
    })) << timeline->displayedViewport().visibleDuration();

    // Split, clicked: the cut lies at the time shown.
    moveTo(centreOf(*window->findChild<QPushButton*>(QStringLiteral("splitButton"))));
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(waitUntil([&] { return model().segments().size() == 2; }));
    EXPECT_NEAR(model().segments()[0].endTimeInSeconds(), shown, 1e-9);
    EXPECT_NEAR(model().segments()[1].startTimeInSeconds(), shown, 1e-9);
    EXPECT_EQ(window->playbackBar().timeText(), readout);

    // On the server: the playhead's red line, and with the playhead out of the way, the new
    // edge between the two bars of the segment row, in the same columns.
    // A line below the waveform's room and above the bars' lower border.
    const int y = segmentRow.height() - 3;
    const QImage withPlayhead = onScreen(tracks, segmentRow, "timeline-split-playhead.png");
    ASSERT_FALSE(withPlayhead.isNull());
    const double playheadColumn = markedColumns(withPlayhead, y, 2,
        [](QColor c, QColor) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; });
    ASSERT_GE(playheadColumn, 0);
    EXPECT_NEAR(playheadColumn, tracks.playhead().playheadX(), 1.0);
    tracks.playhead().hide();
    const QImage edge = onScreen(tracks, segmentRow, "timeline-split-edge.png");
    ASSERT_FALSE(edge.isNull());
    const double edgeColumn = markedColumns(
        edge, y, 2, [](QColor c, QColor fill) { return c.lightness() < fill.lightness() - 8; });
    EXPECT_NEAR(edgeColumn, playheadColumn, 1.0)
        << "the cut at " << shown << " s, the player at " << player->currentTime().seconds();
    tracks.playhead().show();
}
