/*
 * Drives the window selector against a server held in memory, from the model's filter and scaling
 * rules through refreshes and capture retries to the view's tiles, tabs, shadow and Record button.
 * FakeServer feeds the model through its Backend functions, and a test changes what they return to
 * make a window appear late or a query fail. The view's services are fakes that log their calls,
 * so a start is checked by the order of its log. Lists and pictures arrive asynchronously, so a
 * test waits for a state before it checks or clicks.
 */
#include "ui/pickers/WindowSelectorView.h"
#include "ui/pickers/WindowSelectorViewModel.h"
#include "ui/pickers/WindowThumbnailTile.h"

#include "PickerFakes.h"
#include "TestSupport.h"
#include "WindowShadowCheck.h"
#include "platform/desktop/SettingsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

using qv::platform::Rect;
using qv::platform::ShareableApplication;
using qv::platform::ShareableContentSnapshot;
using qv::platform::ShareableDisplay;
using qv::platform::ShareableWindow;
using qv::platform::Size;
using qv::ui::WindowSelectorView;
using qv::ui::WindowSelectorViewModel;
using qv::ui::WindowThumbnailTile;

namespace {

// Display ids no X server in the tests has, so captions fall back to "Display <id>".
const ShareableDisplay kLeft { 9005, "L", Rect(0, 0, 1920, 1080) };
// It lies to the right of kLeft, starting where that ends at x 1920, but has the lower id. Sorted
// by id it therefore comes first, which the tab test relies on.
const ShareableDisplay kRight { 9003, "R", Rect(1920, 0, 1280, 1024) };

// An empty app leaves owningApplication unset, which is how the filter test makes a window without
// an owner.
ShareableWindow window(
    uint32_t id, const std::string& title, Rect frame, const std::string& app = "org.example.App")
{
    ShareableWindow w;
    w.windowID = id;
    w.title = title;
    w.frame = frame;
    w.isOnScreen = true;
    if (!app.empty())
        w.owningApplication = ShareableApplication { app, "Example", 42, {} };
    return w;
}

// A server the test controls: its windows, and which of them show a picture yet.
struct FakeServer {
    // Held by the backend functions and the helpers below while they use content, hidden and
    // grabs. failDisplays is atomic and goes without it.
    std::mutex mutex;
    ShareableContentSnapshot content;
    std::set<uint32_t> hidden; // windows that show nothing for now
    // Counts tries by window id, including those that gave no picture, so a growing count shows
    // that retries are still running.
    std::map<uint32_t, int> grabs;
    std::atomic<bool> failDisplays { false };

    // The functions capture this, so the server must outlive the models and views built on them.
    // The fixture holds it as a member and the tests hold those as locals, which are destroyed
    // earlier.
    WindowSelectorViewModel::Backend backend()
    {
        WindowSelectorViewModel::Backend b;
        b.ownBundleIdentifier = "com.quorvantelis.app";
        b.loadContent = [this] {
            // The copy is made while the lock is held, so a refresh works on one consistent
            // snapshot even if the test replaces the windows meanwhile.
            std::lock_guard lock(mutex);
            return content;
        };
        b.loadDisplays = [this] {
            if (failDisplays)
                throw std::runtime_error("display query failed");
            std::lock_guard lock(mutex);
            return content.displays;
        };
        b.grab = [this](const ShareableWindow& w,
                     const qv::platform::StreamConfiguration& c) -> std::optional<QImage> {
            std::lock_guard lock(mutex);
            // Counted before the hidden check, because the retry tests need the fruitless tries
            // too.
            ++grabs[w.windowID];
            if (hidden.count(w.windowID))
                return std::nullopt;
            // At least one pixel each way, since a QImage of zero width or height is null and
            // would not count as a picture.
            QImage image(std::max(c.width, 1), std::max(c.height, 1), QImage::Format_RGB32);
            // The red part follows the id, 40 for window 1 and 80 for window 2, so that their
            // pictures differ; the remainder keeps it within a colour's range.
            image.fill(QColor::fromRgb(w.windowID * 40 % 255, 90, 200));
            return image;
        };
        return b;
    }
    int grabCount(uint32_t id)
    {
        // For a window that was never grabbed the lookup inserts a zero, so the caller gets 0.
        std::lock_guard lock(mutex);
        return grabs[id];
    }
    void show(uint32_t id)
    {
        // From the next grab on the window gives a picture; the model is not told and finds out
        // through its own retry.
        std::lock_guard lock(mutex);
        hidden.erase(id);
    }
};

std::vector<uint32_t> idsOf(const std::vector<ShareableWindow>& windows)
{
    // The order is kept, because the selection tests compare the order of choosing and not just
    // the set.
    std::vector<uint32_t> ids;
    for (const auto& w : windows)
        ids.push_back(w.windowID);
    return ids;
}

class WindowSelectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The environment and the shared settings store point into the test's own directory before
        // a model or view exists, so neither the user's settings nor those of an earlier test leak
        // in.
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        qv::platform::SettingsStore::resetShared(home / "settings");
    }
    // Members are destroyed in reverse order: the fakes go first, then the server, and the
    // directory last, when nothing here uses it any more.
    qv::test::TempDir home;
    FakeServer server;
    qv::test::PickerFakes fakes;
};

TEST(WindowSelectorViewModelRules, WindowFilterAndThumbnailScale)
{
    const std::string own = "com.quorvantelis.app";
    // Both sides must be greater than 50: 50 by 300 and 300 by 50 are refused, while 51 by 51
    // passes even without a title.
    EXPECT_FALSE(WindowSelectorViewModel::passesFilter(window(1, "t", Rect(0, 0, 50, 300)), own));
    EXPECT_FALSE(WindowSelectorViewModel::passesFilter(window(1, "t", Rect(0, 0, 300, 50)), own));
    EXPECT_TRUE(WindowSelectorViewModel::passesFilter(window(1, "", Rect(0, 0, 51, 51)), own));
    // Size is no obstacle in the next two cases. They fail on the owner: one window has none, the
    // other belongs to the selector's own application.
    EXPECT_FALSE(
        WindowSelectorViewModel::passesFilter(window(1, "t", Rect(0, 0, 500, 500), ""), own));
    EXPECT_FALSE(
        WindowSelectorViewModel::passesFilter(window(1, "t", Rect(0, 0, 500, 500), own), own));

    struct Case {
        Size window;
        int width, height;
    };
    // Below 200 on both sides the size is kept; once either side reaches 200 both are halved. 301
    // by 121 gives 150.5 by 60.5, and the fractions are dropped.
    for (auto c : { Case { { 199, 150 }, 199, 150 }, Case { { 200, 150 }, 100, 75 },
             Case { { 150, 200 }, 75, 100 }, Case { { 301, 121 }, 150, 60 } }) {
        auto configuration = WindowSelectorViewModel::thumbnailConfiguration(c.window);
        EXPECT_EQ(configuration.width, c.width) << c.window.width << "x" << c.window.height;
        EXPECT_EQ(configuration.height, c.height) << c.window.width << "x" << c.window.height;
        EXPECT_FALSE(configuration.showsCursor);
        EXPECT_TRUE(configuration.scalesToFit);
    }
}

TEST_F(WindowSelectorTest, RefreshListsEachWindowUnderEveryDisplayItOverlaps)
{
    server.content.displays = { kLeft, kRight };
    // Window 2 spans x 1800 to 2200, so 120 px lie on the left display and 280 on the right.
    // Window 5 ends at -700 and touches neither. Windows 3 and 4 fall to the filter, which must
    // happen before the capture: their grab counts stay 0.
    server.content.windows = { window(1, "left", Rect(100, 100, 400, 300)),
        window(2, "across", Rect(1800, 100, 400, 300)),
        window(3, "mine", Rect(100, 100, 400, 300), "com.quorvantelis.app"),
        window(4, "tiny", Rect(0, 0, 40, 40)), window(5, "nowhere", Rect(-900, -900, 200, 200)) };
    WindowSelectorViewModel model(server.backend());
    model.refreshWindows(true, false);
    // Being ready is not enough, as the model can be ready while captures are still pending.
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return model.isReady() && model.pendingCaptures() == 0; }));
    ASSERT_EQ(model.windowsByDisplay().size(), 2u);
    std::map<uint32_t, std::vector<uint32_t>> listed;
    for (const auto& entry : model.windowsByDisplay())
        for (const auto& t : entry.thumbnails)
            listed[entry.display.displayID].push_back(t->window.windowID);
    // Sorted so that the check does not depend on the order in which the captures came in.
    std::sort(listed[kLeft.displayID].begin(), listed[kLeft.displayID].end());
    EXPECT_EQ(listed[kLeft.displayID], (std::vector<uint32_t> { 1, 2 }));
    EXPECT_EQ(listed[kRight.displayID], (std::vector<uint32_t> { 2 }));
    EXPECT_EQ(server.grabCount(3), 0);
    EXPECT_EQ(server.grabCount(4), 0);
    // The window over both displays is one entry under both keys.
    const auto& left = model.windowsByDisplay();
    // Returns the entry's address, so two equal copies would not pass. The lists checked above
    // already show window 2 under both displays, which rules out two null results agreeing.
    auto entryOf = [&](uint32_t display) {
        for (const auto& e : left)
            if (e.display.displayID == display)
                for (const auto& t : e.thumbnails)
                    if (t->window.windowID == 2)
                        return t.get();
        return static_cast<const qv::ui::WindowThumbnail*>(nullptr);
    };
    EXPECT_EQ(entryOf(kLeft.displayID), entryOf(kRight.displayID));
}

TEST_F(WindowSelectorTest, PlacementRetriesUntilItSucceedsThenNothingGrabsAgain)
{
    server.content.displays = { kLeft };
    server.content.windows = { window(1, "late", Rect(100, 100, 400, 300)) };
    // Two obstacles at once: the window gives no picture and the display query throws. They are
    // lifted one after the other to tell the two kinds of retry apart.
    server.hidden.insert(1);
    server.failDisplays = true;
    WindowSelectorViewModel model(server.backend());
    model.setRetryInterval(std::chrono::milliseconds(10));
    testing::internal::CaptureStdout();
    model.refreshWindows(true, false);
    // The results are kept in variables and asserted after the output has been collected; an
    // ASSERT returning early would leave stdout captured for the tests that follow.
    const bool retried = qv::test::waitUntil([&] { return server.grabCount(1) >= 3; });
    server.show(1);
    // The window shows by now, so what still fails is the placement. The count going on to 6
    // proves that a failed display query also leads to another grab.
    const bool retriedPlacement = qv::test::waitUntil([&] { return server.grabCount(1) >= 6; });
    server.failDisplays = false;
    const bool placed = qv::test::waitUntil([&] { return !model.windowsByDisplay().empty(); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(retried && retriedPlacement && placed);
    EXPECT_NE(out.find("Error getting displays: display query failed"), std::string::npos);
    EXPECT_EQ(model.pendingCaptures(), 0);
    const int grabs = server.grabCount(1);
    // The wait is expected to time out: 200 ms would hold about twenty retries at the 10 ms
    // interval.
    EXPECT_FALSE(qv::test::waitUntil(
        [&] { return server.grabCount(1) > grabs; }, std::chrono::milliseconds(200)));
}

TEST_F(WindowSelectorTest, ARefreshOrStopEndsTheWaitingCapturesOfTheOldOne)
{
    server.content.displays = { kLeft };
    server.content.windows = { window(1, "never", Rect(100, 100, 400, 300)) };
    // The window stays hidden for the whole test, so its captures go on until something ends them.
    server.hidden.insert(1);
    auto model = std::make_unique<WindowSelectorViewModel>(server.backend());
    model->setRetryInterval(std::chrono::milliseconds(10));
    model->refreshWindows(true, false);
    ASSERT_TRUE(qv::test::waitUntil([&] { return server.grabCount(1) >= 2; }));

    {
        // The lock is needed here because the first refresh is still retrying against this server.
        std::lock_guard lock(server.mutex);
        server.content.windows = { window(2, "other", Rect(100, 100, 400, 300)) };
    }
    model->refreshWindows(true, false);
    ASSERT_TRUE(qv::test::waitUntil([&] { return model->windowsByDisplay().size() == 1; }));
    int grabs = server.grabCount(1);
    // One more grab is allowed, as a try may have been under way when the count was read.
    EXPECT_FALSE(qv::test::waitUntil(
        [&] { return server.grabCount(1) > grabs + 1; }, std::chrono::milliseconds(200)));
    EXPECT_EQ(model->windowsByDisplay().front().thumbnails.front()->window.windowID, 2u);

    {
        std::lock_guard lock(server.mutex);
        server.content.windows = { window(1, "never", Rect(100, 100, 400, 300)) };
    }
    // Window 1 is listed again and still hidden. More than two further grabs exceed the single
    // late one allowed above, so these come from the new refresh.
    model->refreshWindows(true, false);
    ASSERT_TRUE(qv::test::waitUntil([&] { return server.grabCount(1) > grabs + 2; }));
    model.reset(); // the selector went away
    grabs = server.grabCount(1);
    EXPECT_FALSE(qv::test::waitUntil(
        [&] { return server.grabCount(1) > grabs + 1; }, std::chrono::milliseconds(200)));
}

TEST_F(WindowSelectorTest, AFailedRefreshLeavesTheListsAndPlaceholdersNeedNoCapture)
{
    server.content.displays = { kLeft };
    server.content.windows
        = { window(1, "a", Rect(100, 100, 400, 300)), window(2, "b", Rect(600, 100, 400, 300)) };
    WindowSelectorViewModel model(server.backend());
    // With these arguments the windows are listed at once as placeholders, so both entries exist
    // although nothing was grabbed.
    model.refreshWindows(false, true);
    ASSERT_TRUE(qv::test::waitUntil([&] { return model.isReady(); }));
    ASSERT_EQ(model.windowsByDisplay().size(), 1u);
    EXPECT_EQ(model.windowsByDisplay().front().thumbnails.size(), 2u);
    EXPECT_EQ(server.grabCount(1) + server.grabCount(2), 0);

    auto failing = server.backend();
    std::atomic<int> loads { 0 };
    // Replaces one function in a copy of the backend. The counter is declared before the model
    // that calls this, so it outlives it.
    failing.loadContent = [&loads]() -> ShareableContentSnapshot {
        ++loads;
        throw std::runtime_error("no server");
    };
    WindowSelectorViewModel broken(failing);
    testing::internal::CaptureStdout();
    broken.refreshWindows(true, false);
    const bool loaded = qv::test::waitUntil([&] { return loads == 1; });
    broken.refreshWindows(true, false);
    // The queue is serial: the second load means the first refresh has printed and ended.
    const bool loadedAgain = qv::test::waitUntil([&] { return loads == 2; });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded && loadedAgain);
    EXPECT_NE(out.find("Error refreshing windows: no server"), std::string::npos);
    // A refresh that failed to load does not make the model ready, so a caller cannot mistake the
    // failure for an empty list.
    EXPECT_FALSE(broken.isReady());
}

class WindowSelectorViewTest : public WindowSelectorTest {
protected:
    // Opening starts the first refresh without a call from the test, so the server's content, its
    // hidden windows and the settings must be in place beforehand. The short retry interval keeps
    // late thumbnails quick.
    std::unique_ptr<WindowSelectorView> open()
    {
        auto view = std::make_unique<WindowSelectorView>(fakes.services(), server.backend());
        view->model().setRetryInterval(std::chrono::milliseconds(10));
        view->show();
        return view;
    }
    // Searches the tiles of the display now shown. The result is null for a window on another
    // display or one whose thumbnail has not arrived yet.
    WindowThumbnailTile* tileOf(WindowSelectorView& view, uint32_t id)
    {
        for (auto* tile : view.tiles())
            if (tile->thumbnail()->window.windowID == id)
                return tile;
        return nullptr;
    }
};

TEST_F(WindowSelectorViewTest, TilesOfTheCurrentDisplayToggleInOrderAndRecordHandsThemOn)
{
    server.content.displays = { kLeft };
    server.content.windows = { window(1, "A", Rect(0, 0, 300, 200)),
        window(2, "B", Rect(400, 0, 300, 200)), window(3, "C", Rect(800, 0, 300, 200)) };
    auto view = open();
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return view->tiles().size() == 3 && view->selectedDisplay(); }));
    auto* record = view->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
    EXPECT_FALSE(record->isEnabled());
    EXPECT_TRUE(fakes.log->contains("prewarmShareableContent"));
    EXPECT_TRUE(fakes.log->contains("prewarmPanel"));
    // A single display leaves nothing to switch between, so the tabs stay hidden.
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("displayTabs"))->isVisible());

    // Window 2 is chosen, dropped and chosen again. Choosing appends to the end, so the selection
    // reads 3, 1, 2 and not the order of the tiles.
    for (uint32_t id : { 3u, 1u, 2u, 2u, 2u })
        QTest::mouseClick(tileOf(*view, id), Qt::LeftButton);
    EXPECT_EQ(idsOf(view->selectedWindows()), (std::vector<uint32_t> { 3, 1, 2 }));
    EXPECT_TRUE(tileOf(*view, 2)->isSelected());
    // A chosen tile has the outline in the theme's blue (the palette's highlight) around its
    // picture; an unchosen one only a faint plate.
    QTest::mouseClick(tileOf(*view, 2), Qt::LeftButton);
    const QImage unchosen = tileOf(*view, 2)->grab().toImage();
    QTest::mouseClick(tileOf(*view, 2), Qt::LeftButton);
    const QImage chosen = tileOf(*view, 2)->grab().toImage();
    const QPoint edge(9, 60); // on the outline, beside the centred picture
    EXPECT_EQ(chosen.pixelColor(edge).rgb(),
        tileOf(*view, 2)->palette().color(QPalette::Highlight).rgb());
    EXPECT_NE(unchosen.pixel(edge), chosen.pixel(edge));
    EXPECT_EQ(idsOf(view->selectedWindows()), (std::vector<uint32_t> { 3, 1, 2 }));
    EXPECT_TRUE(record->isEnabled());

    // Drops the prewarming calls made on opening, so the log below can be compared as a whole.
    fakes.log->calls.clear();
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(qv::test::waitUntil([&] { return fakes.log->contains("startRecording"); }));
    // The order is part of the check: the starting panel appears and the floating camera head goes
    // before the recording is prepared, and recording starts last.
    EXPECT_EQ(fakes.log->calls,
        (std::vector<std::string> { "beginStartupTrace window", "storePosition Window Selector",
            "showStarting", "markStartupEvent startingPanel.show", "hideFloatingCameraHead",
            "prepareRecording", "startRecording" }));
    // Several chosen windows travel as the Windows mode, still in the order of choosing; a single
    // one gives the Window mode, as the failed start below shows.
    const auto* windows = fakes.coordinator->preparedMode->as<qv::RecordingMode::Windows>();
    ASSERT_TRUE(windows);
    EXPECT_EQ(idsOf(windows->windows), (std::vector<uint32_t> { 3, 1, 2 }));
    EXPECT_EQ(fakes.coordinator->preparedConfiguration->mode, *fakes.coordinator->preparedMode);
    EXPECT_FALSE(view->isVisible());
}

// Under a compositing manager the panel casts the floating windows' shadow into margins around
// it, keeping its place and size on screen.
TEST_F(WindowSelectorViewTest, CastsTheFloatingWindowsShadowAroundTheSamePanel)
{
    server.content.displays = { kLeft };
    auto view = open();
    view->setGeometry(300, 200, 600, 450);
    EXPECT_FALSE(view->isShadowed()) << "no compositing manager offscreen";
    EXPECT_EQ(view->panelRect(), view->rect());

    // Switched on by hand, as the offscreen platform has no compositing manager to cause it.
    view->setShadowed(true);
    // Makes the layout place the controls within the new margins now, before their positions are
    // read.
    view->layout()->activate();
    EXPECT_EQ(view->shadowMargins(), QMargins(15, 10, 15, 20));
    // The window grows outwards so that the panel stays put: 300 - 15 and 200 - 10 for the corner,
    // 600 + 15 + 15 and 450 + 10 + 20 for the size.
    EXPECT_EQ(view->geometry(), QRect(285, 190, 630, 480));
    EXPECT_EQ(view->panelRect().translated(view->pos()), QRect(300, 200, 600, 450));
    auto* record = view->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
    EXPECT_TRUE(
        view->panelRect().contains(QRect(record->mapTo(view.get(), QPoint()), record->size())))
        << "the controls lie on the panel";
    const QImage picture
        = qv::test::expectShadowAround(*view, view->panelRect(), "window-selector-shadow");
    EXPECT_GE(
        picture.pixelColor(view->panelRect().left() + 30, view->panelRect().center().y()).alpha(),
        234)
        << "the panel itself";
}

// The grid has as many columns as its width holds, however few tiles: a lone tile stands in
// the first column, and the next ones follow it one column width apart.
TEST_F(WindowSelectorViewTest, TilesFillTheGridFromItsFirstColumn)
{
    server.content.displays = { kLeft };
    server.content.windows = { window(1, "A", Rect(0, 0, 300, 200)) };
    auto view = open();
    view->resize(600, 450);
    ASSERT_TRUE(qv::test::waitUntil([&] { return view->tiles().size() == 1; }));
    // The tile exists at this point, but its place comes with the pending layout events.
    QCoreApplication::processEvents();
    const QRect lone = tileOf(*view, 1)->geometry();
    EXPECT_LT(lone.left(), view->width() / 3) << "a lone tile sits in the first column";

    server.content.windows.push_back(window(2, "B", Rect(400, 0, 300, 200)));
    view->model().refreshWindows(true, false);
    ASSERT_TRUE(qv::test::waitUntil([&] { return view->tiles().size() == 2; }));
    QCoreApplication::processEvents();
    const QRect first = tileOf(*view, 1)->geometry();
    const QRect second = tileOf(*view, 2)->geometry();
    EXPECT_EQ(first.left(), lone.left()) << "the first column does not move with the count";
    // QRect::right() is the last pixel inside, so 1 leads to the first one past the tile and 12 is
    // the gap. A tile at 20 with width 180 has right() 199, and the next begins at 212.
    EXPECT_EQ(second.left(), first.right() + 1 + 12);
    EXPECT_EQ(second.top(), first.top());
    EXPECT_GE(first.width(), 170);
    EXPECT_LE(first.width(), 200);
}

TEST_F(WindowSelectorViewTest, AFailedStartHidesThePanelCancelsTheTraceAndAlerts)
{
    server.content.displays = { kLeft };
    server.content.windows = { window(1, "A", Rect(0, 0, 300, 200)) };
    // The fake coordinator fails in prepareRecording with this error, after the starting panel has
    // been shown.
    fakes.coordinator->prepareError
        = qv::RecordingError::invalidConfiguration("Cannot prepare while recording is active");
    auto view = open();
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return view->tiles().size() == 1 && view->selectedDisplay(); }));
    QTest::mouseClick(view->tiles().front(), Qt::LeftButton);
    fakes.log->calls.clear();
    view->startRecording();
    // Nine calls are the six of a normal start up to prepareRecording and the three that undo it.
    // Waiting for them also ensures that the last three can be taken below.
    ASSERT_TRUE(qv::test::waitUntil([&] { return fakes.log->calls.size() >= 9; }));
    const std::vector<std::string> tail(fakes.log->calls.end() - 3, fakes.log->calls.end());
    EXPECT_EQ(tail[0], "hidePanel");
    EXPECT_EQ(tail[1], "cancelStartupTrace windowStartFailed");
    EXPECT_EQ(tail[2],
        "alert Recording Error | Failed to start recording: "
            + qv::RecordingError::invalidConfiguration("Cannot prepare while recording is active")
                  .localizedDescription()
            + " | critical");
    EXPECT_TRUE(fakes.coordinator->preparedMode->as<qv::RecordingMode::Window>());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(WindowSelectorViewTest, RecordWhileARecordingRunsLeavesItsPanelAloneAndShowsTheRefusal)
{
    server.content.displays = { kLeft };
    server.content.windows = { window(1, "A", Rect(0, 0, 300, 200)) };
    // The coordinator now reports a recording in progress, so the start has to be refused before
    // it touches anything.
    fakes.coordinator->idle = false;
    auto view = open();
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return view->tiles().size() == 1 && view->selectedDisplay(); }));
    QTest::mouseClick(view->tiles().front(), Qt::LeftButton);
    fakes.log->calls.clear();
    view->startRecording();
    ASSERT_TRUE(qv::test::waitUntil([&] { return !fakes.log->calls.empty(); }));
    // The alert is the whole log. A trace or a hidePanel here would mean that the refused start
    // had interfered with the running recording's panel.
    EXPECT_EQ(fakes.log->calls,
        std::vector<std::string> { "alert Recording Error | Failed to start recording: "
            + qv::RecordingError::invalidConfiguration("Cannot prepare while recording is active")
                  .localizedDescription()
            + " | critical" });
    EXPECT_TRUE(view->isVisible()) << "the selector stays for a later try";
}

TEST_F(WindowSelectorViewTest, RecordWorksWhenThumbnailsArriveAfterTheModelIsReady)
{
    server.content.displays = { kLeft };
    server.content.windows = { window(1, "late", Rect(0, 0, 300, 200)) };
    server.hidden.insert(1);
    auto view = open();
    // Twenty tries 10 ms apart: well past the re-evaluation 0.1 s after the model is ready.
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return view->model().isReady() && server.grabCount(1) >= 20; }));
    EXPECT_TRUE(view->tiles().empty());
    server.show(1);
    ASSERT_TRUE(qv::test::waitUntil([&] { return view->tiles().size() == 1; }));
    // The display must be chosen when the late thumbnail arrives; without it Record would have
    // nothing to work on although a tile can be clicked.
    EXPECT_TRUE(view->selectedDisplay());
    QTest::mouseClick(view->tiles().front(), Qt::LeftButton);
    view->startRecording();
    ASSERT_TRUE(qv::test::waitUntil([&] { return fakes.log->contains("startRecording"); }));
}

TEST_F(WindowSelectorViewTest, TabsSortByDisplayAndFollowTheShownDisplayWhenALowerOneAppears)
{
    server.content.displays = { kLeft, kRight }; // ids 9005 and 9003
    server.content.windows
        = { window(1, "left", Rect(0, 0, 300, 200)), window(2, "right", Rect(2000, 0, 300, 200)) };
    // Holds back the right display's window, so the left display is at first the sole entry, at
    // index 0. When 9003 arrives it sorts before 9005 and the left one moves to index 1.
    server.hidden.insert(2);
    auto view = open();
    ASSERT_TRUE(
        qv::test::waitUntil([&] { return view->tiles().size() == 1 && view->selectedDisplay(); }));
    QTest::mouseClick(tileOf(*view, 1), Qt::LeftButton);
    server.show(2);
    ASSERT_TRUE(qv::test::waitUntil([&] { return view->sortedDisplays().size() == 2; }));
    // The grid, the tab and the display Record takes still agree on the left display.
    EXPECT_EQ(view->selectedTab(), 1);
    EXPECT_EQ(view->currentDisplay()->displayID, kLeft.displayID);
    EXPECT_EQ(view->selectedDisplay()->displayID, kLeft.displayID);
    EXPECT_EQ(idsOf(view->selectedWindows()), (std::vector<uint32_t> { 1 }));
    ASSERT_NE(tileOf(*view, 1), nullptr);

    auto* tabs = view->findChild<QWidget*>(QStringLiteral("displayTabs"));
    EXPECT_TRUE(tabs->isVisible());
    auto* first = view->findChild<QAbstractButton*>(QStringLiteral("displayTab0"));
    EXPECT_EQ(first->text(), QStringLiteral("Display 9003"));
    // Switching to another display drops the selection, so windows no longer in view cannot be
    // recorded by mistake.
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(view->selectedWindows().empty());
    EXPECT_EQ(view->selectedDisplay()->displayID, kRight.displayID);
    EXPECT_NE(tileOf(*view, 2), nullptr);
}

TEST_F(WindowSelectorViewTest, CameraSettingsKeepThePrewarmedCameraInStep)
{
    auto& settings = qv::platform::SettingsStore::shared();
    settings.setValue(QStringLiteral("recordCamera"), true);
    settings.setValue(QStringLiteral("cameraDevice"), QStringLiteral("Cam A"));
    auto view = open();
    EXPECT_TRUE(fakes.log->contains("prewarmCamera Cam A"));
    // The camera follows its settings while recordCamera is on, so Cam B is warmed. Turning it off
    // stops the camera, and the change to Cam C after that must not start it again.
    settings.setValue(QStringLiteral("cameraDevice"), QStringLiteral("Cam B"));
    settings.setValue(QStringLiteral("recordCamera"), false);
    settings.setValue(QStringLiteral("cameraDevice"), QStringLiteral("Cam C"));
    ASSERT_TRUE(qv::test::waitUntil([&] { return fakes.log->contains("stopPrewarmedCamera"); }));
    EXPECT_TRUE(fakes.log->contains("prewarmCamera Cam B"));
    EXPECT_FALSE(fakes.log->contains("prewarmCamera Cam C"));
}

} // namespace
