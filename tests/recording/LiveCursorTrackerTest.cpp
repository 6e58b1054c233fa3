/*
 * Drives a LiveCursorTracker by hand and checks what reaches the real MetadataRecorder and
 * ZoomRenderer behind it. The tracker sees the recording only through hooks that read plain
 * fields, so a test changes a field between two calls to change the state. Work the tracker delays
 * is queued and runs when a test asks for it, so no test waits for real time. Input points have y
 * pointing up, while normalised points count y from the top.
 */
#include "recording/LiveCursorTracker.h"

#include "TestSupport.h"
#include "metadata/MetadataRecorder.h"
#include "recording/ZoomRenderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <vector>

using namespace qv;
using platform::Point;

namespace {

// The recording's state, its timeline and its delayed calls, driven by the test.
struct Recording {
    bool recording = true;
    bool paused = false;
    bool recovering = false;
    // Covers x 100 to 1100 and y 200 to 700, so (600, 450) is its centre.
    std::optional<platform::Rect> rect = platform::Rect(100, 200, 1000, 500);
    double time = 10;
    struct Scheduled {
        double delay;
        std::function<void()> work;
        bool cancelled = false;
    };
    // Shared with the cancel functions, which keep an entry valid when the list grows and moves.
    std::vector<std::shared_ptr<Scheduled>> scheduled;

    LiveCursorTracker::Hooks hooks()
    {
        LiveCursorTracker::Hooks h;
        h.captureRect = [this] { return rect; };
        h.timestamp = [this] { return std::optional<double>(time); };
        // A pause counts as not recording, so this hook and isPaused never both return true.
        h.isRecording = [this] { return recording && !paused; };
        h.isPaused = [this] { return paused; };
        h.isRecovering = [this] { return recovering; };
        h.stateName = [this] { return std::string(paused ? "Paused" : "Recording"); };
        h.schedule = [this](double delay, std::function<void()> work) {
            auto s = std::make_shared<Scheduled>(Scheduled { delay, std::move(work) });
            scheduled.push_back(s);
            // Cancelling only marks the entry; it stays in the list, so the indices the tests use
            // don't shift.
            return std::function<void()>([s] { s->cancelled = true; });
        };
        return h;
    }
    // Runs the work scheduled so far, in order of scheduling, as the main loop would.
    void runScheduled()
    {
        // The count is taken first because work may schedule more, which is then left for the test
        // to inspect. Entries that have run stay listed, so a second call would run them again.
        const size_t due = scheduled.size();
        for (size_t i = 0; i < due; ++i)
            if (!scheduled[i]->cancelled)
                scheduled[i]->work();
    }
};

// Hooks and providers point into this fixture, so a tracker must not outlive it. The constructor
// uses dir for the recorder, so dir has to be declared before metadata.
class LiveCursorTrackerTest : public ::testing::Test {
protected:
    LiveCursorTrackerTest()
        : metadata(std::make_shared<MetadataRecorder>(platform::Size { 1000, 500 }, 30, dir.path()))
        , renderer(std::make_shared<ZoomRenderer>([this] { return clock; }))
    {
        metadata->startRecording(std::chrono::system_clock::now());
        // The recorder and the tracker's timestamp hook read the same rec.time, so both share one
        // timeline.
        metadata->setTimeProvider([this] { return std::optional<double>(rec.time); });
        // Must match the size and origin of rec.rect, or the renderer and the tracker would place
        // a point differently.
        renderer->setCaptureFrame({ 1000, 500 }, { 100, 200 });
    }
    LiveCursorTracker make(LiveCursorTracker::Settings settings = {})
    {
        return LiveCursorTracker(rec.hooks(), settings, metadata, renderer);
    }

    test::TempDir dir;
    Recording rec;
    double clock = 5;
    std::shared_ptr<MetadataRecorder> metadata;
    std::shared_ptr<ZoomRenderer> renderer;
};

} // namespace

TEST_F(LiveCursorTrackerTest, NormalisesToTheCapturedAreaClampingToItsEdges)
{
    const platform::Rect r(100, 200, 1000, 500);
    EXPECT_EQ(LiveCursorTracker::normalizedTopLeft({ 600, 450 }, r), (Point { 0.5, 0.5 }));
    // 100 lies below the bottom edge at 200, so the height clamps to 0 and, counted from the top,
    // becomes 1.
    EXPECT_EQ(
        LiveCursorTracker::normalizedTopLeft({ 50, 100 }, r), (Point { 0, 1 })); // left, below
    EXPECT_EQ(
        LiveCursorTracker::normalizedTopLeft({ 1300, 900 }, r), (Point { 1, 0 })); // right, above
}

TEST_F(LiveCursorTrackerTest, FeedsSamplesByStateAndArea)
{
    auto tracker = make();
    tracker.sample({ 600, 450 });
    // The top right corner itself is accepted as a sample, unlike a click on those edges.
    tracker.cursorMoved({ 1100, 700 });
    ASSERT_EQ(tracker.smartZoom().samples().size(), 2u);
    EXPECT_EQ(tracker.smartZoom().samples().back().positionTL, (Point { 1, 0 }));

    rec.paused = true; // the timer stops, moves go on
    tracker.sample({ 600, 450 });
    tracker.cursorMoved({ 600, 450 });
    EXPECT_EQ(tracker.smartZoom().samples().size(), 3u);

    rec.paused = false;
    rec.recovering = true; // neither feed while a stream recovers
    tracker.sample({ 600, 450 });
    tracker.cursorMoved({ 100, 200 });
    EXPECT_EQ(tracker.smartZoom().samples().size(), 3u);
    // Still the centre from the move made during the pause; had the last move got through, this
    // would be (0, 1).
    EXPECT_EQ(renderer->state().cursor, (Point { 0.5, 0.5 }));

    rec.recovering = false;
    rec.rect = platform::Rect(); // no usable area: nothing recorded, the renderer still follows
    tracker.cursorMoved({ 100, 200 });
    EXPECT_EQ(tracker.smartZoom().samples().size(), 3u);
    EXPECT_EQ(renderer->state().cursor, (Point { 0, 1 }));
}

// Each feed tells its first three calls on the console (it fires 30 times a second), with the
// reason when it records nothing; the start's own sample says where the pointer was.
TEST_F(LiveCursorTrackerTest, TellsTheFirstThreeCallsOfEachFeed)
{
    auto tracker = make();
    rec.paused = true;
    testing::internal::CaptureStdout();
    // Recorded although paused is set: (350 - 100) / 1000 = 0.25 and 1 - (575 - 200) / 500 = 0.25.
    tracker.initialSample({ 350, 575 });
    tracker.sample({ 600, 450 }); // #1: paused
    rec.paused = false;
    rec.rect = std::nullopt;
    tracker.sample({ 600, 450 }); // #2: no area
    rec.rect = platform::Rect(100, 200, 1000, 500);
    // Numbered 3 although it is the first one recorded: the counter counts calls, and the initial
    // sample is not among them.
    tracker.sample({ 600, 450 }); // #3: recorded
    tracker.sample({ 600, 450 }); // #4: silent
    // The printed point drops its fractions, while the normalised one is clamped to the corner.
    tracker.cursorMoved({ 1100.9, 700.2 });
    rec.rect = platform::Rect();
    tracker.cursorMoved({ 600, 450 });
    tracker.cursorMoved({ 600, 450 });
    tracker.cursorMoved({ 600, 450 }); // #4: silent
    // The metadata recorder tells its own first samples ("📍 Cursor sample #"): not ours.
    std::string out;
    std::istringstream printed(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(printed, line);)
        if (line.rfind("📍 Cursor sample #", 0) != 0)
            out += line + "\n";
    const std::vector<std::string> expected {
        "📍 Initial cursor position recorded: (0.250, 0.250)\n",
        "⚠️ Cursor timer: not recording (state: Paused)\n",
        "⚠️ Cursor timer: captureRect invalid - nil\n",
        "✅ Cursor timer sample #3: pos=(0.500, 0.500)\n",
        "🖱️ cursorMoveHandler called #1 at (1100, 700)\n",
        "   ✅ Recorded cursor position: (1.000, 0.000)\n",
        "🖱️ cursorMoveHandler called #2 at (600, 450)\n",
        "   ⚠️ captureRect unavailable or zero\n",
        "🖱️ cursorMoveHandler called #3 at (600, 450)\n",
        "   ⚠️ captureRect unavailable or zero\n",
    };
    std::string joined;
    for (const auto& line : expected)
        joined += line;
    // Comparing the whole text also catches extra lines and a wrong order.
    EXPECT_EQ(out, joined);
}

TEST_F(LiveCursorTrackerTest, RecordsClicksInsideTheAreaAndZoomsOnAcceptedLeftClicks)
{
    auto tracker = make();
    // The area excludes its right and top edges for clicks: 100 + 1000 = 1100 and 200 + 500 = 700
    // are already outside.
    tracker.clicked({ 1100, 450 }, ClickType::leftClick); // right edge: outside
    tracker.clicked({ 600, 700 }, ClickType::leftClick); // top edge: outside
    rec.paused = true;
    tracker.clicked({ 600, 450 }, ClickType::leftClick);
    rec.paused = false;
    EXPECT_TRUE(metadata->getCurrentMetadata().cursorClicks.empty());
    EXPECT_TRUE(rec.scheduled.empty());

    tracker.clicked({ 600, 450 }, ClickType::rightClick);
    tracker.clicked({ 350, 325 }, ClickType::leftClick);
    ASSERT_EQ(metadata->getCurrentMetadata().cursorClicks.size(), 2u);
    ASSERT_EQ(rec.scheduled.size(), 1u); // only the left click is considered
    EXPECT_DOUBLE_EQ(rec.scheduled[0]->delay, 0.24);

    // Time moves only by hand, so it is set past the 0.24 s delay before the decision runs.
    rec.time = 10.3;
    rec.runScheduled();
    const auto zooms = metadata->getCurrentMetadata().zoomEvents;
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_NEAR(zooms[0].position.x, 0.25, 1e-9);
    EXPECT_NEAR(zooms[0].position.y, 0.25, 1e-9); // bottom-left origin
    EXPECT_TRUE(renderer->state().clickZoomEnabled);
    // The same point as in the metadata, counted from the top: 1 - 0.25 = 0.75.
    EXPECT_EQ(renderer->state().anchorCurrent, (Point { 0.25, 0.75 }));
    // Queued by the decision itself, so runScheduled has left it waiting.
    ASSERT_EQ(rec.scheduled.size(), 2u); // the zoom-out, duration + 0.55 later
    EXPECT_NEAR(rec.scheduled[1]->delay, zooms[0].duration + 0.55, 1e-9);

    // A reset cancels the pending zoom-out.
    tracker.reset();
    EXPECT_TRUE(rec.scheduled[1]->cancelled);
}

TEST_F(LiveCursorTrackerTest, LetsADecisionAfterAStopOrPauseDoNothing)
{
    auto tracker = make();
    tracker.clicked({ 600, 450 }, ClickType::leftClick);
    // The click was accepted while recording; the state is checked again when the delayed work
    // runs.
    rec.recording = false;
    rec.runScheduled();
    EXPECT_TRUE(metadata->getCurrentMetadata().zoomEvents.empty());
    EXPECT_FALSE(renderer->state().clickZoomEnabled);

    auto off = make({ .smartZoom = false });
    rec.recording = true;
    off.clicked({ 600, 450 }, ClickType::leftClick);
    // Both trackers share rec and the metadata: the one entry is the first tracker's, while the
    // click count rises to 2 because clicks are recorded even with smart zoom off.
    EXPECT_EQ(rec.scheduled.size(), 1u);
    EXPECT_EQ(metadata->getCurrentMetadata().cursorClicks.size(), 2u);
}
