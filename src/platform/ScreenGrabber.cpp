/*
 * Takes single pictures of a display or a window from the X server and turns them into BGRA
 * frames. The constructor checks the target and warms up the window list and shared memory; grab()
 * then finds the area in global coordinates, reads or composes its pixels, draws the cursor and
 * scales if the output size differs. read() is the one way pixels come in, through shared memory
 * or plain requests. Window lists are cached briefly, while geometry is asked for afresh. A target
 * that is gone raises CaptureStreamError; one merely not viewable yields no frame.
 */
#include "platform/ScreenGrabber.h"

#include "platform/CursorImage.h"
#include "platform/ShareableContentProvider.h"
#include "platform/X11Connection.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace qv::platform {
namespace {

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
// xcb hands out replies from malloc that the caller must free; this does so on every return path,
// and a null reply needs no special case.
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

std::string hexId(uint32_t id)
{
    // For example, 255 becomes "0xff", the notation X tools use for window ids.
    std::ostringstream s;
    s << "0x" << std::hex << id;
    return s.str();
}

struct IRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    // {0, 0, 100, 100} and {60, 40, 100, 100} give {60, 40, 40, 60}. Rectangles that merely touch
    // give the empty one.
    IRect intersect(const IRect& o) const
    {
        int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
        return x1 > x0 && y1 > y0 ? IRect{x0, y0, x1 - x0, y1 - y0} : IRect{};
    }
    static IRect from(const Rect& r)
    {
        // Positions are rounded down and not toward zero, because a display left of or above the
        // origin has negative ones: -0.5 becomes -1. Sizes are cut to whole pixels.
        return {static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                static_cast<int>(r.width), static_cast<int>(r.height)};
    }
};

// A shared-memory segment the server writes images into. Detached and removed on destruction.
class ShmSegment {
public:
    // Does not throw: on a failure at any step m_addr stays null, and ok() tells the caller.
    ShmSegment(xcb_connection_t* c, size_t bytes) : m_connection(c)
    {
        m_id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (m_id < 0)
            return;
        void* addr = shmat(m_id, nullptr, 0);
        // Marked for removal at once: it goes away when the last user detaches, even on a crash.
        shmctl(m_id, IPC_RMID, nullptr);
        if (addr == reinterpret_cast<void*>(-1))
            return;
        m_addr = static_cast<uint8_t*>(addr);
        m_seg = xcb_generate_id(c);
        // The checked form waits for the server's answer, so a refusal shows here and not at the
        // first image. Linux allows attaching by id after the removal mark as long as this process
        // still has the segment mapped.
        auto cookie = xcb_shm_attach_checked(c, m_seg, static_cast<uint32_t>(m_id), 0);
        if (auto* err = xcb_request_check(c, cookie)) {
            std::free(err);
            // Ours was the last mapping, so this also frees the segment.
            shmdt(m_addr);
            m_addr = nullptr;
            return;
        }
        m_bytes = bytes;
    }
    ~ShmSegment()
    {
        // Null when the constructor failed, and then nothing is left to undo.
        if (m_addr) {
            xcb_shm_detach(m_connection, m_seg);
            // Sends the detach request out now; while it waits in the buffer, the server keeps its
            // mapping and the memory stays in use.
            xcb_flush(m_connection);
            shmdt(m_addr);
        }
    }
    bool ok() const { return m_addr != nullptr; }
    size_t bytes() const { return m_bytes; }
    uint8_t* data() const { return m_addr; }
    uint32_t seg() const { return m_seg; }

private:
    xcb_connection_t* m_connection;
    int m_id = -1;
    uint8_t* m_addr = nullptr;
    uint32_t m_seg = 0;
    size_t m_bytes = 0;
};

// Copies 32-bit pixels into a BGRA frame with the alpha made opaque (depth-24 pictures leave
// that byte undefined).
void copyOpaque(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy)
{
    // Nothing is clipped here: the caller must make sure that w by h pixels at (dx, dy) fit into
    // dst.
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcStride);
        uint32_t* d = reinterpret_cast<uint32_t*>(dst.row(dy + y)) + dx;
        for (int x = 0; x < w; ++x)
            d[x] = s[x] | 0xFF000000u;
    }
}

void fillRect(PixelBuffer& dst, const IRect& r, uint32_t bgra)
{
    // Does not clip either; r must lie within dst.
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint32_t* d = reinterpret_cast<uint32_t*>(dst.row(y)) + r.x;
        std::fill(d, d + r.w, bgra);
    }
}

uint32_t packColor(const std::optional<StreamConfiguration::Color>& c)
{
    // No colour means opaque black.
    if (!c)
        return 0xFF000000u;
    // Clamped first, so values outside 0 to 1 cannot spill into the neighbouring channel when
    // shifted.
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    // Half-transparent pure red: 0.5 * 255 rounds to 128, for alpha and for red * alpha, which
    // gives 0x80800000.
    uint32_t a = byte(c->alpha);
    // Premultiplied, as the encoders' alpha paths expect.
    return (a << 24) | (byte(c->red * c->alpha) << 16) | (byte(c->green * c->alpha) << 8) | byte(c->blue * c->alpha);
}

} // namespace

struct ScreenGrabber::Impl {
    ContentFilter filter;
    // Must be declared before shm: members are destroyed in reverse order, and the segment still
    // needs the connection to detach.
    X11Connection x;
    std::unique_ptr<ShmSegment> shm;
    // Set once a segment could not be made; from then on every read uses plain GetImage without
    // trying again.
    bool shmBroken = false;
    // Windows this connection has redirected, so that each is redirected once and the destructor
    // can undo it.
    std::set<uint32_t> redirected;
    ShareableContentSnapshot content;
    // Zero since the epoch means that no list was loaded yet.
    std::chrono::steady_clock::time_point contentLoaded;
    std::unique_ptr<PixelBufferPool> pool;
    std::unique_ptr<PixelBuffer> canvas;
    std::unique_ptr<SwsContext, SwsDeleter> sws;

    // A function try block, because the connection is opened while the members are built and a try
    // inside the body would miss it. Callers then have a single error type to catch.
    explicit Impl(ContentFilter f) try : filter(std::move(f)), x() {
    } catch (const X11Error& e) {
        throw CaptureStreamError(CaptureStreamError::Code::ConnectionFailed, e.what());
    }

    ~Impl()
    {
        for (uint32_t w : redirected)
            xcb_composite_unredirect_window(x.raw(), w, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        shm.reset();
        x.flush();
    }

    void checkConnection()
    {
        // A null reply alone does not tell a refused request from a dead connection, so callers
        // ask here to separate the two.
        if (x.hasError())
            throw CaptureStreamError(CaptureStreamError::Code::ConnectionFailed,
                                     "The connection to the X server was lost");
    }

    // Reads a part of a drawable into dst at (dx, dy). False when the server refuses.
    bool read(uint32_t drawable, int sx, int sy, int w, int h, PixelBuffer& dst, int dx, int dy)
    {
        // Nothing to read counts as success, and a zero-sized request never reaches the server.
        if (w <= 0 || h <= 0)
            return true;
        const size_t bytes = static_cast<size_t>(w) * h * 4;
        if (x.hasShm() && !shmBroken) {
            // The segment only grows: it is kept for smaller reads and replaced for a larger one.
            // The minimum of 1920 x 1080 x 4 = 8,294,400 bytes spares small windows a new segment
            // each time they are enlarged a little.
            if (!shm || shm->bytes() < bytes) {
                shm.reset();
                auto seg = std::make_unique<ShmSegment>(x.raw(), std::max(bytes, static_cast<size_t>(1920) * 1080 * 4));
                if (seg->ok())
                    shm = std::move(seg);
                else
                    shmBroken = true; // e.g. a server on another machine
            }
            if (shm) {
                auto cookie = xcb_shm_get_image(x.raw(), drawable, static_cast<int16_t>(sx), static_cast<int16_t>(sy),
                                                static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u,
                                                XCB_IMAGE_FORMAT_Z_PIXMAP, shm->seg(), 0);
                // Waiting for the reply is what makes the memory ready: the server has written the
                // image by the time it answers.
                Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(x.raw(), cookie, nullptr));
                // Below depth 24 the pixels may not be 32 bits wide, which copyOpaque() relies on.
                // A refusal here is final for this read; GetImage would meet the same drawable.
                if (!reply || reply->depth < 24)
                    return false;
                copyOpaque(shm->data(), w * 4, w, h, dst, dx, dy);
                return true;
            }
        }
        // Plain GetImage, in bands that stay below the request size limit.
        const int bandRows = std::max(1, static_cast<int>((4u << 20) / (static_cast<size_t>(w) * 4)));
        for (int y = 0; y < h; y += bandRows) {
            int rows = std::min(bandRows, h - y);
            auto cookie = xcb_get_image(x.raw(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(sx),
                                        static_cast<int16_t>(sy + y), static_cast<uint16_t>(w),
                                        static_cast<uint16_t>(rows), ~0u);
            Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(x.raw(), cookie, nullptr));
            if (!reply || reply->depth < 24 ||
                xcb_get_image_data_length(reply.get()) < w * rows * 4)
                return false;
            copyOpaque(xcb_get_image_data(reply.get()), w * 4, w, rows, dst, dx, dy + y);
        }
        return true;
    }

    struct Geometry {
        IRect frame;   // global
        bool viewable = false;
    };

    // Current geometry of a window; none when the window no longer exists.
    std::optional<Geometry> geometry(uint32_t window)
    {
        // All three requests go out before the first reply is awaited, so they cost about one
        // round trip instead of three.
        auto attrCookie = xcb_get_window_attributes(x.raw(), window);
        auto geoCookie = xcb_get_geometry(x.raw(), window);
        // xcb_get_geometry gives a position relative to the parent, often a window manager's
        // frame; translating the window's (0, 0) to the root gives the global one.
        auto transCookie = xcb_translate_coordinates(x.raw(), window, x.root(), 0, 0);
        Reply<xcb_get_window_attributes_reply_t> attr(xcb_get_window_attributes_reply(x.raw(), attrCookie, nullptr));
        Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(x.raw(), geoCookie, nullptr));
        Reply<xcb_translate_coordinates_reply_t> trans(xcb_translate_coordinates_reply(x.raw(), transCookie, nullptr));
        // Must come before the null check, or a lost connection would be taken for a closed
        // window.
        checkConnection();
        if (!attr || !geo || !trans)
            return std::nullopt;
        return Geometry{{trans->dst_x, trans->dst_y, geo->width, geo->height}, attr->map_state == XCB_MAP_STATE_VIEWABLE};
    }

    // Draws the part of a window that lies in `clip` (global) into the canvas whose top-left
    // is at `origin` (global). The window's own pixmap is read, so what covers it is ignored.
    bool drawWindow(uint32_t window, const IRect& frame, const IRect& clip, PixelBuffer& canvas, int originX, int originY)
    {
        IRect part = frame.intersect(clip);
        if (part.empty())
            return true;
        // Without the Composite extension there is no separate window picture; the screen is read
        // at that place, and windows lying on top appear too.
        if (!x.hasComposite())
            return read(x.root(), part.x, part.y, part.w, part.h, canvas, part.x - originX, part.y - originY);
        // insert() tells whether the id is new, so the redirect request is sent the first time
        // only.
        if (redirected.insert(window).second)
            xcb_composite_redirect_window(x.raw(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        // Named anew for each draw, because the server gives a window a new pixmap when it is
        // resized or mapped again; an old name would keep showing the old content.
        uint32_t pixmap = xcb_generate_id(x.raw());
        auto cookie = xcb_composite_name_window_pixmap_checked(x.raw(), window, pixmap);
        if (auto* err = xcb_request_check(x.raw(), cookie)) {
            std::free(err);
            return false;
        }
        // The source is relative to the window, the target to the canvas. A window at (100, 50) on
        // a canvas whose origin is (80, 0), drawn from its corner, is read from (0, 0) and lands
        // at (20, 50).
        bool ok = read(pixmap, part.x - frame.x, part.y - frame.y, part.w, part.h, canvas, part.x - originX, part.y - originY);
        // Releases the name whether or not the read worked; otherwise each frame would leave a
        // pixmap behind on the server.
        xcb_free_pixmap(x.raw(), pixmap);
        return ok;
    }

    // The desktop picture under every window: the root's background pixmap when a wallpaper
    // setter published one, else black.
    void drawDesktopPicture(const IRect& clip, PixelBuffer& canvas, int originX, int originY)
    {
        IRect local{clip.x - originX, clip.y - originY, clip.w, clip.h};
        auto ids = x.cardinalsProperty(x.root(), x.atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP);
        // The property can outlive its pixmap; the read is then refused, and black is painted as
        // if nothing had been published.
        if (!ids.empty() && ids.front() != 0 && read(ids.front(), clip.x, clip.y, clip.w, clip.h, canvas, local.x, local.y))
            return;
        fillRect(canvas, local, 0xFF000000u);
    }

    const ShareableContentSnapshot& windows()
    {
        auto now = std::chrono::steady_clock::now();
        // Loading the list is too costly for each frame, so stacking order and new windows may lag
        // by up to half a second. The returned reference shows the list in place: a later call can
        // replace its contents.
        if (contentLoaded.time_since_epoch().count() == 0 || now - contentLoaded > std::chrono::milliseconds(500)) {
            ShareableContentOptions options;
            options.onScreenWindowsOnly = true;
            content = ShareableContentProvider::load(x, options);
            contentLoaded = now;
            checkConnection();
        }
        return content;
    }

    static bool listed(const std::vector<ShareableWindow>& list, uint32_t id)
    {
        return std::any_of(list.begin(), list.end(), [&](const ShareableWindow& w) { return w.windowID == id; });
    }

    bool shown(const ShareableWindow& w) const
    {
        // Stands before the filter, so a window marked this way stays out of display captures even
        // when it is listed for inclusion.
        if (w.isKeptOutOfCapture)
            return false;
        auto ownedBy = [&](const std::vector<ShareableApplication>& apps) {
            return w.owningApplication &&
                   std::any_of(apps.begin(), apps.end(), [&](const ShareableApplication& a) { return a.sameAs(*w.owningApplication); });
        };
        switch (filter.kind()) {
        case ContentFilter::Kind::DisplayExcluding:
            if (listed(filter.windows(), w.windowID))
                return false;
            // The desktop window remains although its application is excluded, so the picture
            // keeps its backdrop.
            return w.kind == WindowKind::Desktop || !ownedBy(filter.applications());
        case ContentFilter::Kind::DisplayIncludingWindows:
            return listed(filter.windows(), w.windowID);
        case ContentFilter::Kind::DisplayIncludingApplications:
            return ownedBy(filter.applications()) && !listed(filter.windows(), w.windowID);
        case ContentFilter::Kind::Window:
            return w.windowID == filter.window().windowID;
        }
        return false;
    }

    // Composes the canvas (global rect g) from window pixmaps bottom to top, within `clip`.
    void compose(const IRect& g, const IRect& clip, PixelBuffer& canvas, const std::optional<StreamConfiguration::Color>& background)
    {
        // The same area as clip, but relative to the canvas, as fillRect() expects.
        IRect local{clip.x - g.x, clip.y - g.y, clip.w, clip.h};
        if (background)
            fillRect(canvas, local, packColor(background));
        else
            drawDesktopPicture(clip, canvas, g.x, g.y);
        const auto& list = windows().windows; // front to back
        // Back to front, so that nearer windows paint over those behind them.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (!shown(*it))
                continue;
            // A colour background stands in for the desktop windows.
            if (background && it->kind == WindowKind::Desktop && filter.kind() == ContentFilter::Kind::DisplayExcluding)
                continue;
            // The listed frame may be up to half a second old, so position and visibility are
            // asked for again right before drawing.
            auto geo = geometry(it->windowID);
            if (!geo) {
                // In this mode shown() passes just windows the caller named, so finding one gone
                // is an error. In other modes a window that closed after the list was loaded is
                // simply skipped.
                if (filter.kind() == ContentFilter::Kind::DisplayIncludingWindows && it->kind != WindowKind::Desktop)
                    throw CaptureStreamError(CaptureStreamError::Code::WindowUnavailable,
                                             "The captured window is no longer available",
                                             {{"window", hexId(it->windowID)}});
                continue;
            }
            // A failed draw is passed over: what was painted beneath stays visible there.
            if (geo->viewable)
                drawWindow(it->windowID, geo->frame, clip, canvas, g.x, g.y);
        }
    }

    void ensurePool(int w, int h)
    {
        // Buffers of a pool share one size, so a change of output size needs a new pool.
        if (!pool || pool->width() != w || pool->height() != h)
            pool = std::make_unique<PixelBufferPool>(w, h, 6);
    }

    PixelBuffer& canvasOf(int w, int h)
    {
        // Kept between frames to save the allocation. It still holds the previous picture, so each
        // path in grab() must paint the whole area.
        if (!canvas || canvas->width() != w || canvas->height() != h)
            canvas = std::make_unique<PixelBuffer>(w, h);
        return *canvas;
    }

    void scale(const PixelBuffer& src, PixelBuffer& dst, const IRect& dstRect)
    {
        // release() hands the old context over, because sws_getCachedContext() either returns it
        // again when nothing changed or frees it and makes another. Keeping ownership here would
        // free it twice.
        sws.reset(sws_getCachedContext(sws.release(), src.width(), src.height(), AV_PIX_FMT_BGRA, dstRect.w,
                                       dstRect.h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!sws)
            throw CaptureStreamError(CaptureStreamError::Code::InvalidParameter, "The frame could not be scaled");
        const uint8_t* srcPlanes[4] = {src.data(), nullptr, nullptr, nullptr};
        int srcStrides[4] = {src.stride(), 0, 0, 0};
        // Starts at the rectangle's corner, at 4 bytes per pixel, while the stride stays that of
        // the full buffer; pixels outside dstRect are left alone.
        uint8_t* dstPlanes[4] = {dst.row(dstRect.y) + dstRect.x * 4, nullptr, nullptr, nullptr};
        int dstStrides[4] = {dst.stride(), 0, 0, 0};
        sws_scale(sws.get(), srcPlanes, srcStrides, 0, src.height(), dstPlanes, dstStrides);
    }

    std::optional<Frame> grab(const StreamConfiguration& config)
    {
        checkConnection();
        const bool isWindow = filter.kind() == ContentFilter::Kind::Window;
        IRect g;
        if (isWindow) {
            auto geo = geometry(filter.window().windowID);
            if (!geo)
                throw CaptureStreamError(CaptureStreamError::Code::WindowUnavailable,
                                         "The captured window is no longer available",
                                         {{"window", hexId(filter.window().windowID)}});
            // An unmapped or minimised window is no error: the stream passes over the slot and
            // tries again at the next one.
            if (!geo->viewable)
                return std::nullopt;
            g = geo->frame;
        } else {
            g = IRect::from(filter.display().frame);
            if (!config.sourceRect.isEmpty()) {
                IRect area = IRect::from(config.sourceRect);
                // sourceRect is relative to the display: (100, 50) on a display at (1920, 0)
                // becomes (2020, 50). The intersection then cuts off what reaches past the
                // display's edge. Window captures ignore sourceRect.
                area.x += g.x;
                area.y += g.y;
                g = g.intersect(area);
            }
        }
        if (g.empty())
            throw CaptureStreamError(CaptureStreamError::Code::InvalidParameter, "The captured area is empty");

        // A configured size of 0 takes that of the captured area, so a window stream without a
        // fixed size follows the window as it is resized.
        const int outW = evenDown(config.width > 0 ? config.width : g.w);
        const int outH = evenDown(config.height > 0 ? config.height : g.h);
        ensurePool(outW, outH);
        PixelBufferRef out = pool->acquire();
        // At equal sizes the picture is drawn straight into the output buffer, which saves both
        // the canvas and the scaling.
        const bool direct = g.w == outW && g.h == outH;
        PixelBuffer& c = direct ? *out : canvasOf(g.w, g.h);

        if (isWindow) {
            if (!drawWindow(filter.window().windowID, g, g, c, g.x, g.y)) {
                // Asks again to tell the two causes apart: a window that is gone ends the capture,
                // one that still exists just gives no frame this time.
                if (!geometry(filter.window().windowID))
                    throw CaptureStreamError(CaptureStreamError::Code::WindowUnavailable,
                                             "The captured window is no longer available",
                                             {{"window", hexId(filter.window().windowID)}});
                return std::nullopt; // unmapped between the two requests
            }
        } else if (filter.kind() == ContentFilter::Kind::DisplayExcluding && !config.backgroundColor) {
            // The server has already composed the screen, so one read yields the whole picture. A
            // background colour rules this out, since it must replace the desktop in that picture.
            if (!read(x.root(), g.x, g.y, g.w, g.h, c, 0, 0))
                throw CaptureStreamError(CaptureStreamError::Code::GrabFailed, "The screen picture could not be read");
            // Repaint only where a hidden window shows. A copy: compose() may reload the list.
            const std::vector<ShareableWindow> stacked = windows().windows;
            for (const auto& w : stacked) {
                if (shown(w))
                    continue;
                auto geo = geometry(w.windowID);
                if (!geo || !geo->viewable)
                    continue;
                // A hidden window at (-50, 10) of 200 x 100 on a display at the origin leaves the
                // hole {0, 10, 150, 100}. compose() then rebuilds that part from the windows that
                // may be shown.
                IRect hole = geo->frame.intersect(g);
                if (!hole.empty())
                    compose(g, hole, c, std::nullopt);
            }
        } else {
            compose(g, g, c, config.backgroundColor);
        }

        // Drawn last, so it lies above all windows, but before scaling, so it shrinks or grows
        // with the picture. The origin turns its global position into one on the canvas.
        if (config.showsCursor)
            if (auto cursor = CursorImage::fetch(x))
                cursor->drawInto(c, g.x, g.y);

        Frame frame;
        frame.info.status = FrameStatus::Complete;
        frame.info.scaleFactor = 1.0;
        // The size before scaling, while contentRect tells where the picture lies in the output.
        frame.info.contentSize = Size{static_cast<double>(g.w), static_cast<double>(g.h)};
        if (direct) {
            frame.info.contentRect = Rect(0, 0, outW, outH);
        } else if (isWindow && config.scalesToFit) {
            // Fit the window into the output, never enlarging it, centred on the background.
            const double s = std::min({1.0, static_cast<double>(outW) / g.w, static_cast<double>(outH) / g.h});
            // A very thin window could round to zero, which the scaler refuses, so each side keeps
            // at least one pixel.
            IRect dst{0, 0, std::max(1, static_cast<int>(g.w * s)), std::max(1, static_cast<int>(g.h * s))};
            dst.x = (outW - dst.w) / 2;
            dst.y = (outH - dst.h) / 2;
            // Painted first, since scale() writes within dst only and the margins would otherwise
            // show whatever the buffer held.
            fillRect(*out, IRect{0, 0, outW, outH}, packColor(config.backgroundColor));
            scale(c, *out, dst);
            frame.info.contentRect = Rect(dst.x, dst.y, dst.w, dst.h);
            frame.info.contentScale = s;
        } else {
            // Fills the output in both directions, so the proportions change when its shape
            // differs from the area's.
            scale(c, *out, IRect{0, 0, outW, outH});
            frame.info.contentRect = Rect(0, 0, outW, outH);
        }
        // c may refer to this same buffer, so all drawing must be finished by here.
        frame.pixels = std::move(out);
        return frame;
    }
};

ScreenGrabber::ScreenGrabber(ContentFilter filter) : m_impl(std::make_unique<Impl>(std::move(filter)))
{
    if (m_impl->filter.kind() == ContentFilter::Kind::Window) {
        // Makes a window that has already closed fail on construction, and so in the caller's
        // start(), rather than later on the capture thread.
        if (!m_impl->geometry(m_impl->filter.window().windowID))
            throw CaptureStreamError(CaptureStreamError::Code::WindowUnavailable,
                                     "The captured window is no longer available",
                                     {{"window", hexId(m_impl->filter.window().windowID)}});
    } else if (m_impl->filter.display().frame.isEmpty()) {
        throw CaptureStreamError(CaptureStreamError::Code::InvalidParameter, "The filter names no display");
    } else {
        // Do the first window list and the shared segment now, so the first frame is on time.
        m_impl->windows();
        const auto& f = m_impl->filter.display().frame;
        PixelBuffer probe(2, 2);
        // Reading a single pixel is enough to make read() create its segment, or to learn that
        // shared memory does not work here. The pixel itself is thrown away.
        m_impl->read(m_impl->x.root(), static_cast<int>(f.x), static_cast<int>(f.y), 1, 1, probe, 0, 0);
        // A 3840 x 2160 display needs 33,177,600 bytes, more than the minimum segment of
        // 8,294,400.
        if (m_impl->shm && m_impl->shm->bytes() < static_cast<size_t>(f.width * f.height * 4)) {
            m_impl->shm.reset();
            // A read of the full display makes a segment of the right size now. The temporary
            // target buffer lives until the end of the statement, so it is valid throughout the
            // call.
            m_impl->read(m_impl->x.root(), static_cast<int>(f.x), static_cast<int>(f.y),
                         static_cast<int>(f.width), static_cast<int>(f.height),
                         *std::make_unique<PixelBuffer>(static_cast<int>(f.width), static_cast<int>(f.height)), 0, 0);
        }
    }
}

ScreenGrabber::~ScreenGrabber() = default;

std::optional<ScreenGrabber::Frame> ScreenGrabber::grab(const StreamConfiguration& configuration)
{
    return m_impl->grab(configuration);
}

} // namespace qv::platform
