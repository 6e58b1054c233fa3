// The trimmer window's arithmetic: the camera picture's shrink around zoom segments, the preview's
// canvas fit and the camera picture placed as the export places it, gradient directions, which
// image backgrounds are drawn and how many are kept, clock and progress texts, slider ends and
// the zoom event times of a metadata file.
#include "ui/timeline/CameraPiPOverlay.h"
#include "ui/trimmer/BackgroundImageCache.h"
#include "ui/trimmer/BackgroundPainter.h"
#include "ui/trimmer/CardSliderRow.h"
#include "ui/trimmer/ExportProgressView.h"
#include "ui/trimmer/PreviewGeometry.h"
#include "ui/trimmer/TrimmerSettings.h"
#include "ui/trimmer/TrimmerTime.h"
#include "ui/trimmer/TrimmerZoomPreview.h"
#include "ui/trimmer/ZoomEventTimes.h"

#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QSlider>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

using namespace qv;
using namespace qv::ui;

namespace {

ZoomSegment segment(double start, double end, double easeIn, double easeOut)
{
    ZoomSegment s;
    s.startTime = start;
    s.endTime = end;
    s.easeIn = easeIn;
    s.easeOut = easeOut;
    return s;
}

} // namespace

TEST(TrimmerPipScale, FollowsTheSegmentsEaseWindows)
{
    const std::vector<ZoomSegment> one { segment(2, 4, 0.5, 0.5) };
    const struct {
        double time, scale;
    } cases[] = { { 0, 1.0 }, { 1.4, 1.0 }, { 1.75, 0.83 }, { 2, 0.66 }, { 3, 0.66 }, { 4, 0.66 },
        { 4.25, 0.83 }, { 4.5, 1.0 }, { 9, 1.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR(trimmerZoom::computePipScale(c.time, one, 0.66), c.scale, 1e-9) << c.time;
    EXPECT_EQ(trimmerZoom::computePipScale(3, {}, 0.66), 1.0) << "no segments";
}

TEST(TrimmerPipScale, ASegmentStartingEarlierThanItsEaseRampsOverTheTimeItHas)
{
    // Starting at 0.1 s with an ease-in of 0.8 s the ramp runs from 0 to 0.1 s: halfway there at
    // 0.05 s, not a jump to the shrink at 0.1 s.
    const std::vector<ZoomSegment> early { segment(0.1, 2, 0.8, 0.5) };
    EXPECT_NEAR(trimmerZoom::computePipScale(0.0, early, 0.66), 1.0, 1e-9);
    EXPECT_NEAR(trimmerZoom::computePipScale(0.05, early, 0.66), 0.83, 1e-9);
    EXPECT_NEAR(trimmerZoom::computePipScale(0.0999, early, 0.66), 0.66, 1e-3);
    // Zero eases are practically steps; the first segment in stored order wins an overlap.
    const std::vector<ZoomSegment> steps { segment(1, 2, 0, 0), segment(1.5, 3, 0.5, 0.5) };
    EXPECT_NEAR(trimmerZoom::computePipScale(0.99, steps, 0.5), 1.0, 1e-9);
    EXPECT_NEAR(trimmerZoom::computePipScale(1.0, steps, 0.5), 0.5, 1e-9);
    EXPECT_NEAR(trimmerZoom::computePipScale(2.5, steps, 0.5), 0.5, 1e-9);
}

TEST(TrimmerPipScale, CinematicEaseIsFlatAtBothEnds)
{
    EXPECT_EQ(trimmerZoom::cinematicEase(-1), 0);
    EXPECT_EQ(trimmerZoom::cinematicEase(0), 0);
    EXPECT_EQ(trimmerZoom::cinematicEase(0.5), 0.5);
    EXPECT_EQ(trimmerZoom::cinematicEase(1), 1);
    EXPECT_EQ(trimmerZoom::cinematicEase(2), 1);
    EXPECT_LT(trimmerZoom::cinematicEase(0.01), 1e-8);
}

TEST(TrimmerPreviewGeometry, FitsTheCanvasToTheAspect)
{
    TrimmerSettings s;
    s.selectedAspect = OutputAspectRatio::ratio16x9;
    const double at = previewGeometry::targetAspect(s, { 1920, 1080 });
    const QSizeF wide = previewGeometry::previewSize({ 1000, 500 }, at);
    EXPECT_NEAR(wide.width(), 888.889, 1e-3);
    EXPECT_EQ(wide.height(), 500);
    EXPECT_EQ(previewGeometry::previewSize({ 400, 500 }, at), QSizeF(400, 225));
    s.selectedAspect = OutputAspectRatio::ratio9x16;
    const QSizeF tall = previewGeometry::previewSize(
        { 1000, 500 }, previewGeometry::targetAspect(s, { 1920, 1080 }));
    s.selectedAspect = OutputAspectRatio::original;
    s.verticalStack = true;
    EXPECT_EQ(previewGeometry::previewSize(
                  { 1000, 500 }, previewGeometry::targetAspect(s, { 1920, 1080 })),
        tall);
    s.verticalStack = false;
    EXPECT_DOUBLE_EQ(previewGeometry::targetAspect(s, { 1920, 1080 }), 16.0 / 9);
    EXPECT_DOUBLE_EQ(previewGeometry::targetAspect(s, { 1920, 0 }), 1920) << "height at least 1";
}

TEST(TrimmerPreviewGeometry, PlacesTheCameraPictureAsTheExportDoes)
{
    CameraPiPOverlay::Input input; // (0.85, 0.18), 22 %, squircle
    const QSizeF container(1000, 600);
    // The full-size box reaches past the top edge: the picture is kept inside the canvas.
    EXPECT_EQ(CameraPiPOverlay::pictureRect(container, input), QRectF(740, 0, 220, 220));
    input.overlayScale = 0.5;
    EXPECT_EQ(CameraPiPOverlay::pictureRect(container, input), QRectF(850, 0, 110, 110))
        << "shrinks toward the nearer edges";
    EXPECT_NEAR(CameraPiPOverlay::cornerRadius({ 110, 110 }, CameraShape::squircle), 24.2, 1e-9);
    // A rectangle takes the camera movie's shape.
    input.overlayScale = 1;
    input.shape = CameraShape::roundedRect;
    input.naturalSize = { 1920, 1080 };
    EXPECT_EQ(CameraPiPOverlay::pictureRect(container, input), QRectF(740, 46.125, 220, 123.75));
    EXPECT_NEAR(
        CameraPiPOverlay::cornerRadius({ 220, 123.75 }, CameraShape::roundedRect), 14.85, 1e-9);
    input.naturalSize = { 480, 640 };
    EXPECT_EQ(CameraPiPOverlay::pictureRect(container, input).size(), QSizeF(220, 220 * 4.0 / 3));
    // Its width is the fraction of the canvas at any size: no least width on a small one.
    input.shape = CameraShape::squircle;
    EXPECT_DOUBLE_EQ(CameraPiPOverlay::pictureRect({ 300, 200 }, input).width(), 66);
    EXPECT_TRUE(CameraPiPOverlay::pictureRect({ 0, 600 }, input).isEmpty());
}

TEST(TrimmerBackground, GradientAnglesRunFromTheFirstColourClockwiseFromUp)
{
    const struct {
        double angle;
        QPointF start, end;
    } cases[] = { { 0, { 0.5, 1 }, { 0.5, 0 } }, { 45, { 0.1464, 0.8536 }, { 0.8536, 0.1464 } },
        { 90, { 0, 0.5 }, { 1, 0.5 } }, { 135, { 0.1464, 0.1464 }, { 0.8536, 0.8536 } },
        { 180, { 0.5, 0 }, { 0.5, 1 } }, { 270, { 1, 0.5 }, { 0, 0.5 } } };
    for (const auto& c : cases) {
        const auto [start, end] = backgroundPainter::gradientLine(c.angle);
        EXPECT_NEAR(start.x(), c.start.x(), 1e-4) << c.angle;
        EXPECT_NEAR(start.y(), c.start.y(), 1e-4) << c.angle;
        EXPECT_NEAR(end.x(), c.end.x(), 1e-4) << c.angle;
        EXPECT_NEAR(end.y(), c.end.y(), 1e-4) << c.angle;
    }
}

// Only a readable local file is drawn as the background image; any other URL, a missing file
// and a file that is no picture leave it black, and only local files are decoded.
TEST(TrimmerBackground, DrawsAnImageOnlyFromAReadableLocalFile)
{
    qv::test::TempDir dir;
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(QString::fromStdString((dir / "green.png").string())));
    std::ofstream(dir / "text.png") << "not a picture";
    struct Case {
        std::string url;
        QColor drawn;
        int decodes;
    };
    const Case cases[] = {
        { Url::fromLocalFile(dir / "green.png").text(), Qt::green, 1 },
        { "https://example.com/green.png", Qt::black, 0 },
        { "file://elsewhere" + (dir / "green.png").string(), Qt::black, 0 },
        { Url::fromLocalFile(dir / "missing.png").text(), Qt::black, 1 },
        { Url::fromLocalFile(dir / "text.png").text(), Qt::black, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = Url::parse(c.url);
        ASSERT_TRUE(url);
        const BackgroundSettings settings(StudioBackgroundType::image, {}, {}, url);
        BackgroundImageCache images;
        QImage canvas(16, 12, QImage::Format_RGB32);
        const auto paint = [&] {
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            backgroundPainter::paint(painter, canvas.rect(), settings, &images);
        };
        paint();
        // A picture comes once it is decoded; until then, and without one, black.
        qv::test::waitUntil([&] {
            paint();
            return canvas.pixelColor(8, 6) == c.drawn;
        });
        EXPECT_EQ(canvas.pixelColor(8, 6), c.drawn);
        EXPECT_EQ(images.decodesStarted(), c.decodes);
    }
}

// A window resized step by step, then to canvases of a few dozen megabytes each: the cache
// keeps the latest sizes within its bound (the latest always), a size shown a moment ago comes
// back without decoding, and one let go long ago is decoded again.
TEST(TrimmerBackground, KeepsOnlyTheLatestSizesWithinItsBound)
{
    qv::test::TempDir dir;
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    const auto file = dir / "green.png";
    ASSERT_TRUE(green.save(QString::fromStdString(file.string())));
    BackgroundImageCache images;
    const auto show = [&](QSize size) {
        std::optional<QImage> image;
        // A 4200-point canvas takes seconds to scale on a loaded, sanitized machine.
        EXPECT_TRUE(
            qv::test::waitUntil([&] { return (image = images.image(file, size)).has_value(); },
                std::chrono::seconds(60)));
        EXPECT_EQ(image.value_or(QImage()).size(), size);
        EXPECT_LE(images.picturesKept(), BackgroundImageCache::kKeptPictures);
        if (images.picturesKept() > 1) {
            EXPECT_LE(images.bytesKept(), BackgroundImageCache::kKeptBytes);
        }
    };
    const auto costsADecode = [&](QSize size) {
        const int before = images.decodesStarted();
        show(size);
        return images.decodesStarted() - before;
    };

    std::vector<QSize> steps;
    for (int i = 0; i < 24; ++i)
        steps.emplace_back(640 + 48 * i, 360 + 27 * i);
    for (const QSize size : steps)
        EXPECT_EQ(costsADecode(size), 1) << size.width();
    EXPECT_EQ(images.picturesKept(), BackgroundImageCache::kKeptPictures);
    EXPECT_EQ(costsADecode(steps[steps.size() - 2]), 0) << "a size shown a moment ago";
    EXPECT_EQ(costsADecode(steps.back()), 0);
    EXPECT_EQ(costsADecode(steps.front()), 1) << "a size let go";

    // Canvases of 24 MB and more: the bytes bound keeps fewer; one alone above it is kept.
    for (const QSize size : { QSize(3000, 2000), QSize(3200, 2000), QSize(3400, 2000) })
        EXPECT_EQ(costsADecode(size), 1);
    EXPECT_EQ(images.picturesKept(), 2u);
    EXPECT_EQ(costsADecode(QSize(4200, 4200)), 1);
    EXPECT_EQ(images.picturesKept(), 1u);
    EXPECT_EQ(images.bytesKept(), qsizetype(4200) * 4200 * 4);
    EXPECT_EQ(costsADecode(QSize(4200, 4200)), 0);
}

TEST(TrimmerTexts, ClockProgressAndSliderValues)
{
    const struct {
        double seconds;
        const char* text;
    } times[] = { { 1.15, "00:01.14" }, { 59.999, "00:59.99" }, { 65.5, "01:05.50" },
        { 7200.25, "120:00.25" }, { -1, "00:00.00" }, { std::nan(""), "00:00.00" },
        { INFINITY, "00:00.00" } };
    for (const auto& t : times)
        EXPECT_EQ(trimmerTime::formatTime(t.seconds), QString::fromUtf8(t.text)) << t.seconds;
    const struct {
        double progress;
        const char* text;
    } progress[] = { { 0, "Exporting: 0%" }, { 0.4567, "Exporting: 45%" },
        { 0.999, "Exporting: 99%" }, { 1.0, "Exporting: 100%" }, { 0.29, "Exporting: 28%" },
        { std::nan(""), "Exporting: 0%" }, { INFINITY, "Exporting: 0%" } };
    for (const auto& p : progress)
        EXPECT_EQ(ExportProgressView::progressText(p.progress), QString::fromUtf8(p.text));
    EXPECT_EQ(CardSliderRow::whole(87.6), "87");
    EXPECT_EQ(CardSliderRow::whole(12.7), "12");
    EXPECT_EQ(CardSliderRow::percent(0.22), "22%");
    EXPECT_EQ(CardSliderRow::oneDecimal(1.5), "1.5");
    EXPECT_EQ(CardSliderRow::twoDecimals(0.05), "0.05");
}

TEST(TrimmerTexts, SliderEndsWriteTheRangeEndsExactly)
{
    const struct {
        double minimum, maximum;
    } ranges[] = { { 40, 320 }, { 0.1, 0.5 }, { 0.4, 0.95 }, { 0.05, 0.5 }, { 1, 3 } };
    for (const auto& r : ranges) {
        CardSliderRow row(
            QStringLiteral("Row"), 24, r.minimum, r.maximum, 28, CardSliderRow::kTwoDecimals);
        std::vector<double> written;
        QObject::connect(
            &row, &CardSliderRow::valueChanged, [&](double v) { written.push_back(v); });
        row.slider()->setValue(CardSliderRow::kSteps);
        row.slider()->setValue(0);
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0], r.maximum);
        EXPECT_EQ(written[1], r.minimum);
    }
}

TEST(TrimmerZoomEvents, TakesEventsElseSegmentBoundsElseClicks)
{
    const struct {
        const char* json;
        std::vector<double> times;
    } cases[] = {
        { R"({"zoomEvents":[{"timestamp":3.5},{"timestamp":1.0},{"timestamp":3.5}]})",
            { 1.0, 3.5 } },
        { R"({"zoomEvents":[],"zoomSegments":[{"startTime":2,"endTime":5}],
              "cursorClicks":[{"timestamp":9}]})",
            { 2, 5 } },
        { R"({"zoomSegments":[{"tStart":1,"tEnd":5,"startTime":1,"endTime":6}]})", { 1, 5, 6 } },
        { R"({"cursorClicks":[{"timestamp":7.25},{"timestamp":1.5}]})", { 1.5, 7.25 } },
        { R"([{"timestamp":1}])", {} },
        { R"({"zoomEvents":[{"timestamp":"1"}, 4]})", {} },
        { "not json", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zoomEventTimes::parse(c.json), c.times) << c.json;
    ZoomKeyframe a, b, c;
    a.time = 4;
    b.time = 2;
    c.time = 2;
    EXPECT_EQ(zoomEventTimes::fromKeyframes({ a, b, c }), (std::vector<double> { 2, 2, 4 }));
}

TEST(TrimmerZoomEvents, ReadsOnlyThePackagesMetadataFileWhenItExists)
{
    test::TempDir dir;
    const auto movie = dir / "rec.mov";
    std::ofstream(dir / "rec.metadata.json") << R"({"cursorClicks":[{"timestamp":2}]})";
    EXPECT_EQ(zoomEventTimes::read(movie), (std::vector<double> { 2 }));
    std::ofstream(dir / ".metadata.json") << R"({"zoomEvents":[]})";
    EXPECT_TRUE(zoomEventTimes::read(movie).empty()) << "the folder's file, even when empty";
    std::filesystem::remove(dir / ".metadata.json");
    // A good metadata file elsewhere, linked in: not read.
    test::TempDir elsewhere;
    std::ofstream(elsewhere / "rec.metadata.json") << R"({"cursorClicks":[{"timestamp":5}]})";
    ASSERT_EQ(zoomEventTimes::read(elsewhere / "rec.mov"), (std::vector<double> { 5 }));
    std::filesystem::create_symlink(elsewhere / "rec.metadata.json", dir / ".metadata.json");
    EXPECT_TRUE(zoomEventTimes::read(movie).empty()) << "a link out of the folder is not read";
}
