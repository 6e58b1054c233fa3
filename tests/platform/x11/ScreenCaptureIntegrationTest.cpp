// The X11 capture layer against Xvfb: content enumeration and each capture path, checked by
// the pixels of the frames the stream delivers. Windows live in x 100..900 of the screen, away
// from the engine tests that share the server.

#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/core/HostClock.h"
#include "platform/x11/CaptureStream.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/X11Connection.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

using namespace qv::platform;
using qv::test::X11TestWindows;

namespace {

// Draws windows in solid colours at known places, captures them through real streams and reads
// single pixels back. Most tests take one path: create windows, reload the snapshot where a filter
// needs their entries, build a ContentFilter, and check the frame that captureOne returns. Tests
// that change something while the stream runs attach a FrameSink themselves; its handlers store
// frames and the stop error under one mutex, and the test thread waits on them. The colours are
// 0xRRGGBB, the form rgbAt returns, so a window's fill and a captured pixel compare directly.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// Pixels are four bytes with blue first, so the bytes 00 00 FF come back as 0xFF0000, equal to
// kRed. The fourth byte is left out. Nothing checks x and y: they must lie inside the frame.
uint32_t rgbAt(const PixelBuffer& frame, int x, int y)
{
    const uint8_t* p = frame.row(y) + x * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// The result points into the snapshot's own vector, so it dangles once that snapshot is reloaded
// or destroyed. A missing id gives null.
const ShareableWindow* findWindow(const ShareableContentSnapshot& s, uint32_t id)
{
    for (const auto& w : s.windows)
        if (w.windowID == id)
            return &w;
    return nullptr;
}

// Collects frames from a running stream; waits for the n-th one.
struct FrameSink {
    // Guards frames and error, which the stream's handlers write while the test thread reads them.
    std::mutex mutex;
    std::condition_variable cv;
    // Nothing is dropped during a run, so the size counts the deliveries and the timestamps can be
    // walked in order afterwards.
    std::vector<SampleBufferRef> frames;
    std::optional<CaptureStreamError> error;

    // Both handlers keep a pointer to this sink, so it must stay alive as long as the stream can
    // call them.
    void attach(CaptureStream& stream)
    {
        stream.setOutputHandler([this](const SampleBufferRef& s, StreamOutputType type) {
            // Only pictures are counted, so the n of waitFrame is a number of screen frames.
            if (type != StreamOutputType::screen)
                return;
            std::lock_guard lock(mutex);
            frames.push_back(s);
            cv.notify_all();
        });
        stream.setStopHandler([this](const CaptureStreamError& e) {
            std::lock_guard lock(mutex);
            error = e;
            cv.notify_all();
        });
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    SampleBufferRef latest()
    {
        std::lock_guard lock(mutex);
        return frames.empty() ? nullptr : frames.back();
    }
    // n counts from the first frame the sink ever got, not from this call: a test that wants three
    // new frames asks for count() + 3. The newest frame is returned, which may be later than the
    // n-th. A stop error or ten seconds without enough frames gives null.
    SampleBufferRef waitFrame(size_t n = 3)
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= n || error; });
        return frames.size() >= n ? frames.back() : nullptr;
    }
    bool waitError()
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return error.has_value(); });
    }
};

// The returned reference keeps the frame alive after the stream and the sink are gone. It is null
// if the stream failed or delivered too few frames, so callers assert it before reading pixels.
SampleBufferRef captureOne(const ContentFilter& filter, const StreamConfiguration& config)
{
    CaptureStream stream(filter, config);
    FrameSink sink;
    sink.attach(stream);
    stream.start();
    auto frame = sink.waitFrame();
    // The sink was declared after the stream and is destroyed before it, so the stream has to stop
    // calling the handlers first.
    stream.stop();
    return frame;
}

// A size of 0 leaves the output as large as its source: the full display gives 1920 by 1080, a 120
// wide window gives 120.
StreamConfiguration settings(int w = 0, int h = 0)
{
    StreamConfiguration c;
    c.width = w;
    c.height = h;
    // A pointer drawn into the picture could cover a pixel that a test reads.
    c.showsCursor = false;
    c.minimumFrameInterval = MediaTime(1, 30);
    return c;
}

class ScreenCaptureIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::test::haveX11())
            GTEST_SKIP() << "no X server (DISPLAY unset)";
        windows = std::make_unique<X11TestWindows>();
        snapshot = ShareableContentProvider::load();
        ASSERT_FALSE(snapshot.displays.empty());
        // A copy, so that reload may replace the snapshot without touching the display the filters
        // are built from.
        display = snapshot.displays.front();
    }
    // Replaces the member and returns a copy of it. Pointers that findWindow took from the earlier
    // snapshot are invalid afterwards.
    ShareableContentSnapshot reload(const ShareableContentOptions& o = {})
    {
        return snapshot = ShareableContentProvider::load(o);
    }
    std::unique_ptr<X11TestWindows> windows;
    ShareableContentSnapshot snapshot;
    ShareableDisplay display;
};

TEST_F(ScreenCaptureIntegration, EnumeratesDisplaysWindowsAndApplications)
{
    EXPECT_TRUE(display.isPrimary);
    // The pixel positions in the other tests count on this screen size and on the display starting
    // at 0,0.
    EXPECT_EQ(display.frame, Rect(0, 0, 1920, 1080));

    qv::test::TempDir apps;
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the load reads the folder. StartupWMClass ties the entry to the window of class
    // FooClass below, and the file name without its ending becomes the bundle identifier.
    std::ofstream(apps / "org.example.Fooapp.desktop")
        << "[Desktop Entry]\nName=Foo App\nStartupWMClass=FooClass\n";
    auto foo = windows->create(120, 130, 160, 90, kRed,
        { .title = "Fööbar", .wmInstance = "foo", .wmClass = "FooClass", .pid = 1 });
    auto plain = windows->create(140, 150, 50, 40, kGreen,
        { .title = "", .wmInstance = "plain", .wmClass = "PlainClass", .pid = 0 });
    // Class and pid stay at their defaults here; the window is expected back as one of the test's
    // own, under ownBundleIdentifier.
    auto own = windows->create(160, 170, 30, 30, kBlue, { .title = "Mouse Pointer" });
    auto dock = windows->create(
        0, 1040, 300, 40, kYellow, { .title = "panel", .windowType = "_NET_WM_WINDOW_TYPE_DOCK" });
    auto desk = windows->create(
        0, 0, 10, 10, kYellow, { .title = "Desktop", .windowType = "_NET_WM_WINDOW_TYPE_DESKTOP" });
    auto hidden
        = windows->create(180, 190, 20, 20, kBlue, { .title = "panel", .keptOutOfCapture = true });

    ShareableContentOptions options;
    options.ownBundleIdentifier = "com.example.self";
    options.ownApplicationName = "Self";
    options.applicationFolders = { apps.path() };
    reload(options);

    const auto* w = findWindow(snapshot, foo);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, "Fööbar");
    EXPECT_EQ(w->frame, Rect(120, 130, 160, 90));
    EXPECT_TRUE(w->isOnScreen);
    EXPECT_EQ(w->kind, WindowKind::normal);
    ASSERT_TRUE(w->owningApplication);
    EXPECT_EQ(w->owningApplication->bundleIdentifier, "org.example.Fooapp");
    EXPECT_EQ(w->owningApplication->applicationName, "Foo App");
    EXPECT_EQ(w->owningApplication->processID, 1);

    // Without a desktop entry the WM_CLASS names the application, never an empty text.
    const auto* p = findWindow(snapshot, plain);
    ASSERT_TRUE(p && p->owningApplication);
    EXPECT_EQ(p->owningApplication->bundleIdentifier, "PlainClass");
    EXPECT_EQ(p->title, "");

    const auto* o = findWindow(snapshot, own);
    ASSERT_TRUE(o && o->owningApplication);
    EXPECT_EQ(o->owningApplication->bundleIdentifier, "com.example.self");
    // The link names the running test program, which is the owner of this window.
    EXPECT_EQ(o->owningApplication->executablePath,
        std::filesystem::read_symlink("/proc/self/exe").string());

    ASSERT_TRUE(findWindow(snapshot, dock));
    EXPECT_EQ(findWindow(snapshot, dock)->kind, WindowKind::dock);
    ASSERT_TRUE(findWindow(snapshot, desk));
    EXPECT_EQ(findWindow(snapshot, desk)->kind, WindowKind::desktop);
    ASSERT_TRUE(findWindow(snapshot, hidden));
    EXPECT_TRUE(findWindow(snapshot, hidden)->isKeptOutOfCapture);

    // Front to back: the last created window is listed before the first.
    auto index = [&](uint32_t id) { return findWindow(snapshot, id) - snapshot.windows.data(); };
    // index is a distance from the start of the vector and means something only for windows that
    // are listed; both ids were asserted present above.
    EXPECT_LT(index(hidden), index(foo));

    // Several windows above leave class and pid at their defaults, like the one reported under
    // this identifier, yet the application must be listed once.
    int applicationsWithOwnId = 0;
    for (const auto& a : snapshot.applications)
        applicationsWithOwnId += a.bundleIdentifier == "com.example.self";
    EXPECT_EQ(applicationsWithOwnId, 1);

    // Unmapped windows leave the on-screen list.
    xcb_unmap_window(windows->connection(), foo);
    // The server must have handled the unmap before the next load asks for the windows.
    windows->sync();
    // The pointer leads into the temporary copy that reload returns, so it is compared within the
    // statement and not kept.
    EXPECT_EQ(findWindow(reload(options), foo), nullptr);
    options.onScreenWindowsOnly = false;
    ASSERT_NE(findWindow(reload(options), foo), nullptr);
    // Looks the window up again in the member, which outlives the statement, unlike the copy
    // above.
    EXPECT_FALSE(findWindow(snapshot, foo)->isOnScreen);
}

TEST_F(ScreenCaptureIntegration, DisplayAndAreaCapturesShowTheScreen)
{
    // Red covers x 200 to 299 and y 200 to 279, green x 260 to 359 and y 240 to 319. The point
    // 270,250 lies in both and must show green, the window created later and so on top; 210,210
    // lies in red alone.
    windows->create(200, 200, 100, 80, kRed);
    windows->create(260, 240, 100, 80, kGreen); // overlaps the red one

    auto frame = captureOne(ContentFilter::displayExcluding(display, {}, {}), settings());
    ASSERT_TRUE(frame);
    const auto& px = *frame->pixelBuffer();
    EXPECT_EQ(px.width(), 1920);
    EXPECT_EQ(px.height(), 1080);
    EXPECT_EQ(rgbAt(px, 210, 210), kRed);
    EXPECT_EQ(rgbAt(px, 270, 250), kGreen);
    ASSERT_TRUE(frame->frameInfo());
    EXPECT_EQ(frame->frameInfo()->status, FrameStatus::complete);
    // The fourth byte of the first pixel: the picture is opaque.
    EXPECT_EQ(px.data()[3], 255);

    // An odd area comes out evened down, its origin at the area's corner.
    auto area = settings(101, 81);
    area.sourceRect = Rect(200, 200, 101, 81);
    frame = captureOne(ContentFilter::displayExcluding(display, {}, {}), area);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelBuffer()->width(), 100);
    EXPECT_EQ(frame->pixelBuffer()->height(), 80);
    EXPECT_EQ(rgbAt(*frame->pixelBuffer(), 0, 0), kRed);
    // Output pixel 70,50 is screen point 270,250, in the overlap, so the crop keeps the stacking
    // order too.
    EXPECT_EQ(rgbAt(*frame->pixelBuffer(), 70, 50), kGreen);

    // Scaled to half size through swscale.
    frame = captureOne(ContentFilter::displayExcluding(display, {}, {}), settings(960, 540));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelBuffer()->width(), 960);
    // At half size this pixel stands for screen point 206,206. It lies three output pixels inside
    // the red corner at 100,100, so that blending at the edge does not change the colour.
    EXPECT_EQ(rgbAt(*frame->pixelBuffer(), 103, 103), kRed);
}

TEST_F(ScreenCaptureIntegration, CoveredWindowAndWindowChoicesShowOnlyTheirWindows)
{
    auto below = windows->create(300, 400, 120, 100, kGreen);
    auto other = windows->create(500, 400, 80, 60, kBlue);
    auto cover = windows->create(280, 380, 200, 200, kRed); // hides `below` entirely
    // The filters below take window entries from the snapshot, so it must be read after the
    // windows exist.
    reload();

    // One window, read from its own pixmap although another covers it.
    auto frame = captureOne(
        ContentFilter::desktopIndependentWindow(*findWindow(snapshot, below)), settings());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelBuffer()->width(), 120);
    EXPECT_EQ(rgbAt(*frame->pixelBuffer(), 5, 5), kGreen);
    // A point near the far corner, to show that the whole window is read and not just its start.
    EXPECT_EQ(rgbAt(*frame->pixelBuffer(), 110, 90), kGreen);

    // Two chosen windows on a background colour; the covering window is not among them.
    auto config = settings();
    config.backgroundColor = StreamConfiguration::Color { 1, 1, 0, 1 };
    frame = captureOne(
        ContentFilter::displayIncluding(
            display, std::vector { *findWindow(snapshot, below), *findWindow(snapshot, other) }),
        config);
    ASSERT_TRUE(frame);
    const auto& px = *frame->pixelBuffer();
    EXPECT_EQ(rgbAt(px, 310, 410), kGreen);
    EXPECT_EQ(rgbAt(px, 510, 410), kBlue);
    // This point is inside the covering window but outside the green one: yellow here proves that
    // the cover was left out.
    EXPECT_EQ(rgbAt(px, 290, 390), kYellow);
    // No test window reaches this point, so the background colour must replace the desktop as
    // well.
    EXPECT_EQ(rgbAt(px, 1000, 900), kYellow);
    (void)cover;
}

TEST_F(ScreenCaptureIntegration, DisplayLeavesOutExcludedApplicationsAndKeptOutWindows)
{
    // Green spans 600 to 799 by 600 to 699. The red and blue windows lie on top of it and wholly
    // inside, so wherever one of them is left out, green must appear.
    windows->create(
        600, 600, 200, 100, kGreen, { .wmInstance = "base", .wmClass = "BaseApp", .pid = 0 });
    windows->create(
        620, 620, 60, 60, kRed, { .wmInstance = "secret", .wmClass = "SecretApp", .pid = 0 });
    windows->create(700, 620, 60, 60, kBlue, { .title = "panel", .keptOutOfCapture = true });
    reload();
    std::vector<ShareableApplication> secret;
    for (const auto& a : snapshot.applications)
        if (a.bundleIdentifier == "SecretApp")
            secret.push_back(a);
    // The exclusion works by application, so the check below means something only if the class was
    // found, and found once.
    ASSERT_EQ(secret.size(), 1u);

    auto frame = captureOne(ContentFilter::displayExcluding(display, secret, {}), settings());
    ASSERT_TRUE(frame);
    const auto& px = *frame->pixelBuffer();
    EXPECT_EQ(rgbAt(px, 630, 630), kGreen)
        << "the excluded window is repainted from the window beneath";
    // The blue window is not named in the filter; its own mark is what keeps it out.
    EXPECT_EQ(rgbAt(px, 710, 630), kGreen) << "a kept-out window never shows";
    EXPECT_EQ(rgbAt(px, 605, 605), kGreen);

    // With a background colour the desktop gives way to it.
    auto config = settings();
    config.backgroundColor = StreamConfiguration::Color { 0, 0, 1, 1 };
    frame = captureOne(ContentFilter::displayExcluding(display, secret, {}), config);
    ASSERT_TRUE(frame);
    EXPECT_EQ(rgbAt(*frame->pixelBuffer(), 630, 630), kGreen);
    // Ten pixels outside the green window's corner, where only the background can show.
    EXPECT_EQ(rgbAt(*frame->pixelBuffer(), 590, 590), kBlue);
}

TEST_F(ScreenCaptureIntegration, WindowResizeAndCloseDuringCapture)
{
    auto id = windows->create(300, 700, 200, 100, kRed);
    reload();
    auto config = settings(200, 100);
    // Lets the picture shrink with a growing window while the output size stays as configured.
    config.scalesToFit = true;
    CaptureStream stream(
        ContentFilter::desktopIndependentWindow(*findWindow(snapshot, id)), config);
    FrameSink sink;
    sink.attach(stream);
    stream.start();
    auto first = sink.waitFrame(2);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->frameInfo()->contentScale, 1.0);

    // Twice as large: fitted into the same output at half scale.
    windows->resize(id, 400, 200);
    // Counted after the resize; waiting for three more frames gets past any that were grabbed
    // while the window still had its old size.
    size_t seen = sink.count();
    auto frame = sink.waitFrame(seen + 3);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelBuffer()->width(), 200);
    // The window is now 400 by 200 in an output of 200 by 100, and 200/400 = 100/200 = 0.5.
    EXPECT_DOUBLE_EQ(frame->frameInfo()->contentScale, 0.5);
    EXPECT_EQ(rgbAt(*frame->pixelBuffer(), 100, 50), kRed);

    // Settings take effect on the next frames.
    config.width = 400;
    config.height = 200;
    stream.updateConfiguration(config);
    seen = sink.count();
    frame = sink.waitFrame(seen + 3);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelBuffer()->width(), 400);
    // The output has grown to 400 by 200, the window's size, so the scale is back at 1.
    EXPECT_DOUBLE_EQ(frame->frameInfo()->contentScale, 1.0);

    windows->destroy(id);
    ASSERT_TRUE(sink.waitError());
    {
        std::lock_guard lock(sink.mutex);
        EXPECT_EQ(sink.error->code(), CaptureStreamError::Code::windowUnavailable);
    }
    // The stream has ended by itself: no stop() has been called yet.
    EXPECT_FALSE(stream.isRunning());
    stream.stop();
    // Stopping must be harmless both after the stream ended by itself and when repeated.
    stream.stop();
}

TEST_F(ScreenCaptureIntegration, StartRefusesMissingWindowsAndBadSettings)
{
    ShareableWindow gone;
    gone.windowID = 0x7ffffff;
    // Construction accepts the unknown window; the refusal comes from start().
    CaptureStream missing(ContentFilter::desktopIndependentWindow(gone), settings());
    try {
        missing.start();
        FAIL() << "started on a window that does not exist";
    } catch (const CaptureStreamError& e) {
        EXPECT_EQ(e.code(), CaptureStreamError::Code::windowUnavailable);
    }

    // Settings and rectangles that cannot be captured are refused with a reason, before any
    // of their numbers reach a conversion or an X request.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // Gets both the settings and the display, and spoils one of them.
        std::function<void(StreamConfiguration&, ShareableDisplay&)> spoil;
        const char* error;
    };
    const char* outsideSource = "The source rectangle lies outside what can be captured";
    const char* outsideDisplay = "The display's frame lies outside what can be captured";
    // Each row spoils one value of otherwise good input, so the message shows which check refused
    // it. The area that starts at 32000 and is 1000 wide begins within the signed 16-bit range but
    // ends at 33000, past 32767: the far edge has to be checked as well as the origin.
    const Case cases[] = {
        { "no frame interval", [](auto& c, auto&) { c.minimumFrameInterval = MediaTime(); },
            "The frame interval is not positive" },
        { "negative frame interval",
            [](auto& c, auto&) { c.minimumFrameInterval = MediaTime(-1, 30); },
            "The frame interval is not positive" },
        { "endless frame interval",
            [](auto& c, auto&) { c.minimumFrameInterval = MediaTime(INT64_MAX, 1); },
            "The frame interval is too long" },
        { "negative size", [](auto& c, auto&) { c.width = -2; }, "The stream size is negative" },
        { "huge size", [](auto& c, auto&) { c.height = 1 << 20; }, "The stream size is too large" },
        { "NaN area", [=](auto& c, auto&) { c.sourceRect = Rect(nan, 0, 10, 10); }, outsideSource },
        { "infinite area", [=](auto& c, auto&) { c.sourceRect = Rect(0, 0, inf, 10); },
            outsideSource },
        { "area of negative size", [](auto& c, auto&) { c.sourceRect = Rect(100, 100, -50, 10); },
            outsideSource },
        { "area beyond 16 bits", [](auto& c, auto&) { c.sourceRect = Rect(0, 1e10, 10, 10); },
            outsideSource },
        { "area reaching past 16 bits",
            [](auto& c, auto&) { c.sourceRect = Rect(32000, 0, 1000, 10); }, outsideSource },
        { "NaN background",
            [=](auto& c, auto&) {
                c.backgroundColor = StreamConfiguration::Color { nan, 0, 0, 1 };
            },
            "The background colour is not a number" },
        { "NaN display", [=](auto&, auto& d) { d.frame = Rect(0, 0, nan, 1080); }, outsideDisplay },
        { "display beyond 16 bits", [](auto&, auto& d) { d.frame = Rect(-1e6, 0, 1920, 1080); },
            outsideDisplay },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = settings();
        auto where = display;
        c.spoil(config, where);
        // Tells the cases that changed the settings from those that changed the display, as only
        // settings can be handed to a running stream. A NaN compares unequal even to itself, so
        // those cases count as changed too.
        const bool spoilsSettings = !(config == settings());
        CaptureStream stream(ContentFilter::displayExcluding(where, {}, {}), config);
        try {
            stream.start();
            ADD_FAILURE() << "started";
        } catch (const CaptureStreamError& e) {
            EXPECT_EQ(e.code(), CaptureStreamError::Code::invalidParameter);
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_FALSE(stream.isRunning());
        if (spoilsSettings) {
            // The same settings are refused by a running stream, which keeps its own.
            CaptureStream running(ContentFilter::displayExcluding(display, {}, {}), settings());
            running.start();
            try {
                running.updateConfiguration(config);
                ADD_FAILURE() << "updated";
            } catch (const CaptureStreamError& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            // The refused update must leave nothing behind, not even the fields that were good.
            EXPECT_EQ(running.configuration(), settings());
        }
    }
}

TEST_F(ScreenCaptureIntegration, APreparedStreamStartsWithTheScreenAndSettingsOfItsStart)
{
    auto area = settings(100, 80);
    area.sourceRect = Rect(400, 300, 100, 80);
    CaptureStream stream(ContentFilter::displayExcluding(display, {}, {}), area);
    // Prepared while the area is still without the blue window and with the output at 100 by 80;
    // both change before the start.
    stream.prepare();
    // What changes between the preparation and the start is what the first frame shows.
    windows->create(400, 300, 100, 80, kBlue);
    auto half = area;
    half.width = 50;
    half.height = 40;
    stream.updateConfiguration(half);
    FrameSink sink;
    sink.attach(stream);
    stream.start();
    // Asks for a single frame, since a picture left over from the preparation would show up at the
    // beginning of the run.
    const auto first = sink.waitFrame(1);
    stream.stop();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelBuffer()->width(), 50);
    // Output pixel 10,10 is screen point 420,320 at half size, inside the blue window.
    EXPECT_EQ(rgbAt(*first->pixelBuffer(), 10, 10), kBlue);

    ShareableWindow gone;
    gone.windowID = 0x7ffffff;
    CaptureStream missing(ContentFilter::desktopIndependentWindow(gone), settings());
    try {
        // Preparing refuses a missing window with the same code as starting does.
        missing.prepare();
        ADD_FAILURE() << "a window that does not exist was prepared";
    } catch (const CaptureStreamError& error) {
        EXPECT_EQ(error.code(), CaptureStreamError::Code::windowUnavailable) << error.what();
    }
}

TEST_F(ScreenCaptureIntegration, HandlersMayStopTheStreamAndItStartsAgain)
{
    auto config = settings(64, 64);
    config.sourceRect = Rect(0, 0, 64, 64);
    CaptureStream stream(ContentFilter::displayExcluding(display, {}, {}), config);
    // Atomic because the handler counts while the test thread reads.
    std::atomic<int> frames { 0 };
    stream.setOutputHandler([&](const SampleBufferRef&, StreamOutputType) {
        // Stops the stream from inside its own handler, where the thread cannot join itself; the
        // join is left to the stop() below.
        if (++frames == 1)
            stream.stop();
    });
    stream.start();
    ASSERT_TRUE(qv::test::waitUntil([&] { return !stream.isRunning(); }));
    stream.stop(); // joins the thread the handler stopped
    // No frame may be delivered after the handler's stop.
    EXPECT_EQ(frames.load(), 1);

    FrameSink sink;
    // Replaces the handler that stops at the first frame, so the second run can go on.
    sink.attach(stream);
    stream.start();
    EXPECT_TRUE(sink.waitFrame(3));
    stream.stop();

    // The owner stops a stream at the moment its stop handler stops it too.
    auto id = windows->create(700, 300, 80, 60, kBlue);
    reload();
    CaptureStream window(
        ContentFilter::desktopIndependentWindow(*findWindow(snapshot, id)), settings());
    // The two flags make the stops overlap: the handler reports that it is running, then waits
    // until the owner is about to call stop().
    std::atomic<bool> inHandler { false }, ownerStopping { false };
    window.setStopHandler([&](const CaptureStreamError&) {
        inHandler = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The deadline keeps a failed test from hanging: if the owner never gets there, the
        // handler goes on after ten seconds.
        while (!ownerStopping && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        window.stop();
    });
    window.start();
    windows->destroy(id);
    ASSERT_TRUE(qv::test::waitUntil([&] { return inHandler.load(); }));
    ownerStopping = true;
    window.stop();
    EXPECT_FALSE(window.isRunning());
}

// A loaded server reads a picture long after the grab asked for it: the frame is stamped when
// the server read it, so a change made meanwhile never shows before it happened. The test
// holds the server (a server grab of its own) for a moment and changes a window then.
TEST_F(ScreenCaptureIntegration, APictureTheServerReadsLateIsStampedWhenItWasRead)
{
    const auto id = windows->create(500, 500, 60, 60, kRed);
    auto config = settings(64, 64);
    // The area starts at the window's corner, so output pixel 10,10 is screen point 510,510,
    // inside the window.
    config.sourceRect = Rect(500, 500, 64, 64);
    CaptureStream stream(ContentFilter::displayExcluding(display, {}, {}), config);
    FrameSink sink;
    sink.attach(stream);
    stream.start();
    ASSERT_TRUE(sink.waitFrame(3));

    auto* c = windows->connection();
    // Until the ungrab, the server handles requests from this connection only; those of the
    // capture's connection wait.
    xcb_grab_server(c);
    windows->sync(); // held from here: the capture's next grab waits
    // Time is the point here: the hold stands for a server that answers 300 ms late, and no
    // event marks the capture's grab waiting behind it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Read before the change is sent, so no true picture of the green window can be older than
    // this.
    const int64_t changedAfter = HostClock::nowNanoseconds();
    uint32_t green = kGreen;
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXEL, &green);
    // A new background pixel alone repaints nothing; clearing fills the window with it, and a
    // width and height of 0 reach to its far edges.
    xcb_clear_area(c, 0, id, 0, 0, 0, 0);
    xcb_ungrab_server(c);
    windows->sync();

    // The frames held up by the grab arrive some time after the ungrab, so the test waits for the
    // first green one instead of counting.
    ASSERT_TRUE(qv::test::waitUntil([&] {
        auto f = sink.latest();
        return f && rgbAt(*f->pixelBuffer(), 10, 10) == kGreen;
    }));
    stream.stop();
    std::lock_guard lock(sink.mutex);
    std::optional<MediaTime> last;
    for (const auto& f : sink.frames) {
        const MediaTime pts = f->presentationTime();
        if (last) {
            // Each stamp must be later than the one before, also across the hold.
            EXPECT_GT(pts, *last);
        }
        last = pts;
        if (rgbAt(*f->pixelBuffer(), 10, 10) == kGreen) {
            // The server's clock counts whole milliseconds, and may read a coarse clock.
            EXPECT_GE(pts.seconds(), HostClock::fromNanoseconds(changedAfter).seconds() - 0.005)
                << "a picture of the change stamped before it";
            // The first green frame is the one that could carry too early a stamp, so the walk
            // ends there.
            break;
        }
    }
}

} // namespace
