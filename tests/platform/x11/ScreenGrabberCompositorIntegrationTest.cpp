// What a display capture paints around and beneath a window of ours it leaves out, compared with
// what the screen shows once that window is gone: on the shared server, under openbox
// (….openbox) and under openbox with picom (….picom, `picom --backend xrender -c`), where the
// capture also rebuilds the band of the compositor's shadow around it. Other programs' windows
// that no manager lists (a popup menu) and translucent 32-bit windows (blended by a compositor,
// shown as stored without one) come out as the screen shows them, and so does a translucent
// window of ours that a recording shows (the pointer's) in a picture composed on a colour. A
// hidden window changed under a running capture shows in no picture at its former place.
// Windows live in x 1400..1700, y 480..720, away from the other capture tests on the server.

#include "DisplayVariable.h"
#include "PrivateXServer.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/x11/KeptOutWindows.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/ShareableContentProvider.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace qv::platform;
using qv::test::waitUntil;
using qv::test::X11TestWindows;

namespace {

constexpr uint32_t kGreen = 0x00C000, kRed = 0xFF0000, kWhite = 0xFFFFFF;
// Premultiplied ARGB: a dark orange at half opacity.
constexpr uint32_t kGlass = 0x80602000;

struct Box {
    int x, y, w, h;
};

class ScreenGrabberCompositorIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::test::haveX11())
            GTEST_SKIP() << "no X server (DISPLAY unset)";
        windows = std::make_unique<X11TestWindows>();
        c = windows->connection();
        ASSERT_EQ(qv::test::runProgram({ "xsetroot", "-solid", "#204060" }).exitCode, 0);
        display = ShareableContentProvider::load().displays.front();
        const char* server = std::getenv("QV_TEST_X_SERVER");
        if (server && std::string(server) == "picom") {
            // picom composites a moment after it has taken the screen: then its own desktop
            // shows instead of the root's colour, grey once no root picture is named (xsetroot
            // names a pixmap of its own, which picom shows black).
            ASSERT_EQ(
                qv::test::runProgram({ "xprop", "-root", "-remove", "_XSETROOT_ID" }).exitCode, 0);
            ASSERT_TRUE(waitUntil([&] {
                const auto corner = screen({ 0, 0, 1, 1 });
                return !corner.empty() && corner.front() != 0x204060 && corner.front() != 0;
            })) << "picom paints no desktop of its own";
        }
    }
    void TearDown() override
    {
        if (windows)
            destroyMade();
    }

    // An override-redirect window (no manager lists or moves it), of `depth` 24 or 32, filled
    // with `pixel`, of another program or of ours, mapped; a compositor draws it no shadow.
    uint32_t unmanaged(
        const Box& b, uint32_t pixel, int depth, const std::string& wmClass, bool ours)
    {
        const uint32_t id = xcb_generate_id(c);
        uint32_t visual = XCB_COPY_FROM_PARENT;
        uint32_t colormap = 0;
        if (depth == 32) {
            visual = argbVisual();
            colormap = xcb_generate_id(c);
            xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, windows->root(), visual);
        }
        // Value order: back pixel, border pixel, override redirect, colormap.
        const uint32_t values[] = { pixel, 0, 1, colormap };
        const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT
            | (depth == 32 ? uint32_t { XCB_CW_COLORMAP } : 0u);
        const uint8_t windowDepth = depth == 32 ? 32 : 0; // 0: the parent's
        xcb_create_window(c, windowDepth, id, windows->root(), static_cast<int16_t>(b.x),
            static_cast<int16_t>(b.y), static_cast<uint16_t>(b.w), static_cast<uint16_t>(b.h), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values);
        const std::string cls = wmClass + '\0' + wmClass + '\0';
        if (!wmClass.empty()) // else unnamed, as many a program's popup is
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                static_cast<uint32_t>(cls.size()), cls.data());
        if (ours) {
            const uint32_t pid = static_cast<uint32_t>(getpid());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, windows->atom("_NET_WM_PID"),
                XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        refuseShadow(id);
        xcb_map_window(c, id);
        windows->sync();
        made.push_back(id);
        return id;
    }
    // A managed window of another program (a plain one on the shared server).
    uint32_t managed(const Box& b, uint32_t rgb, const std::string& wmClass)
    {
        X11TestWindows::Options o;
        o.pid = 0;
        o.wmInstance = o.wmClass = wmClass;
        const uint32_t id = windows->create(b.x, b.y, b.w, b.h, rgb, o);
        refuseShadow(windows->topLevelOf(id));
        return id;
    }
    // A viewable child of the root whose corner is at (x, y), not made here (a menu another
    // program opened); 0 when there is none.
    uint32_t viewableChildAt(int x, int y)
    {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, windows->root()), nullptr);
        if (!tree)
            return 0;
        uint32_t found = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            if (std::find(made.begin(), made.end(), children[i]) != made.end())
                continue;
            auto* a = xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, children[i]), nullptr);
            auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && g->x == x && g->y == y)
                found = children[i];
            std::free(a);
            std::free(g);
        }
        std::free(tree);
        return found;
    }
    // A compositor's shadows of other windows are no pictures a capture could rebuild: what is
    // compared is ours alone.
    void refuseShadow(uint32_t window)
    {
        const uint32_t none = 0;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, windows->atom("_COMPTON_SHADOW"),
            XCB_ATOM_CARDINAL, 32, 1, &none);
    }
    uint32_t argbVisual()
    {
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        for (auto d = xcb_screen_allowed_depths_iterator(s); d.rem; xcb_depth_next(&d))
            if (d.data->depth == 32)
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                        return v.data->visual_id;
        return 0;
    }

    // The screen's pixels (0xRRGGBB) in `b`, row by row.
    std::vector<uint32_t> screen(const Box& b)
    {
        std::vector<uint32_t> pixels;
        auto* image = xcb_get_image_reply(c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, windows->root(), static_cast<int16_t>(b.x),
                static_cast<int16_t>(b.y), static_cast<uint16_t>(b.w), static_cast<uint16_t>(b.h),
                ~0u),
            nullptr);
        if (image && xcb_get_image_data_length(image) >= b.w * b.h * 4) {
            pixels.resize(static_cast<size_t>(b.w) * b.h);
            std::memcpy(pixels.data(), xcb_get_image_data(image), pixels.size() * 4);
            for (auto& p : pixels)
                p &= 0xFFFFFF;
        }
        std::free(image);
        return pixels;
    }
    // The screen once a compositor has painted what changed: two reads alike.
    std::vector<uint32_t> settledScreen(
        const Box& b, const std::function<bool(const std::vector<uint32_t>&)>& ready)
    {
        std::vector<uint32_t> last;
        waitUntil([&] {
            auto now = screen(b);
            const bool same = !now.empty() && now == last && ready(now);
            last = std::move(now);
            return same;
        });
        return last;
    }

    // `count` pictures of `b` from one capture of the display, leaving out our kept-out
    // windows; its first picture first.
    std::vector<std::vector<uint32_t>> captureFrames(const Box& b, int count,
        const std::optional<StreamConfiguration::Color>& background = std::nullopt)
    {
        StreamConfiguration config;
        config.showsCursor = false;
        config.sourceRect = Rect(b.x, b.y, b.w, b.h);
        config.width = b.w;
        config.height = b.h;
        config.backgroundColor = background;
        ScreenGrabber grabber(ContentFilter::displayExcluding(display, {}, {}));
        std::vector<std::vector<uint32_t>> pictures;
        for (int i = 0; i < count; ++i) {
            const auto frame = grabber.grab(config);
            if (!frame)
                return {};
            auto& pixels = pictures.emplace_back();
            for (int y = 0; y < b.h; ++y)
                for (int x = 0; x < b.w; ++x) {
                    const uint8_t* p = frame->pixels->row(y) + x * 4;
                    pixels.push_back((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
                }
        }
        return pictures;
    }
    std::vector<uint32_t> capture(
        const Box& b, const std::optional<StreamConfiguration::Color>& background = std::nullopt)
    {
        auto pictures = captureFrames(b, 1, background);
        return pictures.empty() ? std::vector<uint32_t> {} : pictures.front();
    }

    // A window of ours kept out of captures, listed in this process as the panel is (not
    // marked on the server), override-redirect, mapped on top.
    uint32_t hiddenPanel(const Box& b, uint32_t rgb)
    {
        const uint32_t panel = xcb_generate_id(c);
        const uint32_t values[] = { rgb, 1 };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, windows->root(),
            static_cast<int16_t>(b.x), static_cast<int16_t>(b.y), static_cast<uint16_t>(b.w),
            static_cast<uint16_t>(b.h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        made.push_back(panel);
        KeptOutWindows::add(panel);
        xcb_map_window(c, panel);
        windows->sync();
        return panel;
    }
    // A window of another program that a window manager decorates (a title bar above it), where
    // it asks to be; a plain window where none runs.
    uint32_t decorated(const Box& b, uint32_t rgb, const std::string& wmClass)
    {
        const uint32_t id = xcb_generate_id(c);
        // It tells when the manager has shown it (waitUntilViewable).
        const uint32_t values[] = { rgb, XCB_EVENT_MASK_VISIBILITY_CHANGE };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, windows->root(), static_cast<int16_t>(b.x),
            static_cast<int16_t>(b.y), static_cast<uint16_t>(b.w), static_cast<uint16_t>(b.h), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const std::string cls = wmClass + '\0' + wmClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            static_cast<uint32_t>(cls.size()), cls.data());
        // WM_NORMAL_HINTS: the user asked for this place and size.
        uint32_t hints[18] = { 1 | 2, static_cast<uint32_t>(b.x), static_cast<uint32_t>(b.y),
            static_cast<uint32_t>(b.w), static_cast<uint32_t>(b.h) };
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(c, id);
        made.push_back(id);
        if (managedServer()) {
            windows->waitUntilViewable(id);
            refuseShadow(windows->topLevelOf(id));
            managedMade.push_back(id);
        }
        windows->sync();
        return id;
    }
    // Destroys the windows made so far, and waits until a window manager has let go of them.
    void destroyMade()
    {
        for (uint32_t id : made) {
            KeptOutWindows::remove(id);
            if (std::find(managedMade.begin(), managedMade.end(), id) == managedMade.end())
                xcb_destroy_window(c, id);
        }
        made.clear();
        windows->destroy(managedMade); // and waits until the manager has let go of them
        managedMade.clear();
        windows->sync();
    }
    static bool managedServer()
    {
        const char* server = std::getenv("QV_TEST_X_SERVER");
        return server && (std::string(server) == "openbox" || std::string(server) == "picom");
    }

    // The pixels of `inside` (within `b`) where two pictures of `b` differ by more than the
    // rounding of a blend, with the first few named.
    static int differing(const Box& b, const std::vector<uint32_t>& got,
        const std::vector<uint32_t>& want, const Box& inside, std::string& firstFew)
    {
        std::ostringstream first;
        int count = 0;
        for (int y = inside.y; y < inside.y + inside.h; ++y)
            for (int x = inside.x; x < inside.x + inside.w; ++x) {
                const size_t i = static_cast<size_t>(y - b.y) * b.w + (x - b.x);
                int most = 0;
                for (int shift : { 0, 8, 16 })
                    most = std::max(most,
                        std::abs(int((got[i] >> shift) & 0xFF) - int((want[i] >> shift) & 0xFF)));
                if (most > 2 && count++ < 5)
                    first << " (" << x << "," << y << ") " << std::hex << got[i] << " for "
                          << want[i] << std::dec;
            }
        firstFew = first.str();
        return count;
    }

    std::unique_ptr<X11TestWindows> windows;
    xcb_connection_t* c = nullptr;
    ShareableDisplay display;
    std::vector<uint32_t> made;
    std::vector<uint32_t> managedMade;
};

// A window of ours that this process lists as kept out (not marked on the server, made after
// any window list), over a translucent window of another program that lies over an opaque one
// and the bare desktop, with another program's popup menu 4 px to its right: at the window's
// place and in the band a compositor's shadow reaches around it, the capture holds what the
// screen shows once the window is gone, the popup red and the translucent window blended.
TEST_F(ScreenGrabberCompositorIntegration,
    AroundAHiddenWindowOtherProgramsPopupsAndTranslucentWindowsShowAsOnScreen)
{
    if (!argbVisual())
        GTEST_SKIP() << "the server offers no 32-bit visual";
    const Box area { 1400, 480, 300, 240 };
    managed({ 1420, 500, 90, 200 }, kGreen, "QvBeneath");
    unmanaged({ 1450, 540, 180, 110 }, kGlass, 32, "QvGlass", false);
    const Box panelBox { 1480, 560, 80, 50 };
    const Box popupBox { panelBox.x + panelBox.w + 4, 570, 50, 60 };
    const uint32_t panel = xcb_generate_id(c);
    const uint32_t white[] = { kWhite, 1 };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, windows->root(), panelBox.x, panelBox.y,
        panelBox.w, panelBox.h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, white);
    made.push_back(panel);
    KeptOutWindows::add(panel);
    xcb_map_window(c, panel);
    unmanaged(popupBox, kRed, 24, "QvMenu", false);

    const auto at = [&](const std::vector<uint32_t>& picture, int x, int y) {
        return picture[static_cast<size_t>(y - area.y) * area.w + (x - area.x)];
    };
    settledScreen(area, [&](const std::vector<uint32_t>& now) {
        return at(now, panelBox.x + 5, panelBox.y + 5) == kWhite
            && at(now, popupBox.x + 5, popupBox.y + 5) == kRed;
    });
    const auto captured = capture(area);
    KeptOutWindows::remove(panel);
    ASSERT_FALSE(captured.empty());

    xcb_unmap_window(c, panel);
    windows->sync();
    const auto expected = settledScreen(area, [&](const std::vector<uint32_t>& now) {
        return at(now, panelBox.x + 5, panelBox.y + 5) != kWhite;
    });
    ASSERT_FALSE(expected.empty());

    constexpr int kBand = 48;
    const Box band { panelBox.x - kBand, panelBox.y - kBand, panelBox.w + 2 * kBand,
        panelBox.h + 2 * kBand };
    std::string firstFew;
    const int wrong = differing(area, captured, expected, band, firstFew);
    int popupRed = 0;
    for (int y = popupBox.y; y < std::min(popupBox.y + popupBox.h, band.y + band.h); ++y)
        for (int x = popupBox.x; x < band.x + band.w; ++x)
            popupRed += at(captured, x, y) == kRed;
    const int popupInBand = (std::min(popupBox.x + popupBox.w, band.x + band.w) - popupBox.x)
        * (std::min(popupBox.y + popupBox.h, band.y + band.h) - popupBox.y);
    std::cout << "The hidden window's place and " << kBand << " px around it (" << band.w << "x"
              << band.h << "): " << wrong << " pixels unlike the screen without it; " << popupRed
              << " of the popup's " << popupInBand << " pixels in the band red" << std::endl;
    EXPECT_EQ(wrong, 0) << "the first:" << firstFew;
    EXPECT_EQ(popupRed, popupInBand);
}

// A translucent window of ours that a recording shows (the pointer's, 48 x 48), over another
// program's window, in a picture composed on a colour: as the screen shows it there, blended
// where a compositor blends it, never its square.
TEST_F(ScreenGrabberCompositorIntegration,
    OurTranslucentPointerWindowShowsAsOnScreenInAComposedPicture)
{
    if (!argbVisual())
        GTEST_SKIP() << "the server offers no 32-bit visual";
    const Box area { 1400, 480, 300, 240 };
    managed({ 1420, 500, 200, 200 }, kGreen, "QvBeneath");
    const Box pointer { 1500, 580, 48, 48 };
    unmanaged(pointer, kGlass, 32, "QvPointer", true);
    // Both windows painted: a compositor may show its bare desktop a moment after they map.
    const auto at = [&](const std::vector<uint32_t>& picture, int x, int y) {
        return picture[static_cast<size_t>(y - area.y) * area.w + (x - area.x)];
    };
    const auto expected = settledScreen(area, [&](const std::vector<uint32_t>& now) {
        return at(now, 1425, 505) == kGreen && at(now, pointer.x + 5, pointer.y + 5) != kGreen;
    });
    ASSERT_FALSE(expected.empty());
    const auto captured = capture(area, StreamConfiguration::Color { 0.5, 0.5, 0.5, 1 });
    ASSERT_FALSE(captured.empty());
    std::string firstFew;
    const int wrong = differing(area, captured, expected, pointer, firstFew);
    std::cout << "The pointer's window (48x48): " << wrong << " pixels unlike the screen"
              << std::endl;
    EXPECT_EQ(wrong, 0) << "the first:" << firstFew;
}

// A shaped window of ours that a recording shows (a click's ring), over a window of ours left
// out: outside its shape the picture holds what lies beneath both, as the screen shows it once
// the hidden one is gone, with or without a compositor (without one, the ring's square shows
// the hidden window there).
TEST_F(ScreenGrabberCompositorIntegration, OutsideAShownWindowsShapeWhatLiesBeneathShows)
{
    const Box area { 1400, 480, 300, 240 };
    managed({ 1420, 500, 200, 200 }, kGreen, "QvBeneath");
    const Box panelBox { 1480, 560, 80, 50 };
    const uint32_t panel = hiddenPanel(panelBox, kWhite);
    const Box ringBox { 1490, 540, 100, 100 };
    const uint32_t ring = unmanaged(ringBox, kRed, 24, "QvRing", true);
    const xcb_rectangle_t ringShape[]
        = { { 0, 0, 100, 10 }, { 0, 90, 100, 10 }, { 0, 10, 10, 80 }, { 90, 10, 10, 80 } };
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
        ring, 0, 0, 4, ringShape);
    windows->sync();
    const auto at = [&](const std::vector<uint32_t>& picture, int x, int y) {
        return picture[static_cast<size_t>(y - area.y) * area.w + (x - area.x)];
    };
    settledScreen(area, [&](const std::vector<uint32_t>& now) {
        return at(now, ringBox.x + 2, ringBox.y + 2) == kRed
            && at(now, panelBox.x + 40, panelBox.y + 40) == kWhite;
    });
    const auto captured = capture(area);
    ASSERT_FALSE(captured.empty());
    xcb_unmap_window(c, panel);
    windows->sync();
    const auto expected = settledScreen(area, [&](const std::vector<uint32_t>& now) {
        return at(now, panelBox.x + 40, panelBox.y + 40) != kWhite;
    });
    std::string firstFew;
    const int wrong = differing(area, captured, expected, ringBox, firstFew);
    std::cout << "The ring's square (100x100) over the hidden window: " << wrong
              << " pixels unlike the screen without it" << std::endl;
    EXPECT_EQ(wrong, 0) << "the first:" << firstFew;
}

// What lies beneath a window of ours left out, of each kind the screen stacks, and in the band
// a compositor's shadow reaches around it, comes out in every picture as the screen shows it
// once the window is gone, the first picture included: another program's title bar (a plain
// window's top where no manager runs), the window manager's root menu (another program's
// unnamed popup where none runs), a window faded by its opacity property, and a translucent
// 32-bit window over the whole band, with only the desktop beneath it.
TEST_F(ScreenGrabberCompositorIntegration, WhatLiesBeneathAHiddenWindowShowsAsOnScreen)
{
    if (!argbVisual())
        GTEST_SKIP() << "the server offers no 32-bit visual";
    constexpr uint32_t kPanel = 0xFF00FF;
    constexpr int kBand = 48;
    const Box area { 1400, 480, 300, 240 };
    const Box panelBox { 1480, 560, 80, 50 };
    const Box band { panelBox.x - kBand, panelBox.y - kBand, panelBox.w + 2 * kBand,
        panelBox.h + 2 * kBand };
    const auto at = [&](const std::vector<uint32_t>& picture, int x, int y) {
        return picture[static_cast<size_t>(y - area.y) * area.w + (x - area.x)];
    };
    uint32_t menu = 0;
    const auto openRootMenu = [&] {
        // A right press on the desktop: openbox's menu opens at the pointer.
        ASSERT_EQ(
            qv::test::runProgram({ "xdotool", "mousemove", "1470", "550", "click", "3" }).exitCode,
            0);
        ASSERT_TRUE(waitUntil([&] {
            menu = viewableChildAt(1470, 550);
            return menu != 0;
        })) << "no menu opened";
        refuseShadow(menu);
    };
    struct Case {
        std::string name;
        std::function<void()> beneath;
    };
    const std::vector<Case> cases = {
        { "another program's title bar",
            [&] {
                decorated({ 1450, 575, 200, 120 }, kGreen, "QvTitled");
            } },
        { managedServer() ? "the window manager's root menu" : "another program's unnamed popup",
            [&] {
                if (managedServer())
                    openRootMenu();
                else
                    unmanaged({ 1470, 550, 110, 140 }, kRed, 24, "", false);
            } },
        { "a window faded by its opacity property",
            [&] {
                managed({ 1420, 500, 200, 200 }, kGreen, "QvBeneath");
                const uint32_t faded
                    = unmanaged({ 1460, 540, 120, 90 }, kRed, 24, "QvFaded", false);
                const uint32_t half = 0x80000000u;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, faded,
                    windows->atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, 1, &half);
                windows->sync();
            } },
        { "a translucent window over the whole band",
            [&] {
                unmanaged({ 1420, 500, 200, 170 }, kGlass, 32, "QvGlass", false);
            } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.beneath();
        const uint32_t panel = hiddenPanel(panelBox, kPanel);
        settledScreen(area, [&](const std::vector<uint32_t>& now) {
            return at(now, panelBox.x + 5, panelBox.y + 5) == kPanel;
        });
        const auto pictures = captureFrames(area, 3);
        ASSERT_EQ(pictures.size(), 3u);
        xcb_unmap_window(c, panel);
        windows->sync();
        const auto expected = settledScreen(area, [&](const std::vector<uint32_t>& now) {
            return at(now, panelBox.x + 5, panelBox.y + 5) != kPanel;
        });
        ASSERT_FALSE(expected.empty());
        for (size_t i = 0; i < pictures.size(); ++i) {
            std::string firstFew;
            const int wrong = differing(area, pictures[i], expected, band, firstFew);
            std::cout << test.name << ", picture " << i + 1 << ": " << wrong << " of the "
                      << band.w * band.h << " pixels in and around the hidden window unlike the "
                      << "screen without it" << std::endl;
            EXPECT_EQ(wrong, 0) << "picture " << i + 1 << ", the first:" << firstFew;
        }
        if (menu) {
            qv::test::runProgram({ "xdotool", "key", "Escape" });
            EXPECT_TRUE(waitUntil([&] { return viewableChildAt(1470, 550) != menu; }));
            menu = 0;
        }
        destroyMade();
    }
}

// A window manager that exited leaves its stacking list on the root, naming none of the windows
// mapped since, and its check window gone: the list is not taken, a window mapped later is
// listed, and it shows beneath a window of ours left out. On a server of its own, since the
// root's lists are the other tests' too.
TEST_F(ScreenGrabberCompositorIntegration, AStackingListLeftByAWindowManagerThatIsGoneIsNotTaken)
{
    if (managedServer())
        GTEST_SKIP() << "run once, on a server of its own";
    qv::test::PrivateXServer server;
    if (server.name().empty())
        GTEST_SKIP() << "no private X server";
    qv::test::DisplayVariable onServer(server.name().c_str());
    X11TestWindows there;
    xcb_connection_t* own = there.connection();
    const uint32_t root = there.root();
    const uint32_t check = xcb_generate_id(own);
    xcb_create_window(own, XCB_COPY_FROM_PARENT, check, root, -100, -100, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    for (uint32_t on : { root, check })
        xcb_change_property(own, XCB_PROP_MODE_REPLACE, on, there.atom("_NET_SUPPORTING_WM_CHECK"),
            XCB_ATOM_WINDOW, 32, 1, &check);
    for (const char* list : { "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST" })
        xcb_change_property(
            own, XCB_PROP_MODE_REPLACE, root, there.atom(list), XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_destroy_window(own, check);

    const uint32_t later = xcb_generate_id(own);
    const uint32_t green = kGreen;
    xcb_create_window(own, XCB_COPY_FROM_PARENT, later, root, 100, 100, 300, 200, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &green);
    const std::string cls = std::string("QvLater") + '\0' + "QvLater" + '\0';
    xcb_change_property(own, XCB_PROP_MODE_REPLACE, later, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        static_cast<uint32_t>(cls.size()), cls.data());
    xcb_map_window(own, later);
    const uint32_t panel = xcb_generate_id(own);
    const uint32_t values[] = { kWhite, 1 };
    xcb_create_window(own, XCB_COPY_FROM_PARENT, panel, root, 150, 150, 80, 50, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    KeptOutWindows::add(panel);
    xcb_map_window(own, panel);
    there.sync();

    const auto content = ShareableContentProvider::load();
    EXPECT_TRUE(std::any_of(content.windows.begin(), content.windows.end(),
        [&](const ShareableWindow& w) { return w.windowID == later; }))
        << "the window mapped after the manager left is not listed";
    StreamConfiguration config;
    config.showsCursor = false;
    config.sourceRect = Rect(100, 100, 300, 200);
    config.width = 300;
    config.height = 200;
    ScreenGrabber grabber(ContentFilter::displayExcluding(content.displays.front(), {}, {}));
    const auto frame = grabber.grab(config);
    KeptOutWindows::remove(panel);
    ASSERT_TRUE(frame);
    int notGreen = 0;
    for (int y = 40; y < 110; ++y)
        for (int x = 40; x < 140; ++x) {
            const uint8_t* p = frame->pixels->row(y) + x * 4;
            notGreen += ((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]) != kGreen;
        }
    EXPECT_EQ(notGreen, 0) << "of the hidden window's place and around it, 100x70";
}

} // namespace

// A window of ours that another program changes (a window manager moving or resizing it) while
// a capture runs: a compositor shows it where it was until its next repaint, after the server
// has it elsewhere. The picture taken at once after each change holds nothing of it.
TEST_F(ScreenGrabberCompositorIntegration, WhereAWindowOfOursLayAMomentAgoNothingOfItShows)
{
    const Box area { 1300, 480, 420, 90 };
    const uint32_t panel = hiddenPanel({ 1400, 500, 300, 50 }, kRed);
    settledScreen(area, [&](const std::vector<uint32_t>& pixels) {
        return std::count(pixels.begin(), pixels.end(), kRed) == 300 * 50;
    });
    StreamConfiguration config;
    config.showsCursor = false;
    config.sourceRect = Rect(area.x, area.y, area.w, area.h);
    config.width = area.w;
    config.height = area.h;
    ScreenGrabber grabber(ContentFilter::displayExcluding(display, {}, {}));
    ASSERT_TRUE(grabber.grab(config));
    auto redIn = [&](const ScreenGrabber::Frame& frame) {
        int red = 0;
        for (int y = 0; y < area.h; ++y)
            for (int x = 0; x < area.w; ++x) {
                const uint8_t* p = frame.pixels->row(y) + x * 4;
                red += ((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]) == kRed;
            }
        return red;
    };
    // Narrowed by 100 px from the left, beyond a compositor's shadow band, and back.
    for (int round = 0; round < 10; ++round) {
        const bool narrow = round % 2 == 0;
        const uint32_t values[] = { narrow ? 1500u : 1400u, narrow ? 200u : 300u };
        xcb_configure_window(c, panel, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_WIDTH, values);
        windows->sync();
        const auto frame = grabber.grab(config);
        ASSERT_TRUE(frame);
        EXPECT_EQ(redIn(*frame), 0) << "round " << round + 1;
        settledScreen(area, [&](const std::vector<uint32_t>& pixels) {
            return std::count(pixels.begin(), pixels.end(), kRed) == (narrow ? 200 : 300) * 50;
        });
    }
}
