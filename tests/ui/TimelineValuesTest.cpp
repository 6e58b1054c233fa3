// The timeline's plain values and rules: the viewport's window and mapping, the navigation
// strip's and the ruler's texts, tick steps and label places, the waveform's bars and their
// picture, zoom bars drawn from pictures, the static layer's equality, the visible-item index,
// wheel deltas, the inspectors' slider steps, the camera editor's move and resize, and cut mode's
// plurals.
#include "ui/timeline/CameraOverlayEditorView.h"
#include "ui/timeline/CutModeControls.h"
#include "ui/timeline/TimelineEventSignature.h"
#include "ui/timeline/TimelineItemIndex.h"
#include "ui/timeline/TimelineScrollEvent.h"
#include "ui/timeline/TimelineViewport.h"
#include "ui/timeline/TrimmerTimeRulerView.h"
#include "ui/timeline/TrimmerTimelineNavigationBar.h"
#include "ui/timeline/TrimmerTimelineStaticView.h"
#include "ui/timeline/TrimmerWaveformShape.h"
#include "ui/timeline/ZoomEditorSlider.h"
#include "ui/timeline/ZoomSegmentBar.h"
#include "ui/timeline/ZoomSegmentBarSprites.h"

#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace qv;
using namespace qv::ui;

namespace {

// NaN fails every ordered comparison, so a clamp built from < and > can let it through. That is
// why the tables below feed it in beside infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The ends come out of floating-point arithmetic, hence the 1e-9 tolerance. A failure is reported
// at a line in here, so `what` has to name the calling case.
void expectWindow(
    const TimelineViewport& v, double duration, double start, double end, const char* what)
{
    EXPECT_NEAR(v.duration, duration, 1e-9) << what;
    EXPECT_NEAR(v.visibleStart, start, 1e-9) << what;
    EXPECT_NEAR(v.visibleEnd, end, 1e-9) << what;
}

// A picture of `size` points at `dpr` on an opaque ground, with what `paint` draws.
QImage painted(QSizeF size, double dpr, const std::function<void(QPainter&)>& paint)
{
    // Rounded up so that a fraction of a device pixel at the right or bottom still gets a whole
    // one.
    QImage image(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)),
        QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that `paint` can draw in points and the painter scales them
    // to device pixels.
    image.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised pixels. Filling it with an opaque colour makes two pictures
    // comparable and lets translucent drawing blend with the same ground in both.
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    paint(painter);
    return image;
}

// How many pixels differ by more than `tolerance` in any channel.
int differingPixels(const QImage& a, const QImage& b, int tolerance = 2)
{
    // The loops run over the size of `a`, so `b` must be at least as large. A pixel counts once by
    // its worst channel: differences of 1, 3, 0 and 0 make one differing pixel at a tolerance of
    // 2.
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
            count += d > tolerance ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// Constructing a viewport or changing its duration must leave a usable window whatever comes in.
// Unusable bounds give the whole recording, a window that is too narrow is widened, and one that
// sticks out is shifted with its width kept before anything is cut off.
TEST(TimelineViewport, KeepsTheWindowInsideTheRecording)
{
    for (const double bad : { 0.0, -4.0, kNaN, kInf }) {
        // Without a usable duration the window is still 0.3 s wide, so nothing divides by zero,
        // and both mappings answer 0 instead of a time or place that does not exist.
        const TimelineViewport v(bad, std::nullopt, std::nullopt);
        expectWindow(v, 0, 0, 0.3, "no duration");
        EXPECT_FALSE(v.isShowingFullDuration());
        EXPECT_EQ(v.timeToX(5, 300), 0);
        EXPECT_EQ(v.xToTime(150, 300), 0);
    }
    expectWindow(TimelineViewport(10, 2.0, std::nullopt), 10, 0, 10, "a lone start");
    // The window asked for is 0.05 s wide. It grows to the minimum of 0.3 s, would then reach past
    // 10, and is moved left until it ends there: 10 − 0.3 = 9.7.
    expectWindow(TimelineViewport(10, 9.9, 9.95), 10, 9.7, 10, "widened and pushed in");
    expectWindow(TimelineViewport(5, -3.0, 20.0), 5, 0, 5, "wider than the recording");
    // Four seconds wide and two past the end, so both ends move back by 2. Cutting it to 8–10
    // instead would change the zoom.
    expectWindow(TimelineViewport(10, 8.0, 12.0), 10, 6, 10, "past the end, pushed back");
    expectWindow(TimelineViewport(10, 6.0, 4.0), 10, 0, 10, "reversed");
    expectWindow(TimelineViewport(10, kNaN, 4.0), 10, 0, 10, "no number");

    const struct {
        double duration, start, end;
    } setDurations[] = { { 20, 4, 6 }, { 5, 3, 5 }, { 1, 0, 1 } };
    // From a window of 4–6 s: a longer recording leaves it alone, one of 5 s pushes it back to 3–5
    // with its 2 s kept, and one of 1 s is shorter than the window and is shown whole.
    for (const auto& c : setDurations) {
        TimelineViewport v(10, 4.0, 6.0);
        v.setDuration(c.duration);
        expectWindow(v, c.duration, c.start, c.end, "setDuration");
    }

    // The stored window ends with the recording at 0.2 s, but its visible duration counts as 0.3
    // s. The recording therefore fills two thirds of the width: 0.2 / 0.3 × 300 = 200. Already
    // under the minimum, it cannot be zoomed further.
    const TimelineViewport shortOne(0.2, std::nullopt, std::nullopt);
    expectWindow(shortOne, 0.2, 0, 0.2, "shorter than 0.3 s");
    EXPECT_TRUE(shortOne.isShowingFullDuration());
    EXPECT_DOUBLE_EQ(shortOne.visibleDuration(), 0.3);
    EXPECT_NEAR(shortOne.timeToX(0.2, 300), 200, 1e-9);
    TimelineViewport zoomedShort = shortOne;
    zoomedShort.zoom(2, 0.1);
    EXPECT_EQ(zoomedShort, shortOne);
}

TEST(TimelineViewport, PansAndZoomsWithinTheRecording)
{
    // A pan keeps the width and stops at the recording's ends: 2–4 shifted by 100 becomes 8–10. A
    // window over the whole recording has nowhere to go, and a shift of NaN changes nothing.
    const struct {
        double start, end, shift, newStart, newEnd;
    } pans[]
        = { { 2, 4, 100, 8, 10 }, { 2, 4, -100, 0, 2 }, { 0, 10, 3, 0, 10 }, { 2, 4, kNaN, 2, 4 } };
    for (const auto& c : pans) {
        TimelineViewport v(10, c.start, c.end);
        v.pan(c.shift);
        expectWindow(v, 10, c.newStart, c.newEnd, "pan");
    }

    // The anchor keeps its relative place in the window. Zooming 0–10 by 2 around 5 leaves 2.5 s
    // on either side, and around 0 it leaves 0–5. A factor of 0.5 asks for 20 s and gets the 10
    // there are. Zero, negative, infinite and NaN factors are ignored.
    const struct {
        double factor, anchor, newStart, newEnd;
    } zooms[] = { { 2, 5, 2.5, 7.5 }, { 2, 0, 0, 5 }, { 0.5, 5, 0, 10 }, { 0, 5, 0, 10 },
        { -2, 5, 0, 10 }, { kInf, 5, 0, 10 }, { kNaN, 5, 0, 10 } };
    for (const auto& c : zooms) {
        TimelineViewport v(10, std::nullopt, std::nullopt);
        v.zoom(c.factor, c.anchor);
        expectWindow(v, 10, c.newStart, c.newEnd, "zoom");
    }
    // Five halvings of 10 s give 0.3125 s, so the sixth meets the minimum and the remaining ones
    // must leave the width there.
    TimelineViewport deep(10, std::nullopt, std::nullopt);
    for (int i = 0; i < 40; ++i)
        deep.zoom(2, 5);
    EXPECT_NEAR(deep.visibleEnd - deep.visibleStart, 0.3, 1e-9) << "stops at 0.3 s";
    TimelineViewport none(0, std::nullopt, std::nullopt);
    none.zoom(2, 0);
    expectWindow(none, 0, 0, 0.3, "no duration, no zoom");
}

TEST(TimelineViewport, MapsTimesAndRanges)
{
    // Four seconds over 400 points: the expected values below follow from 100 points a second,
    // counted from 2 s.
    const TimelineViewport v(10, 2.0, 6.0);
    // A place outside the view is held to its edges, so a pointer dragged past them gives 2 or 6.
    // With no width, or a negative one, the answer is the window's start.
    EXPECT_DOUBLE_EQ(v.xToTime(-50, 400), 2);
    EXPECT_DOUBLE_EQ(v.xToTime(500, 400), 6);
    EXPECT_DOUBLE_EQ(v.xToTime(100, 0), 2);
    EXPECT_DOUBLE_EQ(v.xToTime(100, -5), 2);
    EXPECT_EQ(v.timeToX(4, 0), 0);
    // Times are not held to the window, so items partly outside it keep their true place: (1 − 2)
    // × 100 = −100. A time of 20 is first held to the recording's 10 s, giving (10 − 2) × 100 =
    // 800.
    EXPECT_DOUBLE_EQ(v.timeToX(1, 400), -100) << "before the window: negative";
    EXPECT_DOUBLE_EQ(v.timeToX(20, 400), 800) << "clamped into the recording, not the window";

    EXPECT_FALSE(v.visibleIntersection(0, 2, 400)) << "ends at the window's start";
    EXPECT_FALSE(v.visibleIntersection(6, 8, 400)) << "starts at its end";
    EXPECT_FALSE(v.visibleIntersection(5, 3, 400)) << "reversed";
    EXPECT_FALSE(v.visibleIntersection(0, 10, 0));
    // A span is a left edge and a width, not two edges. Of 5–9 s only 5–6 is visible: it starts at
    // 300 and is 100 wide.
    EXPECT_EQ(*v.visibleIntersection(0, 10, 400), (TimelineViewport::Span { 0, 400 }));
    EXPECT_EQ(*v.visibleIntersection(5, 9, 400), (TimelineViewport::Span { 300, 100 }));

    EXPECT_EQ(TimelineViewport(10, 2.0, 6.0), v);
    // Equality is exact, with no tolerance: the next representable double after 6 already makes
    // another viewport.
    EXPECT_NE(TimelineViewport(10, 2.0, std::nextafter(6.0, 7.0)), v);
}

TEST(TimelineTexts, RangeTicksAndLabels)
{
    // The time is rounded to whole seconds before it is split into fields. 3599.5 therefore
    // becomes 3600 and reads 1:00:00, where rounding the seconds field by itself could give 60.
    // Halves go up, as 2.5 shows, and negative or non-finite times read 0:00.
    const struct {
        double seconds;
        const char* text;
    } ranges[] = { { 0, "0:00" }, { 65.4, "1:05" }, { 3599.4, "59:59" }, { 3599.5, "1:00:00" },
        { 0.49, "0:00" }, { 2.5, "0:03" }, { 750, "12:30" }, { 3723, "1:02:03" }, { -5, "0:00" },
        { kNaN, "0:00" }, { kInf, "0:00" } };
    for (const auto& c : ranges)
        EXPECT_EQ(TrimmerTimelineNavigationBar::formatTime(c.seconds), QString::fromLatin1(c.text))
            << c.seconds;

    // The step grows as points get scarce. For 65.4 s in 800 points, 5 s takes about 61 points; in
    // 300 points it takes 15 s to cover about 69. A minor step of 0 means no minor ticks.
    const struct {
        double duration, width, major, minor;
    } intervals[]
        = { { 65.4, 800, 5, 1 }, { 65.4, 300, 15, 3 }, { 65.4, 99, 120, 20 }, { 10, 1000, 1, 0 },
              { 3600, 1200, 300, 50 }, { 0.3, 1200, 1, 0 }, { 1e9, 1200, 36000, 9000 } };
    for (const auto& c : intervals)
        EXPECT_EQ(TrimmerTimeRulerView::calculateIntervals(c.duration, c.width),
            (TrimmerTimeRulerView::Intervals { c.major, c.minor }))
            << c.duration << " s in " << c.width;

    // The interval picks the form as well as the time: hourly ticks show hours even at 0, and the
    // bare "45s" appears with short steps under a minute. Fractions are cut off here, so 65.9
    // reads 1:05, while the navigation strip rounds.
    const struct {
        double t, interval;
        const char* text;
    } labels[] = { { 5400, 3600, "1:30:00" }, { 0, 3600, "0:00:00" }, { 65.9, 60, "1:05" },
        { 3725, 60, "1:02:05" }, { 45, 5, "45s" }, { 65, 5, "1:05" }, { 3725, 5, "1:02:05" } };
    for (const auto& c : labels)
        EXPECT_EQ(
            TrimmerTimeRulerView::formatTimeAdaptive(c.t, c.interval), QString::fromLatin1(c.text));

    // 800 points over 0…65.4 s: 0s, 5s … 55s, 1:00, 1:05; no minor tick under a major one.
    const auto ticks = TrimmerTimeRulerView::ticks(65.4, TimelineViewport(65.4, {}, {}), 800);
    ASSERT_EQ(ticks.labels.size(), 14u);
    EXPECT_EQ(ticks.labels.front().text, QStringLiteral("0s"));
    EXPECT_EQ(ticks.labels[11].text, QStringLiteral("55s"));
    EXPECT_EQ(ticks.labels[12].text, QStringLiteral("1:00"));
    EXPECT_EQ(ticks.labels.back().text, QStringLiteral("1:05"));
    // One tick for each whole second from 0 to 65 makes 66. The 14 at multiples of 5 are major,
    // which leaves 52 minor ones, so no second is drawn twice.
    EXPECT_EQ(ticks.majorX.size() + ticks.minorX.size(), 66u);
    EXPECT_DOUBLE_EQ(ticks.labels.front().center.x(), 0) << "the first label on its tick";
    EXPECT_NEAR(ticks.labels[12].center.x(), 60 / 65.4 * 800 + 4, 1e-9) << "right of its tick";
    EXPECT_NEAR(ticks.labels.back().center.x(), 65 / 65.4 * 800 - 20, 1e-9) << "left of its tick";
    // A window starting between ticks begins with a tick left of it.
    const auto shifted = TrimmerTimeRulerView::ticks(65.4, TimelineViewport(65.4, 7.5, 27.5), 800);
    EXPECT_LT(shifted.majorX.front(), 0);
    // Zero duration and zero width would both be divisors in the mapping, so either one gives no
    // ticks at all.
    EXPECT_TRUE(TrimmerTimeRulerView::ticks(0, TimelineViewport(), 800).majorX.empty());
    EXPECT_TRUE(TrimmerTimeRulerView::ticks(10, TimelineViewport(10, {}, {}), 0).majorX.empty());
}

TEST(TimelineRuler, LabelsReadWholeInsideTheRulerAndNeverOverlap)
{
    // Texts 6 points a character and 12 high.
    const auto advance = [](const QString& text) { return 6.0 * double(text.size()); };
    const struct {
        const char* what;
        double duration;
        TimelineViewport viewport;
        double width;
        std::vector<const char*> texts; // empty: only checked for count
        std::size_t count;
        // Boxes of the outermost labels as left, top, width and height. In the first case "20s" is
        // centred 20 points left of its tick at 1100, so its 18 points start at 1080 − 9 = 1071.
        QRectF first, last;
    } cases[] = {
        // 1 s ticks 55 points apart. "0s" centred on its tick read "s"; "20s", its centre held
        // 38 points in from the end, crowded "19s".
        { "whole recording", 20, TimelineViewport(20, {}, {}), 1100, {}, 21, { 0, 0, 12, 12 },
            { 1071, 0, 18, 12 } },
        // The tick of 7 s lies 194 points left of the ruler: its label, moved in, would cover
        // "8s" just right of the edge (it read "s8s"), so it is left out.
        { "zoomed in", 20, TimelineViewport(20, 7.96875, 12.96875), 1000,
            { "8s", "9s", "10s", "11s", "12s" }, 5, { 4.25, 0, 12, 12 }, { 777.25, 0, 18, 12 } },
        // Hour labels 42 points wide, ticks 60 apart: "1:00:00" would touch "0:00:00" and
        // "10:00:00", moved in from the end, would cover "9:00:00".
        { "wide labels", 36000, TimelineViewport(36000, {}, {}), 600,
            { "0:00:00", "2:00:00", "3:00:00", "4:00:00", "5:00:00", "6:00:00", "7:00:00",
                "8:00:00", "9:00:00" },
            9, { 0, 0, 42, 12 }, { 523, 0, 42, 12 } },
        { "narrower than a label", 10, TimelineViewport(10, {}, {}), 10, {}, 0, {}, {} },
    };
    for (const auto& c : cases) {
        const auto labels = TrimmerTimeRulerView::placeLabels(
            TrimmerTimeRulerView::ticks(c.duration, c.viewport, c.width).labels, c.width, 12,
            advance);
        // Fatal on purpose: the loop below indexes the labels by the expected texts and would run
        // past the end of a shorter list.
        ASSERT_EQ(labels.size(), c.count) << c.what;
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(labels[i].text, QString::fromLatin1(c.texts[i])) << c.what << " " << i;
        // These rules hold for every label of every case, including the cases that list no texts.
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_GE(labels[i].box.left(), 0) << c.what << " " << i;
            EXPECT_LE(labels[i].box.right(), c.width) << c.what << " " << i;
            if (i > 0) {
                EXPECT_GE(labels[i].box.left() - labels[i - 1].box.right(),
                    TrimmerTimeRulerView::kLabelGap)
                    << c.what << " " << i;
            }
        }
        // At two characters or more a label needs 12 points, so a ruler of 10 has none, and
        // front() and back() of an empty vector are undefined.
        if (labels.empty())
            continue;
        EXPECT_EQ(labels.front().box, c.first) << c.what;
        EXPECT_EQ(labels.back().box, c.last) << c.what;
    }
}

TEST(TimelineRuler, DrawsTheTickAtTheWindowsEnd)
{
    // 20 s over 1100 points puts a tick every 55. The last falls at 1100, one past the final
    // column, so it shows only if it is drawn moved in to column 1099.
    TrimmerTimeRulerView ruler;
    ruler.resize(1100, 28);
    ruler.setState(20, TimelineViewport(20, {}, {}));
    const QImage image = ruler.grab().toImage();
    // The pixel places below are in points. They hold only when the grab has one pixel a point, so
    // another scale ends the test here.
    ASSERT_EQ(image.width(), 1100);
    // Column 1080 lies between the ticks at 1045 and 1100, so it gives the bare ground of the same
    // row to compare with.
    const QColor ground = image.pixelColor(1080, 25);
    const auto differs = [&](QColor c) {
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
            + std::abs(c.blue() - ground.blue())
            > 60;
    };
    EXPECT_TRUE(differs(image.pixelColor(1099, 25))) << "the 20 s tick in the last column";
    // In a ruler 28 high a tick of 8 points starts at 20: row 25 crosses it and row 18 lies above
    // it.
    EXPECT_FALSE(differs(image.pixelColor(1099, 18))) << "8 points long";
    EXPECT_TRUE(differs(image.pixelColor(1045, 25))) << "the 19 s tick";
}

TEST(TimelineWaveform, OneBarPerVisibleSample)
{
    // The first sample stands at 0 and the last at the full duration, so five samples over 4 s are
    // one second, or 100 points, apart.
    const std::vector<float> samples { 0.5f, 1.0f, 0.0f, 0.25f, 0.5f };
    TrimmerWaveformShape shape { samples, 4, TimelineViewport(4, {}, {}) };
    // A sample of 0.5 in a row 72 high: from 18 to 54.
    const QPainterPath path = shape.path(QRectF(0, 0, 400, 72));
    // A sample of 0 draws nothing (the path keeps no zero-length line).
    ASSERT_EQ(path.elementCount(), 8);
    // Each bar adds two elements, its top and its bottom, centred in the row. The silent sample at
    // 2 s adds none, so element 4 already belongs to the one at 3 s: 0.25 × 72 = 18 high, from 27
    // to 45.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 18));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(0, 54));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(100, 0)) << "a full sample spans the row";
    EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(300, 27));
    EXPECT_EQ(QPointF(path.elementAt(7)), QPointF(400, 54));

    shape.viewport = TimelineViewport(4, 1.0, 3.0);
    const QPainterPath zoomed = shape.path(QRectF(0, 0, 400, 72));
    ASSERT_EQ(zoomed.elementCount(), 4) << "samples at 1 and 3 s, the window's ends included";
    EXPECT_EQ(QPointF(zoomed.elementAt(0)).x(), 0);
    EXPECT_EQ(QPointF(zoomed.elementAt(2)).x(), 400);

    EXPECT_TRUE((TrimmerWaveformShape { {}, 4, TimelineViewport(4, {}, {}) }.path({ 0, 0, 9, 9 }))
                    .isEmpty());
    EXPECT_TRUE(
        (TrimmerWaveformShape { samples, 0, TimelineViewport() }.path({ 0, 0, 9, 9 })).isEmpty());
    // With one sample there is no spacing to derive, since the samples less one is zero. It stands
    // at 0 and is therefore gone from a window of 1–2 s.
    const std::vector<float> one { 1.0f };
    EXPECT_EQ((TrimmerWaveformShape { one, 4, TimelineViewport(4, {}, {}) }.path({ 0, 0, 9, 9 }))
                  .elementCount(),
        2)
        << "one sample stands at 0";
    EXPECT_TRUE(
        (TrimmerWaveformShape { one, 4, TimelineViewport(4, 1.0, 2.0) }.path({ 0, 0, 9, 9 }))
            .isEmpty());
}

// The picture is a second way to draw what the path describes, so the stroked path is the
// reference. A change to the bars' geometry has to be made in both.
TEST(TimelineWaveform, PictureHasThePixelsOfThePathStroked)
{
    // Dense (several bars a pixel, overlapping) and sparse bars, loud and quiet, at the screens'
    // scales; the picture stands where the path is drawn, 4 points down a 700-point row.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> level(0, 1);
    const QColor color = QColor::fromRgbF(0, 0.48f, 1, 0.6f);
    const QRectF rect(0, 4, 700, 72);
    for (const std::size_t count : { 2000u, 300u }) {
        std::vector<float> samples(count);
        for (float& s : samples)
            s = level(random);
        // A full and a silent bar, whatever the generator gave. With 300 samples over 60 s they
        // stand at about 1.40 and 1.61 s, just inside the window that starts at 1.3.
        samples[7] = 1.0f;
        samples[8] = 0.0f;
        // The window holds about 1620 of the 2000 samples, more than two a point, or about 243 of
        // the 300, almost three points apart.
        const TrimmerWaveformShape shape { samples, 60, TimelineViewport(60, 1.3, 50) };
        for (const double dpr : { 1.0, 1.5, 2.0 }) {
            const QSizeF size(700, 80);
            const QImage stroked = painted(size, dpr, [&](QPainter& p) {
                // The path is built around the origin and moved to the row by the painter. The
                // picture gets the row's rectangle itself and already contains the 4 points above
                // it, so it is drawn at 0, 0.
                p.translate(rect.topLeft());
                p.setPen(QPen(color, 1));
                p.drawPath(shape.path(QRectF(QPointF(0, 0), rect.size())));
            });
            const QImage picture = painted(size, dpr,
                [&](QPainter& p) { p.drawImage(QPointF(0, 0), shape.picture(rect, dpr, color)); });
            // The limit below is one pixel in 500, for instance 112 of the 56000 at scale 1.
            ASSERT_EQ(picture.size(), stroked.size());
            // The cosmetic pen of 1 device pixel settles ties at a pixel's edge its own way.
            EXPECT_LE(differingPixels(stroked, picture), stroked.width() * stroked.height() / 500)
                << count << " bars at " << dpr;
        }
    }
    // Without samples the picture is still made at full size, and transparent: 4 points above the
    // row, its 72 and one below make 77, doubled by the scale. Pixel 700, 80 is the middle of the
    // row.
    const TrimmerWaveformShape silent { {}, 4, TimelineViewport(4, {}, {}) };
    const QImage none = silent.picture(rect, 2, color);
    EXPECT_EQ(none.size(), QSize(1400, 2 * 77)) << "the row and a point below for the caps";
    EXPECT_EQ(none.devicePixelRatio(), 2);
    EXPECT_EQ(qAlpha(none.pixel(700, 80)), 0);
}

TEST(ZoomSegmentBarSprites, DrawTheBarsZoomSegmentBarDraws)
{
    // Bars at their minimum width, alone and overlapping as a wide window shows them, selected
    // or not, anywhere within a device pixel.
    const ZoomSegment segment(1, 2, 2.0);
    const QSizeF size(120, 40);
    for (const double dpr : { 1.0, 1.25, 2.0 }) {
        for (const bool selected : { false, true }) {
            for (const double x : { 30.0, 30.3, 30.77, 31.5, 31.99 }) {
                // Both ways of painting go through this one function, so they get identical
                // centres. The spacing of 2.37 points puts the 25 overlapping bars at many
                // different fractions of a pixel, where a copy placed only on whole pixels would
                // show.
                const auto draw = [&](QPainter& p, auto&& bar) {
                    p.setRenderHint(QPainter::Antialiasing);
                    p.translate(0, 3);
                    bar(QPointF(x, 17));
                    for (int i = 0; i < 25; ++i)
                        bar(QPointF(x + 20 + i * 2.37, 17));
                };
                const QImage direct = painted(size, dpr, [&](QPainter& p) {
                    draw(p, [&](QPointF c) { ZoomSegmentBar::paint(p, c, segment, selected, 4); });
                });
                // New for each combination, so that the count below speaks of this one painting:
                // 26 bars may cost at most 26 drawings.
                ZoomSegmentBarSprites sprites;
                const QImage copied = painted(size, dpr, [&](QPainter& p) {
                    draw(p, [&](QPointF c) { sprites.paint(p, c, segment, selected); });
                });
                // Blended in another order, a channel may round a few levels apart.
                EXPECT_EQ(differingPixels(direct, copied, 5), 0)
                    << dpr << " " << selected << " " << x;
                EXPECT_LE(sprites.drawnCount(), 26);
            }
        }
    }
    // Under a rotation no copy stands for the bar: it is drawn as it is.
    ZoomSegmentBarSprites sprites;
    // Both pictures pass through the same rotation about the middle of the image. The count of 0
    // afterwards shows that the bar was painted directly and no sprite was made on the way.
    const auto rotated = [&](auto&& bar) {
        return painted(size, 1, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(60, 20);
            p.rotate(30);
            bar(p);
        });
    };
    EXPECT_EQ(differingPixels(rotated([&](QPainter& p) { sprites.paint(p, {}, segment, false); }),
                  rotated([&](QPainter& p) { ZoomSegmentBar::paint(p, {}, segment, false, 4); })),
        0);
    EXPECT_EQ(sprites.drawnCount(), 0);
}

TEST(TimelineStaticView, EqualWhenWhatItDrawsIsEqual)
{
    TrimmerTimelineStaticView base;
    base.waveformSamples = { 0.1f, 0.2f };
    base.zoomSegments = { ZoomSegment(1, 3) };
    base.zoomEvents = { ZoomEvent(1, { 0.5, 0.5 }, 2, 0.5), ZoomEvent(2, { 0.5, 0.5 }, 2, 0.5),
        ZoomEvent(3, { 0.5, 0.5 }, 2, 0.5) };
    base.zoomEventsSignature = TimelineEventSignature(base.zoomEvents);
    base.totalDuration = 10;
    base.totalWidth = 800;
    base.viewport = TimelineViewport(10, {}, {});
    base.onToggleSegment = [](const Uuid&) {};

    // Copied rather than built again, so that all it holds starts out equal, the segment's id
    // included, and only the edits below can make a difference.
    TrimmerTimelineStaticView same = base;
    same.onToggleSegment = {};
    same.zoomEvents[1].timestamp = 2.5; // a middle event: the signature stays
    same.zoomEventsSignature = TimelineEventSignature(same.zoomEvents);
    EXPECT_TRUE(same == base) << "callbacks and middle events are not compared";

    const std::vector<std::function<void(TrimmerTimelineStaticView&)>> changes {
        [](auto& v) { v.waveformSamples[1] = 0.3f; },
        [](auto& v) { v.isGeneratingWaveform = true; },
        [](auto& v) {
            v.segments.emplace_back(platform::MediaTime::zero(), platform::MediaTime(1, 1));
        },
        [](auto& v) { v.zoomSegments[0].zoomLevel = 2.5; },
        [](auto& v) {
            v.zoomKeyframes.emplace_back(1, platform::Point { 0.5, 0.5 }, 2);
        },
        [](auto& v) {
            v.zoomEvents.pop_back();
            // The signature is a field of its own and is set by hand. Whoever changes the events
            // must build it again, as here, for the comparison to see the change.
            v.zoomEventsSignature = TimelineEventSignature(v.zoomEvents);
        },
        [](auto& v) {
            v.zoomEvents.back().timestamp = 4;
            v.zoomEventsSignature = TimelineEventSignature(v.zoomEvents);
        },
        [](auto& v) {
            v.cameraKeyframes.emplace_back();
            v.cameraKeyframesSignature = TimelineEventSignature(v.cameraKeyframes);
        },
        [](auto& v) { v.totalDuration = 11; }, [](auto& v) { v.totalWidth = 801; },
        [](auto& v) { v.viewport.visibleEnd = 9.999; },
        [](auto& v) { v.selectedZoomSegmentId = v.zoomSegments[0].id; },
        [](auto& v) { v.selectedZoomKeyframeId = Uuid::create(); }
    };
    // Each change is applied alone to a new copy, so one field missing from the comparison cannot
    // hide behind another. The index in the message counts the list above from 0.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        TrimmerTimelineStaticView changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed == base) << "change " << i;
    }

    // A view that has no events can leave its signature at the default. A NaN timestamp makes a
    // signature unequal even to one built from the same values, so such a view counts as changed.
    EXPECT_EQ(TimelineEventSignature(std::vector<ZoomEvent> {}), TimelineEventSignature());
    EXPECT_FALSE(TimelineEventSignature(std::vector<ZoomEvent> { ZoomEvent(kNaN, {}, 1, 1) })
        == TimelineEventSignature(std::vector<ZoomEvent> { ZoomEvent(kNaN, {}, 1, 1) }));

    // The rows: zoom segments before keyframes before events; the camera row on its own.
    TrimmerTimelineStaticView rows;
    // The lists are added without clearing the earlier ones, so each step also shows which kind
    // wins when several are present. An events row adds 51 points and a segments row 61.
    EXPECT_EQ(rows.height(), 81);
    rows.zoomEvents = base.zoomEvents;
    EXPECT_EQ(rows.zoomRow(), TrimmerTimelineStaticView::ZoomRow::events);
    EXPECT_EQ(rows.height(), 81 + 51);
    rows.zoomKeyframes = { ZoomKeyframe(1, { 0.5, 0.5 }, 2) };
    EXPECT_EQ(rows.zoomRow(), TrimmerTimelineStaticView::ZoomRow::keyframes);
    rows.zoomSegments = base.zoomSegments;
    EXPECT_EQ(rows.zoomRow(), TrimmerTimelineStaticView::ZoomRow::segments);
    rows.cameraKeyframes = { CameraKeyframe() };
    EXPECT_EQ(rows.height(), 81 + 61 + 41) << "183 points with a zoom row and the camera row";
}

TEST(TimelineItemIndex, FindsTheItemsInTheWindowInListOrder)
{
    // Neither sorted nor free of duplicates, and with a NaN that must not upset the ordering or
    // turn up in a result.
    const std::vector<double> times { 5, 1, 3, 3, 9, kNaN, 7 };
    TimelineItemIndex points;
    points.buildPoints(times.size(), [&](std::size_t i) { return times[i]; });
    // Both ends count, and the answer is indexes in list order, not in order of time: 5 at index 0
    // comes before the two 3s, and 7 at index 6 is last.
    EXPECT_EQ(points.pointsWithin(3, 7), (std::vector<std::size_t> { 0, 2, 3, 6 }));
    EXPECT_EQ(points.pointsWithin(9.5, 20), (std::vector<std::size_t> {}));

    // Spans: a long early one reaches into a late window; touching ones do not count.
    const std::vector<std::pair<double, double>> spans { { 0, 50 }, { 10, 12 }, { 20, 22 },
        { 22, 30 }, { 31, 33 } };
    TimelineItemIndex index;
    index.buildSpans(
        spans.size(), [&](std::size_t i) { return spans[i].first; },
        [&](std::size_t i) { return spans[i].second; });
    // 20–22 ends where the window starts and 31–33 starts where it ends, so both stay out. 0–50
    // starts long before the window; a search by start times alone would miss it.
    EXPECT_EQ(index.spansOverlapping(22, 31), (std::vector<std::size_t> { 0, 3 }));
    EXPECT_EQ(index.spansOverlapping(60, 70), (std::vector<std::size_t> {}));
    EXPECT_EQ(index.spansOverlapping(11, 21), (std::vector<std::size_t> { 0, 1, 2 }));
}

TEST(TimelineScrollEvent, PixelDeltasAsTheyAreNotchesAsTwentyPoints)
{
    // The first QPoint is the pixel delta and the second the angle delta, in which 120 is one
    // notch. The pixel delta is empty, so the notches count: −120 gives −20 points and 240 gives
    // 40.
    QWheelEvent wheel(QPointF(40, 5), QPointF(40, 5), QPoint(), QPoint(-120, 240), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    const auto scroll = TimelineScrollEvent::from(wheel);
    EXPECT_EQ(scroll.locationX, 40);
    EXPECT_EQ(scroll.scrollingDeltaX, -20);
    EXPECT_EQ(scroll.scrollingDeltaY, 40);
    EXPECT_EQ(scroll.modifierFlags, Qt::ControlModifier);
    // A device that reports pixels is taken at its word: 7 and −3 pass through and the angle delta
    // beside them is ignored.
    QWheelEvent pad(QPointF(3, 5), QPointF(3, 5), QPoint(7, -3), QPoint(-120, 240), Qt::NoButton,
        Qt::NoModifier, Qt::ScrollUpdate, false);
    EXPECT_EQ(TimelineScrollEvent::from(pad).scrollingDeltaX, 7);
    EXPECT_EQ(TimelineScrollEvent::from(pad).scrollingDeltaY, -3);
}

TEST(ZoomEditorSlider, StepsFromTheLowerEndAndEndsExactly)
{
    // Nineteen steps of 0.1 from 0.05 reach 1.95 and a twentieth would overshoot to 2.05. The last
    // position is therefore the upper end itself, half a step further on.
    ZoomEditorSlider ease(0.05, 2.0, 0.1, nullptr);
    EXPECT_EQ(ease.maximum(), 20) << "0.05 … 1.95 and the upper end";
    EXPECT_DOUBLE_EQ(ease.valueAt(0), 0.05);
    EXPECT_DOUBLE_EQ(ease.valueAt(1), 0.15);
    EXPECT_DOUBLE_EQ(ease.valueAt(19), 1.95);
    EXPECT_DOUBLE_EQ(ease.valueAt(20), 2.0);
    // Here the range is a whole number of steps, 2 / 0.05 = 40, so the upper end must not get an
    // extra position through rounding.
    ZoomEditorSlider level(1.0, 3.0, 0.05, nullptr);
    EXPECT_EQ(level.maximum(), 40);
    EXPECT_DOUBLE_EQ(level.valueAt(level.maximum()), 3.0);
    // Without a step the range is divided into kContinuousPositions, and a quarter of them is a
    // quarter of the range.
    ZoomEditorSlider time(0, 10, std::nullopt, nullptr);
    EXPECT_DOUBLE_EQ(time.valueAt(time.maximum()), 10);
    EXPECT_DOUBLE_EQ(time.valueAt(ZoomEditorSlider::kContinuousPositions / 4), 2.5);

    // Shown values tell nobody; moves do.
    std::vector<double> edits;
    ease.onEdited = [&](double v) { edits.push_back(v); };
    ease.showValue(0.75);
    EXPECT_TRUE(edits.empty());
    // value() is the slider's position, not the value shown. 0.75 is position 7, so one more is
    // 0.05 + 8 × 0.1 = 0.85.
    ease.setValue(ease.value() + 1);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_NEAR(edits[0], 0.85, 1e-12) << "a move takes the next step";

    // Converting a NaN or an out-of-range double to int is undefined in C++, so these inputs need
    // defined results.
    EXPECT_EQ(ZoomEditorSlider::saturatingInt(kNaN), 0);
    EXPECT_EQ(ZoomEditorSlider::saturatingInt(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(ZoomEditorSlider::saturatingInt(-1e300), std::numeric_limits<int>::min());
    // The limits are crossed, 3 below and 1 above, which std::clamp does not allow. Here the lower
    // one decides.
    EXPECT_EQ(ZoomEditorSlider::clampLowerWins(5, 3, 1), 3);
}

TEST(CameraOverlayEditor, MovesWithinTheAreaAndResizesWithinItsLimits)
{
    const QSizeF area(1000, 500);
    // The frame is kept in fractions of the area while drags come in points: 100 points across are
    // 0.1, and the same distance down would be 0.2.
    const QRectF start(0.7, 0.1, 0.25, 0.25);
    EXPECT_EQ(CameraOverlayEditorView::toPixels(start, area), QRectF(700, 50, 250, 125));
    // 0.7 + 0.1 would be 0.8, but a frame 0.25 wide may start no further right than 0.75.
    EXPECT_DOUBLE_EQ(CameraOverlayEditorView::moved(start, { 100, 0 }, area).x(), 0.75);
    EXPECT_DOUBLE_EQ(CameraOverlayEditorView::moved(start, { 400, 0 }, area).x(), 0.75);
    EXPECT_DOUBLE_EQ(CameraOverlayEditorView::moved(start, { -900, 0 }, area).x(), 0);
    // A frame wider than the area has its limit at 1 − 1.2 = −0.2. That limit wins over 0, so the
    // right edges meet and the left one hangs out.
    EXPECT_DOUBLE_EQ(
        CameraOverlayEditorView::moved({ 0.1, 0, 1.2, 0.2 }, { 10, 0 }, area).x(), 1 - 1.2);
    // Resizing keeps the top left corner. Each side stays between 0.08 and 0.6 of the area, the
    // upper limit applying here although 0.9 is free.
    EXPECT_EQ(CameraOverlayEditorView::resized(start, { -1000, -1000 }, area),
        QRectF(0.7, 0.1, 0.08, 0.08));
    EXPECT_EQ(CameraOverlayEditorView::resized({ 0.1, 0.1, 0.2, 0.2 }, { 1000, 1000 }, area),
        QRectF(0.1, 0.1, 0.6, 0.6));
    // From 0.95 only 0.05 is left to the edge. Staying inside the area comes before the minimum of
    // 0.08.
    EXPECT_NEAR(
        CameraOverlayEditorView::resized({ 0.95, 0.1, 0.02, 0.2 }, { 1000, 0 }, area).width(), 0.05,
        1e-12)
        << "below the 8 % floor at the right edge";
}

TEST(CutModeTexts, PluralUnlessExactlyOne)
{
    // The word is given in the singular and keeps its capital; an s is added for any count but 1,
    // zero included.
    EXPECT_EQ(CutModeControls::plural(1, QStringLiteral("segment")), QStringLiteral("1 segment"));
    EXPECT_EQ(CutModeControls::plural(0, QStringLiteral("Segment")), QStringLiteral("0 Segments"));
    EXPECT_EQ(CutModeControls::plural(3, QStringLiteral("segment")), QStringLiteral("3 segments"));
}
