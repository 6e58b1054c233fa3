// What a display capture paints around and beneath a window of ours it leaves out, compared with
// what the screen shows once that window is gone: on the shared server, under openbox
// (….openbox) and under openbox with picom (….picom, `picom --backend xrender -c`), where the
// capture also rebuilds the band of the compositor's shadow around it. Other programs' windows
// that no manager lists (a popup menu) and translucent 32-bit windows (blended by a compositor,
// shown as stored without one) come out as the screen shows them, and so does a translucent
// window of ours that a recording shows (the pointer's) in a picture composed on a colour.
// Windows live in x 1400..1700, y 480..720, away from the other capture tests on the server.

#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/x11/KeptOutWindows.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/ShareableContentProvider.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
            // shows instead of the root's colour.
            ASSERT_TRUE(waitUntil([&] {
                const auto corner = screen({ 0, 0, 1, 1 });
                return !corner.empty() && corner.front() != 0x204060;
            })) << "picom paints no desktop of its own";
        }
    }
    void TearDown() override
    {
        for (uint32_t id : made)
            xcb_destroy_window(c, id);
        if (windows)
            windows->sync();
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

    // A capture of `b` of the display, leaving out our kept-out windows.
    std::vector<uint32_t> capture(
        const Box& b, const std::optional<StreamConfiguration::Color>& background = std::nullopt)
    {
        StreamConfiguration config;
        config.showsCursor = false;
        config.sourceRect = Rect(b.x, b.y, b.w, b.h);
        config.width = b.w;
        config.height = b.h;
        config.backgroundColor = background;
        ScreenGrabber grabber(ContentFilter::displayExcluding(display, {}, {}));
        const auto frame = grabber.grab(config);
        std::vector<uint32_t> pixels;
        if (!frame)
            return pixels;
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) {
                const uint8_t* p = frame->pixels->row(y) + x * 4;
                pixels.push_back((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
            }
        return pixels;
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
    std::cout << "The hidden window's place and " << kBand << " px around it (" << band.w << "x"
              << band.h << "): " << wrong << " pixels unlike the screen without it; " << popupRed
              << " of the popup's pixels in the band red" << std::endl;
    EXPECT_EQ(wrong, 0) << "the first:" << firstFew;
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

} // namespace
