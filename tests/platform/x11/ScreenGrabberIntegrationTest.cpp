// How a display capture paints over what its filter hides, on Xvfb: overlapping hidden and
// shown windows checked pixel by pixel against a plain painter's model, window list changes
// after the start, and, on a plain-colour desktop under a compositing manager, what it draws
// around a hidden window. Windows live in x 1720..1910, away from the other capture tests that
// share the server.

#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/core/HostClock.h"
#include "platform/x11/CaptureStream.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/ShareableContentRefresher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sstream>

using namespace qv::platform;
using qv::test::X11TestWindows;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00,
                   kCyan = 0x00FFFF, kMagenta = 0xFF00FF, kWhite = 0xFFFFFF;

uint32_t rgbAt(const PixelBuffer& frame, int x, int y)
{
    const uint8_t* p = frame.row(y) + x * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

struct Frames {
    std::mutex mutex;
    std::vector<SampleBufferRef> list;
    std::optional<CaptureStreamError> error;

    void attach(CaptureStream& stream)
    {
        stream.setOutputHandler([this](const SampleBufferRef& s, StreamOutputType type) {
            if (type != StreamOutputType::screen)
                return;
            std::lock_guard lock(mutex);
            list.push_back(s);
            if (list.size() > 8)
                list.erase(list.begin());
        });
        stream.setStopHandler([this](const CaptureStreamError& e) {
            std::lock_guard lock(mutex);
            error = e;
        });
    }
    // Waits for a frame grabbed after `since` (HostClock nanoseconds) that satisfies `check`.
    bool waitFor(int64_t since, const std::function<bool(const PixelBuffer&)>& check)
    {
        return qv::test::waitUntil([&] {
            std::lock_guard lock(mutex);
            return !error && !list.empty() && list.back()->presentationTime().value() > since
                && check(*list.back()->pixelBuffer());
        });
    }
    SampleBufferRef waitAfter(int64_t since)
    {
        SampleBufferRef frame;
        waitFor(since, [](const PixelBuffer&) { return true; });
        std::lock_guard lock(mutex);
        return list.empty() ? nullptr : list.back();
    }
};

// The part of the screen the windows of a test lie in: a small grab keeps the test light on a
// server that other capture tests share.
StreamConfiguration settings(const Rect& area)
{
    StreamConfiguration c;
    c.showsCursor = false;
    c.minimumFrameInterval = MediaTime(1, 30);
    c.sourceRect = area;
    c.width = static_cast<int>(area.width);
    c.height = static_cast<int>(area.height);
    return c;
}

// A screen pixel of a frame of `area`.
uint32_t rgbAt(const PixelBuffer& frame, const Rect& area, int x, int y)
{
    return rgbAt(frame, x - static_cast<int>(area.x), y - static_cast<int>(area.y));
}

class ScreenGrabberIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::test::haveX11())
            GTEST_SKIP() << "no X server (DISPLAY unset)";
        windows = std::make_unique<X11TestWindows>();
        display = ShareableContentProvider::load().displays.front();
    }
    std::vector<ShareableApplication> applications(std::initializer_list<const char*> classes)
    {
        std::vector<ShareableApplication> found;
        for (const auto& app : ShareableContentProvider::load().applications)
            for (const char* c : classes)
                if (app.bundleIdentifier == c)
                    found.push_back(app);
        return found;
    }
    // What the screen shows at a pixel.
    uint32_t screenPixel(int x, int y)
    {
        xcb_connection_t* c = windows->connection();
        auto* image = xcb_get_image_reply(c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, windows->root(), static_cast<int16_t>(x),
                static_cast<int16_t>(y), 1, 1, ~0u),
            nullptr);
        uint32_t rgb = 0;
        if (image && xcb_get_image_data_length(image) >= 4)
            std::memcpy(&rgb, xcb_get_image_data(image), 4);
        std::free(image);
        return rgb & 0xFFFFFF;
    }
    // One of our own windows as the recording panel is made: override-redirect, carrying our
    // process id and the kept-out mark, white, not mapped.
    uint32_t unmappedPanel(int x, int y, int w, int h)
    {
        xcb_connection_t* c = windows->connection();
        const uint32_t id = xcb_generate_id(c);
        const uint32_t values[] = { kWhite, 1 };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, windows->root(), static_cast<int16_t>(x),
            static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        const std::string cls = std::string("panel") + '\0' + "QvPanelOfOurs" + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            static_cast<uint32_t>(cls.size()), cls.data());
        const uint32_t pid = static_cast<uint32_t>(getpid()), one = 1;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, windows->atom("_NET_WM_PID"),
            XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id,
            windows->atom("_QUORVANTELIS_KEEP_OUT_OF_CAPTURE"), XCB_ATOM_CARDINAL, 32, 1, &one);
        windows->sync();
        return id;
    }

    std::unique_ptr<X11TestWindows> windows;
    ShareableDisplay display;
};

TEST_F(ScreenGrabberIntegration, HiddenWindowsOverlappingEachOtherAndShownOnesArePaintedFromBeneath)
{
    struct Placed {
        int x, y, w, h; // the outer frame, border included
        uint32_t rgb;
        const char* wmClass; // empty: kept out of captures
        bool shown;
        int border = 0;
        uint32_t borderRgb = 0;
    };
    // Bottom to top. Two excluded applications and a kept-out window, overlapping each other and
    // the shown windows, partly over the bare desktop; one shown window with a border wholly
    // under a hidden one.
    const std::vector<Placed> scene = {
        { 1730, 100, 150, 200, kGreen, "QvShownA", true },
        { 1745, 105, 50, 40, kBlue, "QvShownB", true, 5, 0x123456 },
        { 1740, 100, 70, 60, kRed, "QvSecret", false },
        { 1760, 150, 140, 120, kRed, "QvSecret", false },
        { 1740, 200, 80, 150, kBlue, "QvShownB", true },
        { 1800, 120, 60, 60, kWhite, "", false },
        { 1780, 230, 100, 100, kYellow, "QvSecret", false },
        { 1850, 260, 50, 50, kCyan, "QvShownA", true },
        { 1735, 320, 60, 60, kMagenta, "QvOtherSecret", false },
    };
    for (const auto& p : scene) {
        X11TestWindows::Options o;
        o.pid = 0;
        o.wmInstance = o.wmClass = *p.wmClass ? p.wmClass : "QvPanel";
        o.keptOutOfCapture = !*p.wmClass;
        const int inside = 2 * p.border;
        const auto id = windows->create(p.x, p.y, p.w - inside, p.h - inside, p.rgb, o);
        if (p.border) {
            const uint32_t pixel = p.borderRgb, width = static_cast<uint32_t>(p.border);
            xcb_change_window_attributes(windows->connection(), id, XCB_CW_BORDER_PIXEL, &pixel);
            xcb_configure_window(windows->connection(), id, XCB_CONFIG_WINDOW_BORDER_WIDTH, &width);
            windows->sync();
        }
    }
    auto hidden = applications({ "QvSecret", "QvOtherSecret" });
    ASSERT_EQ(hidden.size(), 2u);

    // What a painter of the shown windows alone gives; none where only the desktop shows.
    auto expected = [&](int x, int y) -> std::optional<uint32_t> {
        std::optional<uint32_t> top;
        auto inside = [&](int left, int topY, int w, int h) {
            return x >= left && x < left + w && y >= topY && y < topY + h;
        };
        for (const auto& p : scene)
            if (p.shown && inside(p.x, p.y, p.w, p.h))
                top = inside(p.x + p.border, p.y + p.border, p.w - 2 * p.border, p.h - 2 * p.border)
                    ? p.rgb
                    : p.borderRgb;
        return top;
    };
    const std::optional<StreamConfiguration::Color> backgrounds[]
        = { std::nullopt, StreamConfiguration::Color { 0.5, 0.5, 0.5, 1 } };
    const Rect area(1720, 90, 192, 300);
    for (const auto& background : backgrounds) {
        SCOPED_TRACE(background ? "background colour" : "desktop");
        auto config = settings(area);
        config.backgroundColor = background;
        CaptureStream stream(ContentFilter::displayExcluding(display, hidden, {}), config);
        Frames frames;
        frames.attach(stream);
        stream.start();
        auto frame = frames.waitAfter(0);
        stream.stop();
        ASSERT_TRUE(frame);
        const auto& px = *frame->pixelBuffer();
        int wrong = 0;
        std::ostringstream first;
        // Every fifth pixel: all the windows' edges lie on this grid.
        for (int y = 95; y < 390; y += 5)
            for (int x = 1725; x < 1910; x += 5) {
                const uint32_t got = rgbAt(px, area, x, y);
                const auto want = expected(x, y);
                bool ok = want ? got == *want
                               : got != kRed && got != kYellow && got != kMagenta && got != kWhite
                        && (!background || got == 0x808080);
                if (!ok && wrong++ < 5)
                    first << " (" << x << "," << y << ") is " << std::hex << got << std::dec;
            }
        EXPECT_EQ(wrong, 0) << "wrong pixels, the first:" << first.str();
    }
}

TEST_F(ScreenGrabberIntegration, WindowListChangesAfterTheStartArePickedUp)
{
    windows->create(
        1730, 500, 160, 150, kGreen, { .wmInstance = "base", .wmClass = "QvLaterBase", .pid = 0 });
    const auto first = windows->create(
        1750, 520, 60, 60, kRed, { .wmInstance = "secret", .wmClass = "QvLaterSecret", .pid = 0 });
    auto hidden = applications({ "QvLaterSecret" });
    ASSERT_EQ(hidden.size(), 1u);
    const Rect area(1720, 490, 192, 170);
    CaptureStream stream(ContentFilter::displayExcluding(display, hidden, {}), settings(area));
    Frames frames;
    frames.attach(stream);
    stream.start();
    auto shows = [&](int x, int y, uint32_t rgb) {
        return [=](const PixelBuffer& px) { return rgbAt(px, area, x, y) == rgb; };
    };
    ASSERT_TRUE(frames.waitFor(0, shows(1760, 530, kGreen)));

    // A new window of the hidden application, after the start.
    windows->create(
        1820, 560, 50, 50, kRed, { .wmInstance = "secret", .wmClass = "QvLaterSecret", .pid = 0 });
    int64_t since = HostClock::nowNanoseconds();
    EXPECT_TRUE(frames.waitFor(since, shows(1830, 570, kGreen)));

    // A new shown window over the hidden one shows; once closed, the hidden one stays hidden.
    const auto cover = windows->create(
        1745, 515, 40, 40, kBlue, { .wmInstance = "cover", .wmClass = "QvLaterCover", .pid = 0 });
    since = HostClock::nowNanoseconds();
    EXPECT_TRUE(frames.waitFor(since, shows(1760, 530, kBlue)));
    windows->destroy(cover);
    windows->sync();
    since = HostClock::nowNanoseconds();
    EXPECT_TRUE(frames.waitFor(since, [&](const PixelBuffer& px) {
        return rgbAt(px, area, 1760, 530) == kGreen && rgbAt(px, area, 1830, 570) == kGreen;
    }));
    windows->destroy(first);
    windows->sync();
    since = HostClock::nowNanoseconds();
    EXPECT_TRUE(frames.waitFor(since, shows(1760, 530, kGreen)));
    stream.stop();
    std::lock_guard lock(frames.mutex);
    EXPECT_FALSE(frames.error) << frames.error->what();
}

// One of our own override-redirect windows marked kept out of captures (as the recording panel
// is), made before the capture starts and left unmapped: the first frame after it maps hides
// it already, without waiting for the window list's next reload.
TEST_F(ScreenGrabberIntegration, AWindowOfOursMarkedKeptOutIsHiddenFromTheFirstFrameItShowsIn)
{
    windows->create(
        1730, 880, 160, 110, kGreen, { .wmInstance = "under", .wmClass = "QvUnder", .pid = 0 });
    const uint32_t panel = unmappedPanel(1760, 900, 80, 50);
    const Rect area(1720, 870, 192, 130);
    ScreenGrabber grabber(ContentFilter::displayExcluding(display, {}, {}));
    const auto before = grabber.grab(settings(area));
    ASSERT_TRUE(before);
    EXPECT_EQ(rgbAt(*before->pixels, area, 1800, 925), kGreen);

    xcb_map_window(windows->connection(), panel);
    windows->sync();
    ASSERT_EQ(screenPixel(1800, 925), kWhite) << "the panel is not on screen";
    const auto after = grabber.grab(settings(area));
    ASSERT_TRUE(after);
    EXPECT_EQ(rgbAt(*after->pixels, area, 1800, 925), kGreen) << "the panel shows in the frame";
    xcb_destroy_window(windows->connection(), panel);
    windows->sync();
}

// A window marked kept out after a window list was loaded is listed at once when the marker
// asks every refresher for a load, not at the end of the interval.
TEST_F(ScreenGrabberIntegration, AskedForALoadEveryRefresherListsANewlyMarkedWindowAtOnce)
{
    ShareableContentOptions options;
    options.keptOutWindowsWhileHidden = true;
    ShareableContentRefresher refresher(options, std::chrono::hours(1));
    const uint32_t panel = unmappedPanel(1760, 900, 80, 50);
    auto lists = [&] {
        const auto latest = refresher.latest();
        return std::any_of(latest.content->windows.begin(), latest.content->windows.end(),
            [&](const ShareableWindow& w) { return w.windowID == panel; });
    };
    EXPECT_FALSE(lists());
    ShareableContentRefresher::reloadAllNow();
    EXPECT_TRUE(qv::test::waitUntil(lists));
    xcb_destroy_window(windows->connection(), panel);
    windows->sync();
}

// A compositing manager draws a shadow around a window kept out of captures, beneath it and over
// what lies beneath (here drawn dark on the screen itself through the windows, 10 wider each
// way: as a shadow, in no window's picture); with no window and no desktop picture beneath, the
// desktop shows a plain colour. The capture rebuilds the band around the window from beneath as
// well, the desktop in that colour: where the window and its shadow lie, it shows the window
// beneath and the desktop's colour, nothing dark and nothing black.
TEST_F(
    ScreenGrabberIntegration, WhatACompositorDrawsAroundAHiddenWindowIsRebuiltInTheDesktopsColour)
{
    constexpr uint32_t kDesktop = 0x204060, kShadow = 0x101010;
    ASSERT_EQ(qv::test::runProgram({ "xsetroot", "-solid", "#204060" }).exitCode, 0);
    xcb_connection_t* c = windows->connection();
    windows->create(
        1730, 700, 100, 100, kGreen, { .wmInstance = "beneath", .wmClass = "QvBeneath", .pid = 0 });
    X11TestWindows::Options panel;
    panel.wmInstance = panel.wmClass = "QvPanel";
    panel.keptOutOfCapture = true;
    windows->create(1780, 760, 80, 60, kWhite, panel);
    windows->sync();

    const Rect area(1720, 690, 192, 160);
    ScreenGrabber grabber(ContentFilter::displayExcluding(display, {}, {}));
    // A first picture without a manager: the window beneath gets its own picture (which starts
    // as a copy of the screen only then, and is cleared).
    ASSERT_TRUE(grabber.grab(settings(area)));

    // A compositing manager takes the screen.
    const uint32_t manager = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, manager, windows->root(), 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, manager, windows->atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    const uint32_t shadow = xcb_generate_id(c);
    const uint32_t shadowValues[] = { kShadow, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS };
    xcb_create_gc(
        c, shadow, windows->root(), XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, shadowValues);
    const xcb_rectangle_t shadowBox { 1770, 750, 100, 80 };
    xcb_poly_fill_rectangle(c, windows->root(), shadow, 1, &shadowBox);
    windows->sync();
    const auto frame = grabber.grab(settings(area));
    xcb_destroy_window(c, manager);
    xcb_free_gc(c, shadow);
    xcb_clear_area(c, 1, windows->root(), 1770, 750, 100, 80);
    windows->sync();
    ASSERT_TRUE(frame);

    int wrong = 0;
    std::ostringstream first;
    for (int y = 695; y < 850; y += 3)
        for (int x = 1725; x < 1910; x += 3) {
            const bool overBeneath = x >= 1730 && x < 1830 && y >= 700 && y < 800;
            const uint32_t got = rgbAt(*frame->pixels, area, x, y);
            if (got != (overBeneath ? kGreen : kDesktop) && wrong++ < 5)
                first << " (" << x << "," << y << ") is " << std::hex << got << std::dec;
        }
    EXPECT_EQ(wrong, 0) << "wrong pixels, the first:" << first.str();
}

} // namespace
