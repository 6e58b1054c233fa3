/*
 * Drives the screen picker and its model against an in-memory list of displays, so that no real
 * capture takes place. The fixture owns the fake server and the fake recording services, and each
 * test sets the server up first, then opens a view or a bare model on it. Pictures arrive some
 * time after that, so the tests poll with waitUntil before they look at tiles, counters or the
 * call log.
 */
#include "ui/pickers/ScreenSelectorView.h"
#include "ui/pickers/ScreenThumbnailButton.h"

#include "PickerFakes.h"
#include "TestSupport.h"
#include "platform/desktop/SettingsStore.h"

#include <QAbstractButton>
#include <QPainter>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using qv::platform::Rect;
using qv::platform::ShareableDisplay;
using qv::ui::ScreenSelectorView;
using qv::ui::ScreenSelectorViewModel;
using qv::ui::ScreenThumbnailButton;

namespace {

// The lambdas made by backend() keep a pointer to this object, so it has to outlive every view or
// model built on them. The list is locked and the counters are atomic, so the backend may be
// called from a thread other than the test's.
struct FakeDisplays {
    std::mutex mutex;
    std::vector<ShareableDisplay> displays;
    // Holds a display ID, not an index. IDs start at 9201, so -1 matches no display and turns the
    // failure off.
    std::atomic<int> failAt { -1 }; // the display whose grab fails
    std::atomic<int> failures { 0 };
    std::atomic<int> blankAt { -1 }; // the display that shows nothing yet, for ever
    std::atomic<int> blankTries { 0 };
    std::atomic<int> loads { 0 };

    ScreenSelectorViewModel::Backend backend()
    {
        ScreenSelectorViewModel::Backend b;
        // Counted before the list is read: a test that sees loads reach 2 knows that the second
        // load has begun, not that it has finished.
        b.loadDisplays = [this] {
            ++loads;
            std::lock_guard lock(mutex);
            return displays;
        };
        b.grab = [this](const ShareableDisplay& d,
                     const qv::platform::StreamConfiguration& c) -> std::optional<QImage> {
            // The counter sits behind the && so that it rises for the matching display only. Its
            // new value is at least 1, so it never turns the condition false.
            if (static_cast<int>(d.displayID) == failAt && ++failures)
                throw std::runtime_error("grab failed");
            if (static_cast<int>(d.displayID) == blankAt && ++blankTries)
                return std::nullopt;
            // A tenth of the requested size keeps the pictures cheap: a request for 1920 by 1080
            // gives 192 by 108.
            QImage image(c.width / 10, c.height / 10, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return image;
        };
        b.caption
            = [](const ShareableDisplay& d) { return "Display " + std::to_string(d.displayID); };
        return b;
    }
    // Replaces the whole list. A count of 3 gives the IDs 9201, 9202 and 9203, side by side at x =
    // 0, 1920 and 3840; a count of 0 leaves it empty.
    void set(int count)
    {
        std::lock_guard lock(mutex);
        displays.clear();
        for (int i = 0; i < count; ++i)
            displays.push_back(
                { static_cast<uint32_t>(9201 + i), "M", Rect(1920.0 * i, 0, 1920, 1080) });
    }
};

class ScreenSelectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The environment is changed before anything else is made, so paths worked out from it
        // later fall inside the temporary directory and not in the user's own home.
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        qv::platform::SettingsStore::resetShared(home / "settings");
    }
    // The displays are set before the view exists, so its first load already finds them. The
    // caller still has to wait for the tiles.
    std::unique_ptr<ScreenSelectorView> open(int displays)
    {
        server.set(displays);
        auto view = std::make_unique<ScreenSelectorView>(fakes.services(), server.backend());
        view->show();
        return view;
    }
    std::vector<ScreenThumbnailButton*> tiles(ScreenSelectorView& view)
    {
        auto found = view.findChildren<ScreenThumbnailButton*>(); // in the order they were made
        return std::vector<ScreenThumbnailButton*>(found.begin(), found.end());
    }
    // Declared first and so destroyed last, after the server and the fakes.
    qv::test::TempDir home;
    FakeDisplays server;
    qv::test::PickerFakes fakes;
};

TEST_F(ScreenSelectorTest, TileSizesFollowTheCount)
{
    struct Case {
        int displays;
        QSize picture;
    };
    // A single display gets one large picture, two or more get small ones, and each size keeps the
    // 16:9 shape of the 1920 by 1080 displays. With 0 displays the tile loop has nothing to
    // compare, and only the Start button is checked.
    for (auto c : { Case { 0, {} }, Case { 1, { 672, 378 } }, Case { 2, { 320, 180 } },
             Case { 3, { 320, 180 } } }) {
        auto view = open(c.displays);
        ASSERT_TRUE(qv::test::waitUntil(
            [&] { return static_cast<int>(tiles(*view).size()) == c.displays; }));
        for (auto* tile : tiles(*view))
            EXPECT_EQ(tile->pictureSize(), c.picture) << c.displays;
        // Tiles alone do not enable Start: no display has been clicked yet.
        EXPECT_FALSE(view->findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
    }
}

// Under each picture lies its silhouette, a hair wider: a thin dark edge on a light palette.
TEST_F(ScreenSelectorTest, PicturesHaveAnOutline)
{
    auto view = open(2);
    ASSERT_TRUE(qv::test::waitUntil([&] { return tiles(*view).size() == 2u; }));
    // The grabbed tile is painted over white, so that half-transparent pixels of the edge get a
    // definite colour to measure.
    QImage tile(tiles(*view).front()->size(), QImage::Format_RGB32);
    tile.fill(Qt::white);
    {
        QPainter painter(&tile);
        painter.drawImage(0, 0, tiles(*view).front()->grab().toImage());
    }
    // The 320 by 180 picture starts at (11, 11); its edge is the column before it.
    const QColor edge = tile.pixelColor(10, 100), beside = tile.pixelColor(5, 100);
    // Lightness runs from 0 to 255, so beside a white 255 the edge has to be below 225. Row 100 is
    // well inside the picture, which spans rows 11 to 190.
    EXPECT_LT(edge.lightness(), beside.lightness() - 30)
        << "no outline round the picture: " << edge.name().toStdString() << " beside "
        << beside.name().toStdString();
}

TEST_F(ScreenSelectorTest, AGrabFailureEndsTheRefreshAtThatDisplay)
{
    server.failAt = 9202;
    server.set(3);
    ScreenSelectorViewModel model(server.backend());
    // Until the capture is collected, the results go into variables instead of ASSERTs: a failing
    // ASSERT would leave the test with standard output still captured.
    testing::internal::CaptureStdout();
    model.refreshScreens();
    const bool failed = qv::test::waitUntil([&] { return server.failures == 1; });
    // The first display got its picture before the second was tried; the third never is.
    qv::test::waitUntil([&] { return !model.screenThumbnails().empty(); });
    // A copy, taken before the second refresh can change the model's list.
    const auto listed = model.screenThumbnails();
    model.refreshScreens(); // serial: once this one has loaded, the first has printed and ended
    const bool loaded = qv::test::waitUntil([&] { return server.loads == 2; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(failed && loaded);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().screenName, "Display 9201");
    EXPECT_NE(out.find("Error refreshing screens: grab failed"), std::string::npos);
}

// A display that gives no picture is tried again on its own: the others are listed meanwhile,
// and closing the picker ends its retries.
TEST_F(ScreenSelectorTest, ADisplayWithoutAPictureHoldsBackNoOtherAndStopsWithThePicker)
{
    server.blankAt = 9201;
    auto view = open(3);
    view->model().setRetryInterval(std::chrono::milliseconds(5));
    ASSERT_TRUE(qv::test::waitUntil([&] { return view->model().screenThumbnails().size() == 2; }))
        << "the displays after the blank one wait for it";
    // Three tries show that the retry repeats and is not a single second attempt.
    ASSERT_TRUE(qv::test::waitUntil([&] { return server.blankTries >= 3; }));
    view->hide();
    QCoreApplication::processEvents();
    // Read only after the hide has been processed, so tries made before the picker closed do not
    // count against it.
    const int tries = server.blankTries;
    // Time is the point: the check is that nothing happens, and no event marks a retry that
    // did not come. Twenty retry intervals pass; one grab already under way may still finish.
    QTest::qWait(100);
    EXPECT_LE(server.blankTries, tries + 1) << "a closed picker keeps trying";
}

TEST_F(ScreenSelectorTest, StartRecordsTheChosenDisplayWithTheFixedStartOptions)
{
    auto& settings = qv::platform::SettingsStore::shared();
    // All three stored values are the opposite of what the configuration must hold further down
    // (0, false, true), so a start that read them from the settings would be noticed.
    settings.setValue(QStringLiteral("countdown"), 5);
    settings.setValue(QStringLiteral("highlightCursor"), true);
    settings.setValue(QStringLiteral("preventSleep"), false);
    auto view = open(2);
    ASSERT_TRUE(qv::test::waitUntil([&] { return tiles(*view).size() == 2; }));
    view->startRecording(); // nothing chosen: nothing happens
    EXPECT_FALSE(fakes.log->contains("beginStartupTrace screenSelector"));

    QTest::mouseClick(tiles(*view)[1], Qt::LeftButton);
    ASSERT_EQ(view->selectedScreen()->displayID, 9202u);
    auto* start = view->findChild<QAbstractButton*>(QStringLiteral("startButton"));
    EXPECT_TRUE(start->isEnabled());

    auto* popover = view->openAutoStopPopover();
    auto* minutes = popover->findChild<QSpinBox*>(QStringLiteral("autoStopMinutes"));
    // One step down has to reach -1, so the box must not stop at 0. The same -1 is expected in the
    // prepared configuration.
    minutes->stepDown();
    EXPECT_EQ(view->autoStopMinutes(), -1);
    popover->close();

    // Emptied so that the exact comparison below, which also checks the order, sees the calls of
    // this start alone.
    fakes.log->calls.clear();
    testing::internal::CaptureStdout();
    QTest::mouseClick(start, Qt::LeftButton);
    const bool started = qv::test::waitUntil([&] { return fakes.log->contains("startRecording"); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    EXPECT_EQ(fakes.log->calls,
        (std::vector<std::string> { "beginStartupTrace screenSelector", "showStarting",
            "markStartupEvent startingPanel.show", "prepareRecording", "startRecording" }));
    const auto& configuration = *fakes.coordinator->preparedConfiguration;
    EXPECT_EQ(configuration.mode.as<qv::RecordingMode::Screen>()->display.displayID, 9202u);
    EXPECT_EQ(configuration.countdown, 0);
    EXPECT_FALSE(configuration.highlightCursor);
    EXPECT_TRUE(configuration.preventSleep);
    EXPECT_EQ(configuration.autoStopMinutes, -1);
    EXPECT_NE(
        out.find("✅ Recording started successfully\n📁 Output directory: "), std::string::npos);
    EXPECT_FALSE(view->isVisible());

    // The second start makes no new click: it relies on the choice having survived the hide and
    // show, since a start with nothing chosen does nothing.
    view->show();
    fakes.coordinator->prepareError = qv::RecordingError::captureDeviceUnavailable();
    fakes.log->calls.clear();
    view->startRecording();
    // Entries 0 to 3 are the steps up to prepareRecording, as in the successful start. From entry
    // 4 on the failure path shows: the panel goes first, then the trace is cancelled, and the
    // alert comes last.
    ASSERT_TRUE(qv::test::waitUntil([&] { return fakes.log->calls.size() >= 7; }));
    EXPECT_EQ(fakes.log->calls[4], "hidePanel");
    EXPECT_EQ(fakes.log->calls[5], "cancelStartupTrace screenSelectorStartFailed");
    EXPECT_EQ(fakes.log->calls[6],
        "alert Recording Error | Failed to start recording: The selected capture device is "
        "unavailable. Please select a "
        "different device. | critical");
}

} // namespace
