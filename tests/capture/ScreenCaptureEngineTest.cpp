// Filters, stream settings and capture rectangles of the screen engine over a made-up snapshot:
// two displays side by side, the recorder's own windows, a panel, a desktop window and two
// applications. No X server needed.

#include "capture/ScreenCaptureEngine.h"
#include "TestSupport.h"
#include "capture/HiddenApplicationsList.h"
#include "model/Constants.h"
#include "model/RecordingError.h"
#include "platform/desktop/SettingsStore.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;
using namespace qv::platform;

namespace {

// The identifier doubles as the name, and all applications share process number 100, so these
// tests can tell two applications apart only by their identifier.
ShareableApplication app(const std::string& id)
{
    return { id, id, 100, {} };
}

// Builds a window that is on screen, with its frame in the snapshot's coordinates: global to all
// displays, y growing downwards. The owner is copied in, so later changes to the fixture's
// application do not reach the window.
ShareableWindow window(uint32_t id, const std::string& title, const ShareableApplication& owner,
    Rect frame, WindowKind kind = WindowKind::normal)
{
    ShareableWindow w;
    w.windowID = id;
    w.title = title;
    w.owningApplication = owner;
    w.frame = frame;
    w.isOnScreen = true;
    w.kind = kind;
    return w;
}

// Reduces windows to their numbers, keeping the order, so one comparison checks both which windows
// a filter holds and how it lists them.
std::vector<uint32_t> ids(const std::vector<ShareableWindow>& windows)
{
    std::vector<uint32_t> result;
    for (const auto& w : windows)
        result.push_back(w.windowID);
    return result;
}

// The same for applications. An application without an identifier shows up as an empty string and
// is not dropped, which the display filter test relies on.
std::vector<std::string> ids(const std::vector<ShareableApplication>& apps)
{
    std::vector<std::string> result;
    for (const auto& a : apps)
        result.push_back(a.bundleIdentifier);
    return result;
}

// Runs the callable and hands back a copy of the RecordingError it throws, so that code and reason
// can be checked after the call. If nothing is thrown, the test is marked as failed but goes on
// with a placeholder error. An exception of another type passes through and ends the test.
template <typename F> RecordingError recordingErrorOf(F&& f)
{
    try {
        f();
    } catch (const RecordingError& e) {
        return e;
    }
    ADD_FAILURE() << "no RecordingError thrown";
    return RecordingError::unknown("none");
}

// Each test gets a fresh engine and a snapshot it may change. The path is the same throughout:
// filterFor() hands the current snapshot to the engine and builds a filter, configureStream()
// turns filter and mode into stream settings, and the capture rectangle is read afterwards. A test
// that edits content must therefore call filterFor() again before the engine sees the change.
class ScreenCaptureEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared settings are pointed at the temporary directory first, so hidden applications
        // stored by one test stay out of the others and out of the user's own settings. TearDown()
        // lets go of that directory before the fixture's members are destroyed.
        SettingsStore::resetShared(dir.path());
        // The displays differ in height, 1080 against 1024, with their top edges level. A mix-up
        // of the two when y is flipped thus shows as an offset of 56.
        primary = { 1, "DP-1", Rect(0, 0, 1920, 1080), 1.0, true };
        second = { 2, "DP-2", Rect(1920, 0, 1280, 1024), 1.0, false };
        self = app(Constants::bundleIdentifier());
        editor = app("org.example.Editor");
        secret = app("org.example.Secret");
        panel = app("xfce4-panel");
        desktop = app("xfdesktop");
        nameless = app("");
        // The order of these lists matters: the tests compare filters element by element, and the
        // filters keep the snapshot's order for what they pick from it.
        content.displays = { primary, second };
        content.applications = { self, editor, secret, panel, desktop, nameless };
        content.windows = {
            window(10, "Mouse Pointer", self, Rect(0, 0, 64, 64)),
            window(11, "Recording Controls", self, Rect(800, 20, 300, 60)),
            window(12, "", self, Rect(0, 0, 10, 10)),
            window(13, "Camera Overlayer", self, Rect(1500, 800, 200, 200)),
            window(20, "Document", editor, Rect(2000, 100, 800, 600)), // on the second display
            window(21, "Notes", editor, Rect(1880, 100, 200, 100)), // mostly on the second
            window(30, "Secret", secret, Rect(100, 100, 400, 300)),
            window(40, "panel", panel, Rect(0, 1040, 1920, 40), WindowKind::dock),
            window(50, "Desktop", desktop, Rect(0, 0, 1920, 1080), WindowKind::desktop),
        };
    }
    void TearDown() override { SettingsStore::resetShared(); }

    RecordingConfiguration config(
        RecordingMode mode, BackgroundType background = BackgroundType::wallpaper)
    {
        RecordingConfiguration c(std::move(mode), dir.path());
        c.backgroundColor = background;
        return c;
    }
    // Loads the snapshot before each filter, because createFilter() refuses to work without one.
    // The same background goes into the configuration, as it decides whether the desktop belongs
    // in the picture.
    ContentFilter filterFor(
        const RecordingMode& mode, BackgroundType background = BackgroundType::wallpaper)
    {
        engine.setAvailableContent(content);
        return engine.createFilter(mode, config(mode, background));
    }
    // Looks a window up by number and throws for an unknown one, so a typing error in a test ends
    // it at once. The reference points into content.windows and holds only while that list is left
    // alone.
    const ShareableWindow& w(uint32_t id)
    {
        for (const auto& x : content.windows)
            if (x.windowID == id)
                return x;
        throw std::logic_error("no window");
    }

    qv::test::TempDir dir;
    ScreenCaptureEngine engine;
    ShareableContentSnapshot content;
    ShareableDisplay primary, second;
    ShareableApplication self, editor, secret, panel, desktop, nameless;
};

TEST_F(ScreenCaptureEngineTest, FilterRequestsFailWithoutContentOrForDevices)
{
    // This has to come before the first filterFor(), which would load the snapshot. The engine is
    // called directly here, while it still has no content and so no capture rectangle either.
    auto mode = RecordingMode::screen(primary);
    auto e = recordingErrorOf([&] { engine.createFilter(mode, config(mode)); });
    EXPECT_EQ(e.reason(), "Available content not loaded");
    EXPECT_FALSE(engine.captureRectInScreenSpace());

    auto device = RecordingMode::iOSDevice({});
    e = recordingErrorOf([&] { filterFor(device); });
    EXPECT_EQ(e.reason(), "iOS device recording uses the device capture, not the screen capture");

    // Without displays these three modes have nothing to anchor their filter to: system audio
    // takes a display too, and windows or applications are captured through the one they are on.
    // The windows stay in the snapshot, so the missing display is the only cause of the error.
    content.displays.clear();
    for (auto mode : { RecordingMode::systemAudio(), RecordingMode::windows({ w(20) }),
             RecordingMode::application({ editor }) })
        EXPECT_EQ(recordingErrorOf([&] { filterFor(mode); }).code(),
            RecordingError::Code::captureDeviceUnavailable);
}

TEST_F(ScreenCaptureEngineTest, DisplayFilterLeavesOutSystemAndHiddenApplicationsAndOwnWindows)
{
    auto filter = filterFor(RecordingMode::screen(primary));
    EXPECT_EQ(filter.kind(), ContentFilter::Kind::displayExcluding);
    EXPECT_EQ(filter.display().displayID, 1u);
    // The panel's application and the one without identifier are system applications.
    EXPECT_EQ(ids(filter.applications()), (std::vector<std::string> { "xfce4-panel", "" }));
    // Own windows other than the overlays: the overlays stay in the recording.
    EXPECT_EQ(ids(filter.windows()), (std::vector<uint32_t> { 11, 12 }));

    // Another background leaves the desktop out as well.
    filter = filterFor(RecordingMode::screen(primary), BackgroundType::blue);
    // Window 50 is the desktop window that draws the wallpaper. It is listed now because the
    // chosen blue is to show in its place; with the wallpaper background above it had to stay.
    EXPECT_EQ(ids(filter.windows()), (std::vector<uint32_t> { 11, 12, 50 }));

    // A hidden application is excluded after the system ones, even beside a broken entry.
    SettingsStore::shared().setValue("hiddenApps",
        QByteArray(R"([{"bundleID":"org.example.Secret"},{"bundleID":"gone","name":"g"}])"));
    // The settings are read when the filter is built, so the engine needs no restart. The
    // identifier "gone" belongs to no application of the snapshot and adds nothing. The display is
    // now the area's own, number 2.
    filter = filterFor(RecordingMode::screenArea(second, Rect(0, 0, 100, 100)));
    EXPECT_EQ(ids(filter.applications()),
        (std::vector<std::string> { "xfce4-panel", "", "org.example.Secret" }));
    EXPECT_EQ(filter.display().displayID, 2u);

    // System audio still needs a display to attach to and gets the primary one. Its exclusion
    // lists stay empty even though a hidden application is stored by now, so neither that setting
    // nor the system applications affect this filter.
    filter = filterFor(RecordingMode::systemAudio());
    EXPECT_EQ(filter.display().displayID, 1u);
    EXPECT_TRUE(filter.applications().empty());
    EXPECT_TRUE(filter.windows().empty());
}

TEST_F(ScreenCaptureEngineTest, WindowAndApplicationFiltersUseTheDisplayOfTheirFirstWindow)
{
    // With a clear background a single window is captured on its own. With the wallpaper, below,
    // the same window needs its display and the desktop window 50 beside it, so the filter changes
    // its kind.
    auto filter = filterFor(RecordingMode::window(w(20)), BackgroundType::clear);
    EXPECT_EQ(filter.kind(), ContentFilter::Kind::window);
    EXPECT_EQ(filter.window().windowID, 20u);

    filter = filterFor(RecordingMode::window(w(20)));
    EXPECT_EQ(filter.kind(), ContentFilter::Kind::displayIncludingWindows);
    EXPECT_EQ(filter.display().displayID, 2u);
    EXPECT_EQ(ids(filter.windows()), (std::vector<uint32_t> { 20, 50 }));

    // Several windows: the display holding most of the first one, not the first display.
    filter = filterFor(RecordingMode::windows({ w(21), w(30) }), BackgroundType::red);
    EXPECT_EQ(filter.display().displayID, 2u);
    EXPECT_EQ(ids(filter.windows()), (std::vector<uint32_t> { 21, 30 }));
    filter = filterFor(RecordingMode::windows({ w(30), w(21) }));
    EXPECT_EQ(filter.display().displayID, 1u);
    EXPECT_EQ(ids(filter.windows()), (std::vector<uint32_t> { 30, 21, 50 }));

    // Applications: the recorder itself comes along with its overlays and own windows excepted;
    // with the wallpaper, the desktop's application too, less its docks.
    filter = filterFor(RecordingMode::application({ editor }));
    // The editor's first window, number 20, lies on the second display, which decides the choice.
    // In this kind of filter windows() holds the exceptions, unlike the window filters above,
    // where it lists what is captured.
    EXPECT_EQ(filter.kind(), ContentFilter::Kind::displayIncludingApplications);
    EXPECT_EQ(filter.display().displayID, 2u);
    EXPECT_EQ(ids(filter.applications()),
        (std::vector<std::string> { "org.example.Editor", self.bundleIdentifier, "xfdesktop" }));
    EXPECT_EQ(ids(filter.windows()), (std::vector<uint32_t> { 11, 12, 10, 13, 40 }));
    // Without the wallpaper the desktop's application is not added. The recorder still is,
    // whatever the background.
    filter = filterFor(RecordingMode::application({ secret }), BackgroundType::white);
    EXPECT_EQ(filter.display().displayID, 1u);
    EXPECT_EQ(ids(filter.applications()),
        (std::vector<std::string> { "org.example.Secret", self.bundleIdentifier }));
}

TEST_F(ScreenCaptureEngineTest, StreamSettingsFollowTheModeAndOptions)
{
    // One row per combination: the inputs first, then the expected settings. An empty sourceRect
    // means the stream is not cropped to a part of the display.
    struct Case {
        const char* name;
        RecordingMode mode;
        ResolutionMode resolution;
        int frameRate;
        BackgroundType background;
        int width, height;
        MediaTime interval;
        Rect sourceRect;
        bool scalesToFit;
    };
    // The rate is held between 15 and 60 frames: 120 gives an interval of 1/60 and 5 gives 1/15.
    // Low resolution halves 1920x1080 to 960x540. An area counts y from the display's bottom but
    // sourceRect from its top, so 100 becomes 1080 - 100 - 600 = 380. Output sizes are rounded
    // down to even numbers, 801x601 to 800x600, while sourceRect keeps the odd size. Several
    // windows get the size of their display, a single window its own.
    const Case cases[] = {
        { "display", RecordingMode::screen(primary), ResolutionMode::normal, 120,
            BackgroundType::wallpaper, 1920, 1080, { 1, 60 }, {}, false },
        { "low", RecordingMode::screen(primary), ResolutionMode::low, 5, BackgroundType::wallpaper,
            960, 540, { 1, 15 }, {}, false },
        { "high", RecordingMode::screen(second), ResolutionMode::high, 30, BackgroundType::custom,
            1280, 1024, { 1, 30 }, {}, false },
        { "area", RecordingMode::screenArea(primary, Rect(100, 100, 800, 600)),
            ResolutionMode::normal, 60, BackgroundType::wallpaper, 800, 600, { 1, 60 },
            Rect(100, 380, 800, 600), false },
        { "odd area", RecordingMode::screenArea(primary, Rect(10, 20, 801, 601)),
            ResolutionMode::normal, 60, BackgroundType::wallpaper, 800, 600, { 1, 60 },
            Rect(10, 459, 801, 601), false },
        { "odd window", RecordingMode::window(w(21)), ResolutionMode::normal, 60,
            BackgroundType::black, 200, 100, { 1, 60 }, {}, true },
        { "windows", RecordingMode::windows({ w(20) }), ResolutionMode::normal, 60,
            BackgroundType::black, 1280, 1024, { 1, 60 }, {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = filterFor(c.mode, c.background);
        // Audio is switched on only in the row with 30 frames, so both values are covered without
        // another column. The cursor is on in every row.
        engine.configureStream(
            filter, c.mode, c.resolution, c.frameRate, true, c.background, c.frameRate == 30);
        auto s = engine.configuration();
        // Stops the test if there are no settings, since the lines below read through s.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width, c.width);
        EXPECT_EQ(s->height, c.height);
        EXPECT_EQ(s->minimumFrameInterval, c.interval);
        EXPECT_EQ(s->sourceRect, c.sourceRect);
        EXPECT_EQ(s->scalesToFit, c.scalesToFit);
        EXPECT_TRUE(s->showsCursor);
        EXPECT_EQ(s->capturesAudio, c.frameRate == 30);
        EXPECT_EQ(s->sampleRate, 48000);
        EXPECT_EQ(s->channelCount, 2);
        EXPECT_EQ(s->pixelFormat, StreamConfiguration::kPixelFormatBGRA);
        // With the wallpaper no colour is set at all, which is different from a transparent one:
        // the desktop window supplies the background.
        if (c.background == BackgroundType::wallpaper)
            EXPECT_FALSE(s->backgroundColor);
        else
            EXPECT_EQ(s->backgroundColor, ScreenCaptureEngine::getBackgroundColor(c.background));
    }
    // A custom background falls back to opaque black as far as the stream is concerned, and clear
    // differs from it in having no opacity.
    EXPECT_EQ(ScreenCaptureEngine::getBackgroundColor(BackgroundType::custom),
        (StreamConfiguration::Color { 0, 0, 0, 1 }));
    EXPECT_EQ(ScreenCaptureEngine::getBackgroundColor(BackgroundType::clear).alpha, 0);
}

TEST_F(ScreenCaptureEngineTest, AreasAndContentThatCannotBeCapturedAreRefused)
{
    // Comparisons with NaN are false, so a plain "width <= 0" lets it pass, and converting NaN or
    // a value too large for int to an integer is undefined in C++. Such values have to be refused
    // before any size is calculated.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string badArea = "The recording area is not a rectangle that can be captured";
    const std::string badContent = "The captured content lies outside what can be captured";
    // Both are copies of window 20 with another frame, so the snapshot itself stays valid. The bad
    // numbers reach the engine through the mode alone.
    ShareableWindow huge = w(20);
    huge.frame = Rect(0, 0, 1e12, 600);
    ShareableWindow lost = w(20);
    lost.frame = Rect(nan, 0, 800, 600);
    struct Case {
        const char* name;
        RecordingMode mode;
        std::string reason;
    };
    // Each row breaks one thing. 1e12 is far beyond the largest 32-bit int, 2147483647, and 40000
    // is beyond the largest signed 16-bit number, 32767, although that area is only 100 wide.
    // Areas and windows get different messages, as only the area is something the user typed or
    // drew.
    const Case cases[] = {
        { "NaN origin", RecordingMode::screenArea(primary, Rect(nan, 10, 100, 100)), badArea },
        { "NaN width", RecordingMode::screenArea(primary, Rect(10, 10, nan, 100)), badArea },
        { "infinite height", RecordingMode::screenArea(primary, Rect(10, 10, 100, inf)), badArea },
        { "minus infinite origin", RecordingMode::screenArea(primary, Rect(-inf, 10, 100, 100)),
            badArea },
        { "width beyond int", RecordingMode::screenArea(primary, Rect(0, 0, 1e12, 100)), badArea },
        { "origin beyond 16 bits", RecordingMode::screenArea(primary, Rect(40000, 0, 100, 100)),
            badArea },
        { "negative width", RecordingMode::screenArea(primary, Rect(500, 500, -100, 100)),
            badArea },
        { "empty", RecordingMode::screenArea(primary, Rect(500, 500, 0, 100)), badArea },
        { "window wider than int", RecordingMode::window(huge), badContent },
        { "window at NaN", RecordingMode::window(lost), badContent },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Building the filter has to succeed even for these modes, as it stands outside
        // recordingErrorOf(). The refusal is the work of configureStream().
        auto filter = filterFor(c.mode, BackgroundType::black);
        auto e = recordingErrorOf([&] {
            engine.configureStream(
                filter, c.mode, ResolutionMode::normal, 60, false, BackgroundType::black, false);
        });
        EXPECT_EQ(e.code(), RecordingError::Code::invalidConfiguration);
        EXPECT_EQ(e.reason(), c.reason);
        // No row before this one was accepted either, so any settings found here would have been
        // left behind by a refused call.
        EXPECT_FALSE(engine.configuration());
    }
    // An area along the display's edges is fine.
    auto edge = RecordingMode::screenArea(primary, Rect(0, 0, 1920, 1080));
    // The area fills the display exactly, so flipping y gives 1080 - 0 - 1080 = 0. This guards the
    // check against refusing rectangles that touch the limits.
    engine.configureStream(
        filterFor(edge), edge, ResolutionMode::normal, 60, false, BackgroundType::wallpaper, false);
    EXPECT_EQ(engine.configuration()->sourceRect, Rect(0, 0, 1920, 1080));
}

TEST_F(ScreenCaptureEngineTest, CaptureRectanglesAreInBottomLeftGlobalCoordinates)
{
    // Goes through filter, settings and rectangle in the order the engine needs, since the
    // rectangle follows from what was configured last. One engine serves all the calls, so each
    // one must replace the rectangle of the call before.
    auto configure = [&](const RecordingMode& mode,
                         BackgroundType background = BackgroundType::wallpaper) {
        auto filter = filterFor(mode, background);
        engine.configureStream(filter, mode, ResolutionMode::normal, 60, false, background, false);
        return engine.captureRectInScreenSpace();
    };
    // The expected rectangles measure from the bottom left corner of the primary display with y
    // growing upwards, whereas the snapshot's frames grow downwards. A frame converts as 1080 - (y
    // + height): for the second display that is 1080 - 1024 = 56.
    EXPECT_EQ(configure(RecordingMode::screen(primary)), Rect(0, 0, 1920, 1080));
    // The second display's top edge lines up with the primary's: its bottom lies 56 above.
    EXPECT_EQ(configure(RecordingMode::screen(second)), Rect(1920, 56, 1280, 1024));
    // The area is relative to its display's bottom left corner, so the display's own position is
    // added: 1920 + 10 = 1930 and 56 + 20 = 76.
    EXPECT_EQ(configure(RecordingMode::screenArea(second, Rect(10, 20, 300, 200))),
        Rect(1930, 76, 300, 200));
    // A window 100 from the top of a 1080-high display with 300 rows sits 680 above its bottom.
    EXPECT_EQ(
        configure(RecordingMode::window(w(30)), BackgroundType::clear), Rect(100, 680, 400, 300));
    // Two windows: the union of both.
    EXPECT_EQ(configure(RecordingMode::windows({ w(30), w(21) })), Rect(100, 680, 1980, 300));
    // Applications: the filter's display.
    EXPECT_EQ(configure(RecordingMode::application({ editor })), Rect(1920, 56, 1280, 1024));
}

// The pointer's positions are normalised against the capture rectangle: the pointer reader
// (GlobalOrigin::of the server's displays, or the origin the engine hands it) and the engine
// must measure from one display, also with several monitors and none primary, where the first
// one listed is the origin. A point a quarter into each display lands a quarter into its
// rectangle, whichever display is recorded.
TEST_F(ScreenCaptureEngineTest, ThePointerAndTheCaptureMeasureFromOneDisplay)
{
    // The heights 1080 and 360 differ on purpose. Measuring from the wrong display would then move
    // the result, which two equal displays could hide in part.
    const ShareableDisplay top { 1, "A", Rect(0, 0, 1920, 1080), 1.0, false };
    const ShareableDisplay below { 2, "B", Rect(0, 1080, 1920, 360), 1.0, false };
    const ShareableDisplay right { 3, "C", Rect(1920, 200, 1280, 1024), 1.0, false };
    // Takes the display by value and returns the marked copy, so the constants above stay
    // non-primary for the other layouts.
    auto primary = [](ShareableDisplay d) {
        d.isPrimary = true;
        return d;
    };
    const std::pair<const char*, std::vector<ShareableDisplay>> layouts[] = {
        { "none primary", { top, below } },
        { "none primary, the short one first", { below, top } },
        { "the second primary", { top, primary(below) } },
        { "three, primary right", { top, below, primary(right) } },
    };
    for (const auto& [name, displays] : layouts) {
        content.displays = displays;
        // Calculated from the display list alone, as the pointer reader does it, and independently
        // of the engine. The comparison below then sets two separate results against each other.
        const auto pointerOrigin = GlobalOrigin::of(displays);
        ASSERT_TRUE(pointerOrigin);
        for (const auto& display : displays) {
            SCOPED_TRACE(std::string(name) + ", recording " + display.name);
            const auto mode = RecordingMode::screen(display);
            engine.configureStream(filterFor(mode), mode, ResolutionMode::normal, 60, false,
                BackgroundType::wallpaper, false);
            EXPECT_EQ(engine.globalOrigin(), pointerOrigin);
            const auto r = engine.captureRectInScreenSpace();
            ASSERT_TRUE(r);
            // In the first layout, with "B" recorded, the point is at x 480 and y 1080 + 90 =
            // 1170. Measured upwards from the bottom of "A" that is 1080 - 1170 = -90. The
            // rectangle of "B" starts at -360 and is 360 high, so the point lies at 270 / 360 =
            // 0.75 from below.
            const Point at
                = pointerOrigin->fromScreen(Point { display.frame.x + display.frame.width / 4,
                    display.frame.y + display.frame.height / 4 });
            EXPECT_DOUBLE_EQ((at.x - r->minX()) / r->width, 0.25);
            // Subtracted from 1 because the rectangle counts from the bottom, while the quarter
            // was taken from the display's top.
            EXPECT_DOUBLE_EQ(1 - (at.y - r->minY()) / r->height, 0.25);
        }
    }
}

TEST_F(ScreenCaptureEngineTest, StreamOperationsNeedTheirPrerequisites)
{
    // The fixture's engine has neither filter nor settings yet. The error comes out of runTask(),
    // so the task has to be run for the refusal to show.
    auto e = recordingErrorOf([&] { qv::test::runTask(engine.startCapture()); });
    EXPECT_EQ(e.reason(), "Filter and configuration must be set before starting capture");
    e = recordingErrorOf([&] { qv::test::runTask(engine.updateConfiguration({})); });
    EXPECT_EQ(e.reason(), "No active stream");
    // Stopping without a stream is allowed, and allowed repeatedly, so callers can stop without
    // asking first whether anything runs.
    qv::test::runTask(engine.stopCapture());
    qv::test::runTask(engine.stopCapture());
    EXPECT_FALSE(engine.isCapturing());
}

} // namespace
