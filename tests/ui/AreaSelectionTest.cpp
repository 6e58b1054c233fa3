/*
 * Checks the windows that select an area, the overlay that is dragged on and the panel with its
 * Resize sheet, which meet in the shared AreaSelectionStorage. A drag or a typed size is written
 * there, and the overlay and the panel's label follow it, so the tests set the storage to act as
 * another window and read it to see the result. Recording runs against fakes whose log holds the
 * calls in order. The storage and the settings are shared by the whole process, so the fixture
 * empties the one and reopens the other before its tests.
 */
#include "ui/pickers/AreaOverlayView.h"
#include "ui/pickers/AreaSelectorView.h"
#include "ui/pickers/ResizePanelView.h"

#include "PickerFakes.h"
#include "TestSupport.h"
#include "WindowShadowCheck.h"
#include "platform/desktop/SettingsStore.h"
#include "services/AreaSelectionStorage.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>

using qv::AreaSelectionStorage;
using qv::platform::Rect;
using qv::platform::ShareableDisplay;
using qv::ui::AreaOverlayView;
using qv::ui::AreaSelectorView;
using qv::ui::ResizePanelView;

namespace qv::platform {
// It is static because other test files define the same function for Rect, and two external
// definitions could not be linked together.
static void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
} // namespace qv::platform

namespace {

// Its 1728 and 1117 are the upper limits of the sizes typed in the Resize sheet below.
const ShareableDisplay kDisplay { 9001, "D", Rect(0, 0, 1728, 1117) };

class AreaSelectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        qv::platform::SettingsStore::resetShared(home / "settings");
        AreaSelectionStorage::shared().setSelectedArea(std::nullopt);
    }
    // Cleared again so that no later test in this process starts with an area left here.
    void TearDown() override { AreaSelectionStorage::shared().setSelectedArea(std::nullopt); }

    // The caller owns the panel. Its close callback counts in a member of the fixture, so the
    // panel must not outlive the fixture; a local in the test body meets that.
    std::unique_ptr<AreaSelectorView> panel()
    {
        auto view
            = std::make_unique<AreaSelectorView>(fakes.services(), kDisplay, [this] { ++closes; });
        view->show();
        return view;
    }
    QString sizeLabel(AreaSelectorView& view)
    {
        return view.findChild<QLabel*>(QStringLiteral("sizeLabel"))->text();
    }

    qv::test::TempDir home;
    qv::test::PickerFakes fakes;
    int closes = 0;
};

TEST_F(AreaSelectionTest, OverlayDragsStoreTheAreaInBottomLeftPixelsAndFollowTheStorage)
{
    AreaOverlayView overlay(QRect(0, 0, 1920, 1080), { 600, 450 });
    overlay.show();
    // The overlay stores its centred start area by itself, before a drag: (1920 - 600) / 2 = 660
    // and (1080 - 450) / 2 = 315.
    EXPECT_EQ(AreaSelectionStorage::shared().selectedArea(), Rect(660, 315, 600, 450));

    // Drawn from (100, 200) to (500, 500) in the widget's top-left coordinates.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseMove(&overlay, QPoint(300, 350));
    QTest::mouseMove(&overlay, QPoint(500, 500));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(500, 500));
    // The storage counts y from the bottom, so the lower side, 500 from the top, becomes 1080 -
    // 500 = 580.
    EXPECT_EQ(AreaSelectionStorage::shared().selectedArea(), Rect(100, 580, 400, 300));

    // The overlay shows what another window stores, held to the display.
    AreaSelectionStorage::shared().setSelectedArea(Rect(1700, 100, 600, 450));
    // 1700 + 600 passes 1920, so x becomes 1320. The corrected area also goes back to the storage,
    // so its readers and the overlay agree.
    EXPECT_EQ(overlay.selection(), Rect(1320, 100, 600, 450));
    EXPECT_EQ(AreaSelectionStorage::shared().selectedArea(), Rect(1320, 100, 600, 450));

    // Painted over a white display: dimmed by half outside, undimmed inside, a yellow control
    // point at the top-left corner.
    QImage white(1920, 1080, QImage::Format_RGB32);
    white.fill(Qt::white);
    overlay.setBackdrop(white);
    const QImage picture = overlay.grab().toImage();
    const QRectF shown = overlay.toWidget(overlay.selection());
    EXPECT_NEAR(qRed(picture.pixel(50, 50)), 128, 2);
    EXPECT_EQ(qRed(picture.pixel(shown.center().toPoint())), 255);
    // One pixel left of the corner and one below it: outside the selection, but still on the
    // control point there.
    const QColor corner = picture.pixelColor(
        QPoint(static_cast<int>(shown.left()) - 1, static_cast<int>(shown.top()) + 1));
    EXPECT_GT(corner.red(), 200);
    EXPECT_GT(corner.green(), 150);
    EXPECT_LT(corner.blue(), 80);
}

// The outline is dashed, 4 on and 4 off, along every edge: the gaps stay open.
TEST_F(AreaSelectionTest, OutlineIsDashedFourOnFourOff)
{
    AreaOverlayView overlay(QRect(0, 0, 1920, 1080), { 600, 450 });
    overlay.show();
    QImage black(1920, 1080, QImage::Format_RGB32);
    // Dimming leaves black as it is, so the light pixels met below come from the outline.
    black.fill(Qt::black);
    overlay.setBackdrop(black);
    const QImage picture = overlay.grab().toImage();
    const QRect shown = overlay.toWidget(overlay.selection()).toRect();
    // Runs of light (dash) and dark (gap) along the top edge, between the control points.
    std::vector<int> dashes, gaps;
    // The scan from 40 to 200 pixels in keeps clear of the corner's control point and of the one
    // at the middle, 300 in.
    bool light = qRed(picture.pixel(shown.left() + 40, shown.top())) > 128;
    int run = 0;
    for (int x = shown.left() + 40; x < shown.left() + 200; ++x) {
        const bool now = qRed(picture.pixel(x, shown.top())) > 128;
        if (now == light) {
            ++run;
            continue;
        }
        (light ? dashes : gaps).push_back(run);
        light = now;
        run = 1;
    }
    // A run is recorded only when the brightness changes. A solid line would record none, and the
    // loop below would pass without checking a thing.
    ASSERT_GE(gaps.size(), 10u) << "the outline is drawn solid";
    // The first run may have begun before the scan, so index 0 is skipped. Dashes and gaps
    // alternate, so there is at most one dash fewer than there are gaps, and stopping before the
    // last gap keeps dashes[i] in range.
    for (size_t i = 1; i + 1 < gaps.size(); ++i) {
        EXPECT_NEAR(gaps[i], 4, 1) << i;
        EXPECT_NEAR(dashes[i], 4, 1) << i;
    }
}

TEST_F(AreaSelectionTest, PanelLabelFollowsTheStoredAreaElseTheSettings)
{
    auto view = panel();
    EXPECT_EQ(sizeLabel(*view), QStringLiteral("600 × 450"));
    // Fractions are cut, not rounded: 640.9 shows as 640.
    AreaSelectionStorage::shared().setSelectedArea(Rect(10, 10, 640.9, 480.2));
    EXPECT_EQ(sizeLabel(*view), QStringLiteral("640 × 480"));
    EXPECT_TRUE(fakes.log->contains("prewarmShareableContent"));
    EXPECT_TRUE(fakes.log->contains("prewarmPanel"));
}

// Under a compositing manager the bar casts the floating windows' shadow into margins around
// it, keeping its size and its place on screen, and its controls their places on the bar.
TEST_F(AreaSelectionTest, PanelCastsTheFloatingWindowsShadowAroundTheSameBar)
{
    AreaSelectorView view(fakes.services(), kDisplay, [] {});
    view.move(300, 700);
    EXPECT_FALSE(view.isShadowed()) << "no compositing manager offscreen";
    EXPECT_EQ(view.size(), QSize(420, 52));
    auto* record = view.findChild<QAbstractButton*>(QStringLiteral("recordButton"));
    const auto onScreen = [&](const QRect& r) { return r.translated(view.pos()); };
    view.show();
    // Applies a pending layout now, so that the button's geometry is up to date when it is read.
    view.layout()->activate();
    const QRect record0 = onScreen(record->geometry());

    view.setShadowed(true);
    view.layout()->activate();
    // The window grows by the margins, 420 + 15 + 15 = 450 and 52 + 10 + 20 = 82. Its origin has
    // to move to (285, 690) for the bar to stay at (300, 700).
    EXPECT_EQ(view.shadowMargins(), QMargins(15, 10, 15, 20));
    EXPECT_EQ(view.size(), QSize(450, 82));
    EXPECT_EQ(onScreen(view.barRect()), QRect(300, 700, 420, 52));
    EXPECT_EQ(onScreen(record->geometry()), record0);
    const QImage picture = qv::test::expectShadowAround(view, view.barRect(), "area-panel-shadow");
    EXPECT_GE(
        picture.pixelColor(view.barRect().left() + 30, view.barRect().center().y()).alpha(), 234)
        << "the bar itself";
}

TEST_F(AreaSelectionTest, RecordWithoutAnAreaOnlyPrints)
{
    auto view = panel();
    // Opening the panel has already logged its prewarm calls, which would hide that Record adds
    // none.
    fakes.log->calls.clear();
    testing::internal::CaptureStdout();
    QTest::mouseClick(
        view->findChild<QAbstractButton*>(QStringLiteral("recordButton")), Qt::LeftButton);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "❌ No area selected\n");
    EXPECT_TRUE(fakes.log->calls.empty());
    EXPECT_EQ(closes, 0);
}

TEST_F(AreaSelectionTest, RecordStartsTheStoredAreaInThePanelsOrderAndAFailureAlerts)
{
    auto view = panel();
    // The half point shows that the area is recorded exactly as stored, not cut to whole numbers
    // as in the label.
    const Rect area(100.5, 580, 400, 300);
    AreaSelectionStorage::shared().setSelectedArea(area);
    fakes.log->calls.clear();
    view->startRecording();
    ASSERT_TRUE(qv::test::waitUntil([&] { return fakes.log->contains("startRecording"); }));
    EXPECT_EQ(fakes.log->calls,
        (std::vector<std::string> { "beginStartupTrace area", "storePosition Area Control Panel",
            "showStarting", "markStartupEvent startingPanel.show", "hideFloatingCameraHead",
            "prepareRecording", "startRecording" }));
    EXPECT_EQ(closes, 1);
    const auto* screenArea = fakes.coordinator->preparedMode->as<qv::RecordingMode::ScreenArea>();
    ASSERT_TRUE(screenArea);
    EXPECT_EQ(screenArea->rect, area);
    EXPECT_EQ(screenArea->display.displayID, kDisplay.displayID);

    // A cancel while it prepares ends the start there, quietly.
    fakes.coordinator->prepareGoesOn = false;
    // Emptied before each start, or the wait below would be met at once by an entry of the start
    // before.
    fakes.log->calls.clear();
    view->startRecording();
    ASSERT_TRUE(qv::test::waitUntil([&] { return fakes.log->contains("prepareRecording"); }));
    // Gives events still queued a turn, so that a startRecording following the cancel would show
    // up as the last entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(fakes.log->calls.back(), "prepareRecording");

    fakes.coordinator->prepareGoesOn = true;
    fakes.coordinator->prepareError = qv::RecordingError::insufficientDiskSpace();
    fakes.log->calls.clear();
    view->startRecording();
    // Entries 0 to 5 are the steps from beginStartupTrace to prepareRecording, as in the first
    // start, so those of the failure begin at 6.
    ASSERT_TRUE(qv::test::waitUntil([&] { return fakes.log->calls.size() >= 9; }));
    EXPECT_EQ(fakes.log->calls[6], "hidePanel");
    EXPECT_EQ(fakes.log->calls[7], "cancelStartupTrace areaStartFailed");
    EXPECT_EQ(fakes.log->calls[8],
        "alert Recording Error | Failed to start recording: "
            + qv::RecordingError::insufficientDiskSpace().localizedDescription() + " | critical");
}

TEST_F(AreaSelectionTest, ResizeSheetLimitsTheSizeAndKeepsTheAreaOnTheDisplay)
{
    auto view = panel();
    ResizePanelView* sheet = view->openResizeSheet();
    auto* width = sheet->findChild<QLineEdit*>(QStringLiteral("widthField"));
    auto* height = sheet->findChild<QLineEdit*>(QStringLiteral("heightField"));
    auto type = [](QLineEdit* field, const QString& text) {
        // setText() doesn't emit editingFinished, so the signal is sent by hand to stand for the
        // end of typing.
        field->setText(text);
        emit field->editingFinished();
    };

    AreaSelectionStorage::shared().setSelectedArea(Rect(100, 200, 800, 500));
    type(width, QStringLiteral("700"));
    // The height changes too, from 500 to 450: the sheet stores both of its sides, and it was
    // opened before this area was stored.
    EXPECT_EQ(AreaSelectionStorage::shared().selectedArea(), Rect(100, 200, 700, 450));
    EXPECT_EQ(sizeLabel(*view), QStringLiteral("700 × 450"));

    struct Case {
        QString typed;
        int stored;
    };
    // The order of the cases matters: abc is no number and keeps the size before it, the 1728 to
    // which 10000 was cut.
    for (auto c : { Case { QStringLiteral("0"), 1 }, Case { QStringLiteral("-5"), 1 },
             Case { QStringLiteral("10000"), 1728 }, Case { QStringLiteral("abc"), 1728 } }) {
        type(width, c.typed);
        EXPECT_EQ(sheet->areaWidth(), c.stored) << c.typed.toStdString();
        EXPECT_EQ(width->text().toInt(), c.stored);
    }
    // A size that would reach beyond the display moves the origin in.
    AreaSelectionStorage::shared().setSelectedArea(Rect(1500, 200, 100, 450));
    type(width, QStringLiteral("600"));
    EXPECT_EQ(AreaSelectionStorage::shared().selectedArea(), Rect(1128, 200, 600, 450));
    type(height, QStringLiteral("99999"));
    EXPECT_EQ(AreaSelectionStorage::shared().selectedArea(), Rect(1128, 0, 600, 1117));

    int writes = 0;
    auto counter = QObject::connect(&AreaSelectionStorage::shared(),
        &AreaSelectionStorage::selectedAreaChanged, [&] { ++writes; });
    type(width, QStringLiteral("600"));
    // The storage outlives this test and is set again in TearDown, when writes no longer exists,
    // so the lambda must be disconnected by then.
    QObject::disconnect(counter);
    EXPECT_EQ(writes, 0);
}

// Confirming a sheet whose fields were left as they opened stores both sides shown (the area on
// screen), not the last typed size the settings still hold, by the Done button and by Return.
TEST_F(AreaSelectionTest, DoneOnAnUnchangedResizeSheetStoresBothSides)
{
    auto& settings = qv::platform::SettingsStore::shared();
    for (const bool byReturn : { false, true }) {
        SCOPED_TRACE(byReturn ? "Return" : "Done");
        // Set anew in each round: the first leaves 640 by 480 in the settings, and with those the
        // second would pass even if Return stored nothing.
        settings.setValue(QStringLiteral("areaWidth"), 800);
        settings.setValue(QStringLiteral("areaHeight"), 600);
        AreaSelectionStorage::shared().setSelectedArea(Rect(100, 200, 640, 480));
        auto view = panel();
        // Closing may delete the sheet, and a QPointer then reads null where a plain pointer would
        // dangle.
        QPointer<ResizePanelView> sheet = view->openResizeSheet();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        if (byReturn)
            QTest::keyClick(
                sheet->findChild<QLineEdit*>(QStringLiteral("widthField")), Qt::Key_Return);
        else
            QTest::mouseClick(
                sheet->findChild<QAbstractButton*>(QStringLiteral("doneButton")), Qt::LeftButton);
        ASSERT_TRUE(sheet.isNull() || !sheet->isVisible()) << "the sheet closes";
        EXPECT_EQ(settings.intValue(QStringLiteral("areaWidth")), 640);
        EXPECT_EQ(settings.intValue(QStringLiteral("areaHeight")), 480);
        EXPECT_EQ(AreaSelectionStorage::shared().selectedArea(), Rect(100, 200, 640, 480));
    }
}

// The Output line is the movie's size: the typed pixels at normal resolution, times the display's
// pixels per point at high (one on X11), half at low, evened down as the encoders take them.
TEST(ResizeOutputLine, ShowsTheSizeTheMovieGetsAtEachResolution)
{
    struct Case {
        int64_t width, height;
        int resolution;
        double pixelsPerPoint;
        const char* shown;
    };
    // Scaling comes before evening: 450 halves to 225 and shows as 224. Resolution 3 gives the
    // same half size as 0. The last case doubles 2147483647 to 4294967294, more than a signed
    // 32-bit number holds, so the sides have to be computed in a wider type.
    for (const Case& c : std::initializer_list<Case> { { 600, 450, 1, 1.0, "600 × 450" },
             { 601, 451, 1, 1.0, "600 × 450" }, { 600, 450, 2, 1.0, "600 × 450" },
             { 600, 450, 2, 2.0, "1200 × 900" }, { 600, 450, 0, 1.0, "300 × 224" },
             { 600, 450, 3, 1.0, "300 × 224" }, { 2147483647, 1, 2, 2.0, "4294967294 × 2" } })
        EXPECT_EQ(ResizePanelView::outputText(c.width, c.height, c.resolution, c.pixelsPerPoint)
                      .toStdString(),
            c.shown)
            << c.width << " × " << c.height << " at " << c.resolution;
}

} // namespace
