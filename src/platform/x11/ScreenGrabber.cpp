#include "platform/x11/ScreenGrabber.h"

#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/x11/Compositing.h"
#include "platform/x11/CursorHiding.h"
#include "platform/x11/CursorImage.h"
#include "platform/x11/KeptOutWindows.h"
#include "platform/x11/PixelBlend.h"
#include "platform/x11/ScreenRegion.h"
#include "platform/x11/ServerClock.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/ShareableContentRefresher.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qv::platform {
namespace {

std::string hexId(uint32_t id)
{
    std::ostringstream s;
    s << "0x" << std::hex << id;
    return s.str();
}

using IRect = ScreenRegion::Rect;

IRect pixelRect(const Rect& r)
{
    return { static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
        static_cast<int>(r.width), static_cast<int>(r.height) };
}

// How far past a window a compositing manager may draw around it (a shadow): picom's and
// compton's default reach 15 points (radius 12, 15 up and left), mutter's about 30 below.
// Around a window the capture leaves out, this band is rebuilt from beneath too.
constexpr int kCompositorShadowReach = 48;

// The widest window manager's frame side taken at its word; a larger value is no frame.
constexpr uint32_t kLargestFrameExtent = 512;

// How often the window list is read again in the background. Geometry is asked for every frame;
// the list itself (which windows exist, who owns them, their order) lags by up to this much.
constexpr auto kWindowListInterval = std::chrono::milliseconds(500);

// Buffers the pool keeps idle, and those made before the first frame: up to as many as it
// keeps, which a recording's first second uses while the encoder settles (a buffer made during
// the recording cost the capture thread 30 to 150 ms of page faults on a busy machine, a hole in
// the movie), within 64 MiB, so a 4K capture makes the 3 its usual case holds.
constexpr int kPooledBuffers = 6;
constexpr int kLeastPreparedBuffers = 3;
constexpr size_t kPreparedBytes = size_t { 64 } << 20;

void fillRect(PixelBuffer& dst, const IRect& r, uint32_t bgra)
{
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint32_t* d = reinterpret_cast<uint32_t*>(dst.row(y)) + r.x;
        std::fill(d, d + r.w, bgra);
    }
}

uint32_t packColor(const std::optional<StreamConfiguration::Color>& c)
{
    if (!c)
        return 0xFF000000u;
    auto byte = [](double v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    uint32_t a = byte(c->alpha);
    // Premultiplied, as the encoders' alpha paths expect.
    return (a << 24) | (byte(c->red * c->alpha) << 16) | (byte(c->green * c->alpha) << 8)
        | byte(c->blue * c->alpha);
}

} // namespace

struct ScreenGrabber::Impl {
    // A window of the latest list, front to back, and whether the filter shows it.
    struct Layer {
        uint32_t window = 0;
        bool shown = false;
        WindowKind kind = WindowKind::normal;
    };
    // Where a window is this frame, in global pixels: `frame` is the inside of its border.
    struct Placement {
        IRect frame;
        int border = 0;
        bool viewable = false;
        bool translucent = false; // 32-bit: its pixels carry alpha

        // What it covers on screen, border included (as its Composite pixmap holds it).
        IRect outer() const
        {
            return { frame.x - border, frame.y - border, frame.w + 2 * border,
                frame.h + 2 * border };
        }
    };
    // A window a picture is painted from, in front-to-back order: where its Composite pixmap
    // lies (`outer`, border included) and the pixels it paints on screen (its shape), in global
    // pixels.
    struct Source {
        uint32_t window = 0;
        IRect outer;
        ScreenRegion shape;
        bool shown = false;
        bool desktop = false; // a desktop window (the wallpaper)
        bool hasAlpha = false; // 32-bit: its pixels carry alpha
        uint8_t opacity = 255; // _NET_WM_WINDOW_OPACITY, where a compositing manager runs

        // Blended over what lies beneath it, where a compositing manager blends.
        bool blended(bool compositing) const { return compositing && (hasAlpha || opacity < 255); }
    };
    // One rectangle of a drawable on its way into the canvas: the requests are out, the
    // replies not yet read.
    struct PendingRead {
        IRect source; // in the drawable's own pixels
        int dx = 0, dy = 0;
        // The parts of `source` that go into the canvas, relative to its corner; none: all.
        std::vector<IRect> pieces;
        size_t offset = 0; // in the shared segment
        bool viaShm = false;
        bool blend = false; // blended over the canvas, not copied
        bool hasAlpha = true;
        uint8_t opacity = 255;
        xcb_shm_get_image_cookie_t shmCookie {};
        std::vector<xcb_get_image_cookie_t> bands;
        int bandRows = 0;
    };

    ContentFilter filter;
    X11Connection x;
    std::unique_ptr<ShmSegment> shm;
    bool shmBroken = false;
    std::set<uint32_t> redirected;
    std::optional<bool> compositingManager; // asked once, at the first redirect
    std::unique_ptr<ShareableContentRefresher> windowList; // display filters only
    uint64_t layersGeneration = 0;
    uint64_t ownLayersGeneration = 0;
    std::vector<Layer> layers;
    std::unique_ptr<PixelBufferPool> pool;
    std::unique_ptr<PixelBuffer> canvas;
    ff::SwsPtr sws;
    ServerClock clock;
    bool pictureTimeAsked = false; // this grab's first read went out with a question of time
    // This grab's compositing manager blends translucent windows over what lies beneath them;
    // without one the screen shows their pixels as they are stored.
    bool blendsTranslucent = false;
    std::optional<uint32_t> lastDesktopColour; // the desktop's colour, as last seen on screen
    std::map<uint32_t, IRect> hiddenPlaces; // the hidden top-level windows at the last grab

    explicit Impl(ContentFilter f)
    try : filter(std::move(f)), x(), clock(x) {
    } catch (const X11Error& e) {
        throw CaptureStreamError(CaptureStreamError::Code::connectionFailed, e.what());
    }

    ~Impl()
    {
        for (uint32_t w : redirected)
            xcbDropError(x.raw(),
                xcb_composite_unredirect_window_checked(
                    x.raw(), w, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
        shm.reset();
        x.flush();
    }

    void checkConnection()
    {
        if (x.hasError())
            throw CaptureStreamError(CaptureStreamError::Code::connectionFailed,
                "The connection to the X server was lost");
    }

    // Readies the shared segment for reads of `bytes` in all; false when reads go through
    // plain GetImage instead (no MIT-SHM, or a server on another machine).
    bool useShm(size_t bytes)
    {
        if (!x.hasShm() || shmBroken)
            return false;
        if (!shm || shm->bytes() < bytes) {
            shm.reset();
            auto seg = std::make_unique<ShmSegment>(
                x.raw(), std::max(bytes, static_cast<size_t>(1920) * 1080 * 4));
            if (seg->ok())
                shm = std::move(seg);
            else
                shmBroken = true;
        }
        return shm != nullptr;
    }

    // Asks for a part of a drawable, to land in the canvas at (dx, dy). With MIT-SHM the server
    // writes it at `offset` in the segment, which moves past it; finish() reads the answer.
    PendingRead send(
        uint32_t drawable, const IRect& source, int dx, int dy, bool viaShm, size_t& offset)
    {
        // When the server reads the picture: asked for with the grab's first read, which the
        // server takes up with it.
        if (!pictureTimeAsked) {
            clock.ask();
            pictureTimeAsked = true;
        }
        PendingRead r;
        r.source = source;
        r.dx = dx;
        r.dy = dy;
        r.viaShm = viaShm;
        if (viaShm) {
            r.offset = offset;
            r.shmCookie = xcb_shm_get_image(x.raw(), drawable, static_cast<int16_t>(source.x),
                static_cast<int16_t>(source.y), static_cast<uint16_t>(source.w),
                static_cast<uint16_t>(source.h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm->seg(),
                static_cast<uint32_t>(offset));
            offset += static_cast<size_t>(source.area()) * 4;
            return r;
        }
        // Plain GetImage, in bands that stay below the request size limit.
        r.bandRows
            = std::max(1, static_cast<int>((4u << 20) / (static_cast<size_t>(source.w) * 4)));
        for (int y = 0; y < source.h; y += r.bandRows)
            r.bands.push_back(xcb_get_image(x.raw(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable,
                static_cast<int16_t>(source.x), static_cast<int16_t>(source.y + y),
                static_cast<uint16_t>(source.w),
                static_cast<uint16_t>(std::min(r.bandRows, source.h - y)), ~0u));
        return r;
    }

    // Puts rows [row, row + rows) of a read's rectangle, held at `data`, into the canvas.
    static void deliver(
        const PendingRead& r, const uint8_t* data, int row, int rows, PixelBuffer& dst)
    {
        const int stride = r.source.w * 4;
        auto put = [&](const IRect& piece) {
            const int y0 = std::max(piece.y, row), y1 = std::min(piece.y + piece.h, row + rows);
            if (y1 <= y0 || piece.w <= 0)
                return;
            const uint8_t* from
                = data + static_cast<size_t>(y0 - row) * stride + static_cast<size_t>(piece.x) * 4;
            if (r.blend)
                blendOver(from, stride, piece.w, y1 - y0, dst, r.dx + piece.x, r.dy + y0,
                    r.hasAlpha, r.opacity);
            else
                copyOpaque(from, stride, piece.w, y1 - y0, dst, r.dx + piece.x, r.dy + y0);
        };
        if (r.pieces.empty())
            put(IRect { 0, 0, r.source.w, r.source.h });
        for (const auto& piece : r.pieces)
            put(piece);
    }

    // Takes the answer to a read and copies it into the canvas. False when the server refused
    // (the drawable went away or shrank); every reply is read either way.
    bool finish(const PendingRead& r, PixelBuffer& dst)
    {
        if (r.viaShm) {
            XcbReply<xcb_shm_get_image_reply_t> reply(
                xcb_shm_get_image_reply(x.raw(), r.shmCookie, XcbDroppedError()));
            if (!reply || reply->depth < 24)
                return false;
            deliver(r, shm->data() + r.offset, 0, r.source.h, dst);
            return true;
        }
        bool ok = true;
        for (size_t i = 0; i < r.bands.size(); ++i) {
            XcbReply<xcb_get_image_reply_t> reply(
                xcb_get_image_reply(x.raw(), r.bands[i], XcbDroppedError()));
            const int y = static_cast<int>(i) * r.bandRows;
            const int rows = std::min(r.bandRows, r.source.h - y);
            if (!ok || !reply || reply->depth < 24
                || xcb_get_image_data_length(reply.get()) < r.source.w * rows * 4) {
                ok = false;
                continue;
            }
            deliver(r, xcb_get_image_data(reply.get()), y, rows, dst);
        }
        return ok;
    }

    // Reads a part of a drawable into dst at (dx, dy): one round trip. False when refused.
    bool read(uint32_t drawable, const IRect& source, PixelBuffer& dst, int dx, int dy)
    {
        if (source.empty())
            return true;
        size_t offset = 0;
        return finish(
            send(drawable, source, dx, dy, useShm(static_cast<size_t>(source.area()) * 4), offset),
            dst);
    }

    // None when the window no longer exists.
    std::optional<Placement> placement(const WindowPlacement::Request& q)
    {
        auto p = WindowPlacement::read(x, q);
        if (!p)
            return std::nullopt;
        return Placement { { p->x, p->y, p->width, p->height }, p->border, p->viewable,
            p->depth == 32 };
    }

    std::optional<Placement> placement(uint32_t window)
    {
        auto result = placement(WindowPlacement::ask(x, window));
        checkConnection();
        return result;
    }

    // The desktop picture a wallpaper setter publishes on the root, under either name in use.
    struct DesktopPictureAsk {
        xcb_get_property_cookie_t xroot, esetroot;
    };
    DesktopPictureAsk askDesktopPicture()
    {
        auto ask = [&](const char* name) {
            return xcb_get_property(x.raw(), 0, x.root(), x.atom(name), XCB_ATOM_PIXMAP, 0, 1);
        };
        return { ask("_XROOTPMAP_ID"), ask("ESETROOT_PMAP_ID") };
    }

    // 0 when none is published.
    uint32_t desktopPicture(const DesktopPictureAsk& ask)
    {
        auto read = [&](xcb_get_property_cookie_t cookie) -> uint32_t {
            XcbReply<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(x.raw(), cookie, XcbDroppedError()));
            if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32
                || xcb_get_property_value_length(reply.get()) < 4)
                return 0;
            return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        };
        const uint32_t xroot = read(ask.xroot), esetroot = read(ask.esetroot);
        return xroot ? xroot : esetroot;
    }

    // Whether a compositing manager runs now (owns _NET_WM_CM_S<screen>).
    xcb_get_selection_owner_cookie_t askCompositingManager()
    {
        const std::string name = "_NET_WM_CM_S" + std::to_string(x.screenNumber());
        return xcb_get_selection_owner(x.raw(), x.atom(name.c_str()));
    }
    bool compositingManagerRuns(xcb_get_selection_owner_cookie_t cookie)
    {
        XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(x.raw(), cookie, XcbDroppedError()));
        return reply && reply->owner != XCB_NONE;
    }

    static bool listed(const std::vector<ShareableWindow>& list, uint32_t id)
    {
        return std::any_of(
            list.begin(), list.end(), [&](const ShareableWindow& w) { return w.windowID == id; });
    }

    bool shown(const ShareableWindow& w) const
    {
        if (w.isKeptOutOfCapture)
            return false;
        auto ownedBy = [&](const std::vector<ShareableApplication>& apps) {
            return w.owningApplication
                && std::any_of(apps.begin(), apps.end(),
                    [&](const ShareableApplication& a) { return a.sameAs(*w.owningApplication); });
        };
        switch (filter.kind()) {
        case ContentFilter::Kind::displayExcluding:
            if (listed(filter.windows(), w.windowID))
                return false;
            return w.kind == WindowKind::desktop || !ownedBy(filter.applications());
        case ContentFilter::Kind::displayIncludingWindows:
            return listed(filter.windows(), w.windowID);
        case ContentFilter::Kind::displayIncludingApplications:
            return ownedBy(filter.applications()) && !listed(filter.windows(), w.windowID);
        case ContentFilter::Kind::window:
            return w.windowID == filter.window().windowID;
        }
        return false;
    }

    // Takes up the background loader's latest window list when there is a new one; never waits
    // for a load.
    // Our own windows kept out, as this process lists them, go in front of the rest (hidden,
    // their place painted from beneath, whatever lies in front of them): a window made since
    // the list's load is left out from its first picture.
    const std::vector<Layer>& currentLayers()
    {
        const uint64_t ownGeneration = KeptOutWindows::generation();
        if (windowList->generation() == layersGeneration && ownGeneration == ownLayersGeneration)
            return layers;
        auto latest = windowList->latest();
        layersGeneration = latest.generation;
        ownLayersGeneration = ownGeneration;
        const auto own = KeptOutWindows::list();
        layers.clear();
        for (uint32_t window : own)
            layers.push_back({ window, false, WindowKind::normal });
        for (const auto& w : latest.content->windows)
            if (std::find(own.begin(), own.end(), w.windowID) == own.end())
                layers.push_back({ w.windowID, shown(w), w.kind });
        return layers;
    }

    // The pixels `window` paints on screen, in global pixels: its bounding shape, clipped to
    // its rectangle; the whole rectangle without SHAPE or an answer.
    std::optional<xcb_shape_get_rectangles_cookie_t> askShape(uint32_t window)
    {
        if (!x.hasShape())
            return std::nullopt;
        return xcb_shape_get_rectangles(x.raw(), window, XCB_SHAPE_SK_BOUNDING);
    }
    ScreenRegion shapeOf(
        const std::optional<xcb_shape_get_rectangles_cookie_t>& cookie, const Placement& at)
    {
        const IRect outer = at.outer();
        if (!cookie)
            return ScreenRegion(outer);
        XcbReply<xcb_shape_get_rectangles_reply_t> reply(
            xcb_shape_get_rectangles_reply(x.raw(), *cookie, XcbDroppedError()));
        if (!reply)
            return ScreenRegion(outer);
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
        const int count = xcb_shape_get_rectangles_rectangles_length(reply.get());
        // An unshaped window answers one rectangle from its border's corner, whose size leaves
        // out one border's width (the server adds it once, not twice): it is the whole window.
        if (count == 1 && rects[0].x == -at.border && rects[0].y == -at.border)
            return ScreenRegion(outer);
        // The server keeps a region as rectangles that do not overlap.
        std::vector<IRect> pieces;
        pieces.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const IRect piece = IRect { at.frame.x + rects[i].x, at.frame.y + rects[i].y,
                rects[i].width, rects[i].height }
                                    .intersect(outer);
            if (!piece.empty())
                pieces.push_back(piece);
        }
        return ScreenRegion::fromDisjoint(std::move(pieces));
    }

    // The pixels whose topmost window the filter hides: a hidden window's rectangle less the
    // shapes of the opaque windows in front of it. Where a compositing manager runs, a band of
    // its shadow's reach around each hidden window, where no window in front of it lies, is
    // hidden too (it draws its shadow there, over the windows beneath, and would leave the
    // window's outline in the picture), and a translucent window covers nothing: what shows
    // through it is repainted.
    static ScreenRegion hiddenArea(
        const IRect& g, const std::vector<Source>& sources, bool composited)
    {
        const int reach = composited ? kCompositorShadowReach : 0;
        ScreenRegion hidden;
        for (size_t i = 0; i < sources.size(); ++i) {
            if (sources[i].shown)
                continue;
            const IRect outer = sources[i].outer;
            const IRect reached { outer.x - reach, outer.y - reach, outer.w + 2 * reach,
                outer.h + 2 * reach };
            ScreenRegion area(reached.intersect(g));
            for (size_t j = 0; j < i && !area.isEmpty(); ++j)
                if (!sources[j].blended(composited) && !sources[j].outer.intersect(reached).empty())
                    area.subtract(sources[j].shape);
            hidden.add(area);
        }
        return hidden;
    }

    // The colour the desktop shows, for the hidden pixels that no window and no desktop
    // picture lies beneath: a plain-colour desktop (the root's background, which no request
    // reads back, or the one a compositing manager paints instead) shows it wherever no window
    // lies. The most common colour of a sample of the screen's pixels that no window covers
    // (nor, where a compositing manager runs, its shadow's reach): in `picture` (the screen's
    // picture of g) where some are, else read off the rest of the screen (one round trip). The
    // last colour seen while the windows cover the whole screen; black before any was seen.
    uint32_t desktopColourOf(
        const IRect& g, const PixelBuffer& picture, const std::vector<Source>& sources)
    {
        constexpr int64_t kSamples = 4096;
        const int reach = blendsTranslucent ? kCompositorShadowReach : 0;
        ScreenRegion bare(
            IRect { 0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels });
        for (const auto& s : sources)
            bare.subtract(IRect { s.outer.x - reach, s.outer.y - reach, s.outer.w + 2 * reach,
                s.outer.h + 2 * reach });
        std::vector<uint32_t> seen;
        auto sample = [&](const PixelBuffer& from, const ScreenRegion& region, int originX,
                          int originY) {
            const int step = std::max(1,
                static_cast<int>(
                    std::ceil(std::sqrt(static_cast<double>(region.area()) / kSamples))));
            for (const auto& r : region.rects())
                for (int y = r.y; y < r.y + r.h; y += step) {
                    const auto* row = reinterpret_cast<const uint32_t*>(from.row(y - originY));
                    for (int px = r.x; px < r.x + r.w; px += step)
                        seen.push_back(row[px - originX] | 0xFF000000u);
                }
        };
        sample(picture, bare.intersected(g), g.x, g.y);
        if (seen.empty() && !bare.isEmpty()) {
            // A few pieces of the rest of the screen, a sample's worth in all.
            std::vector<IRect> pieces;
            int64_t pixels = 0;
            for (const auto& r : bare.rects()) {
                if (pixels >= kSamples)
                    break;
                const IRect piece { r.x, r.y, std::min(r.w, 64), std::min(r.h, 64) };
                pieces.push_back(piece);
                pixels += piece.area();
            }
            std::vector<PixelBuffer> pictures;
            std::vector<PendingRead> reads;
            pictures.reserve(pieces.size());
            size_t unused = 0;
            for (const auto& r : pieces) {
                pictures.emplace_back(r.w, r.h);
                reads.push_back(send(x.root(), r, 0, 0, false, unused));
            }
            for (size_t k = 0; k < reads.size(); ++k)
                if (finish(reads[k], pictures[k]))
                    sample(pictures[k], ScreenRegion(pieces[k]), pieces[k].x, pieces[k].y);
        }
        if (seen.empty())
            return lastDesktopColour.value_or(0xFF000000u);
        std::sort(seen.begin(), seen.end());
        uint32_t common = seen.front();
        size_t best = 0;
        for (size_t i = 0; i < seen.size();) {
            size_t j = i;
            while (j < seen.size() && seen[j] == seen[i])
                ++j;
            if (j - i > best) {
                best = j - i;
                common = seen[i];
            }
            i = j;
        }
        lastDesktopColour = common;
        return common;
    }

    // Paints `todo` (global pixels inside g) as the filter shows it, in one pass: every pixel
    // is read from the frontmost opaque shown window whose shape holds it, or from the desktop
    // picture (or the background colour) where none does, with the translucent shown windows
    // in front of that blended over it where they are blended on screen. One read per window,
    // of the bounds of what it gives, and all reads go out before the first answer is read. A
    // window that vanished meanwhile gives way to what lies beneath it. Without a desktop
    // picture, `desktopAround` (a repair of the screen's picture, which the canvas holds
    // outside `todo`) fills with the colour the desktop shows, sampled where no window nor
    // its shadow lies, so never where this paints; otherwise that is black.
    void paint(ScreenRegion todo, const IRect& g, PixelBuffer& canvas,
        const std::vector<Source>& sources, uint32_t desktopPixmap,
        const std::optional<StreamConfiguration::Color>& background, bool skipDesktopWindows,
        bool desktopAround = false)
    {
        std::optional<uint32_t> desktopColour;
        auto bare = [&] {
            if (!desktopAround)
                return 0xFF000000u;
            if (!desktopColour)
                desktopColour = desktopColourOf(g, canvas, sources);
            return *desktopColour;
        };
        std::vector<bool> failed(sources.size(), false);
        for (int attempt = 0; !todo.isEmpty(); ++attempt) {
            if (attempt == 3) {
                // Windows that keep vanishing: black rather than the hidden picture beneath.
                for (const auto& r : todo.rects())
                    fillRect(canvas, IRect { r.x - g.x, r.y - g.y, r.w, r.h }, 0xFF000000u);
                return;
            }
            // A translucent window (where a compositing manager blends it) leaves what lies
            // beneath it to be painted too, and is blended over that afterwards.
            struct Piece {
                size_t source;
                ScreenRegion part;
                bool blend = false;
            };
            std::vector<Piece> pieces;
            for (size_t i = 0; i < sources.size() && !todo.isEmpty(); ++i) {
                const Source& s = sources[i];
                if (!s.shown || failed[i] || (skipDesktopWindows && s.desktop)
                    || s.outer.intersect(todo.bounds()).empty())
                    continue;
                ScreenRegion part = todo.intersected(s.shape);
                if (part.isEmpty())
                    continue;
                const bool blend = s.blended(blendsTranslucent);
                if (!blend)
                    todo.subtract(part);
                pieces.push_back({ i, std::move(part), blend });
            }
            // Opaque pieces first, translucent ones last and back to front: each is blended
            // over what lies beneath it, already in the canvas.
            std::stable_partition(
                pieces.begin(), pieces.end(), [](const Piece& p) { return !p.blend; });
            const auto firstBlended = std::find_if(
                pieces.begin(), pieces.end(), [](const Piece& p) { return p.blend; });
            std::reverse(firstBlended, pieces.end());
            // What no shown window covers.
            if (background) {
                for (const auto& r : todo.rects())
                    fillRect(
                        canvas, IRect { r.x - g.x, r.y - g.y, r.w, r.h }, packColor(background));
                todo = ScreenRegion();
            } else if (!desktopPixmap && !todo.isEmpty()) {
                const uint32_t colour = bare();
                for (const auto& r : todo.rects())
                    fillRect(canvas, IRect { r.x - g.x, r.y - g.y, r.w, r.h }, colour);
                todo = ScreenRegion();
            }

            int64_t pixels = todo.area();
            for (const auto& p : pieces)
                pixels += p.part.bounds().area();
            const bool viaShm = useShm(static_cast<size_t>(pixels) * 4);
            size_t offset = 0;

            struct Named {
                uint32_t pixmap = 0;
                xcb_void_cookie_t cookie {};
            };
            std::vector<Named> names;
            // The desktop's reads, then the pieces': the desktop lies beneath every window.
            std::vector<PendingRead> reads;
            reads.reserve(pieces.size() + todo.rects().size());
            for (const auto& r : todo.rects())
                reads.push_back(send(desktopPixmap, r, r.x - g.x, r.y - g.y, viaShm, offset));
            const size_t desktopReads = reads.size();
            for (const auto& piece : pieces) {
                const Source& s = sources[piece.source];
                const IRect at = s.outer;
                const IRect b = piece.part.bounds();
                uint32_t drawable = x.root();
                IRect source = b;
                if (x.hasComposite()) {
                    redirect(s.window);
                    names.push_back({ xcb_generate_id(x.raw()), {} });
                    names.back().cookie = xcb_composite_name_window_pixmap_checked(
                        x.raw(), s.window, names.back().pixmap);
                    drawable = names.back().pixmap;
                    source = IRect { b.x - at.x, b.y - at.y, b.w, b.h };
                }
                reads.push_back(send(drawable, source, b.x - g.x, b.y - g.y, viaShm, offset));
                PendingRead& read = reads.back();
                if (piece.part.rects().size() > 1 || !(piece.part.rects().front() == b))
                    for (const auto& r : piece.part.rects())
                        read.pieces.push_back(IRect { r.x - b.x, r.y - b.y, r.w, r.h });
                read.blend = piece.blend;
                read.hasAlpha = s.hasAlpha;
                read.opacity = s.opacity;
            }

            ScreenRegion again;
            for (size_t k = 0; k < reads.size(); ++k) {
                if (finish(reads[k], canvas))
                    continue;
                if (k >= desktopReads) {
                    const Piece& piece = pieces[k - desktopReads];
                    failed[piece.source] = true;
                    // What a translucent window that went away covered is painted already.
                    if (!piece.blend)
                        again.add(piece.part);
                } else {
                    const auto& r = reads[k].source;
                    fillRect(canvas, IRect { r.x - g.x, r.y - g.y, r.w, r.h }, bare());
                }
            }
            // The answers above came after these requests, so checking them costs no round trip.
            for (auto& name : names) {
                if (auto* err = xcb_request_check(x.raw(), name.cookie))
                    std::free(err);
                else
                    xcbDropError(x.raw(), xcb_free_pixmap_checked(x.raw(), name.pixmap));
            }
            checkConnection();
            todo = std::move(again);
        }
    }

    void ensurePool(int w, int h)
    {
        if (!pool || pool->width() != w || pool->height() != h)
            pool = std::make_unique<PixelBufferPool>(w, h, kPooledBuffers);
    }

    PixelBuffer& canvasOf(int w, int h)
    {
        if (!canvas || canvas->width() != w || canvas->height() != h)
            canvas = std::make_unique<PixelBuffer>(w, h);
        return *canvas;
    }

    void scale(const PixelBuffer& src, PixelBuffer& dst, const IRect& dstRect)
    {
        sws.reset(sws_getCachedContext(sws.release(), src.width(), src.height(), AV_PIX_FMT_BGRA,
            dstRect.w, dstRect.h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!sws)
            throw CaptureStreamError(
                CaptureStreamError::Code::invalidParameter, "The frame could not be scaled");
        const uint8_t* srcPlanes[4] = { src.data(), nullptr, nullptr, nullptr };
        int srcStrides[4] = { src.stride(), 0, 0, 0 };
        uint8_t* dstPlanes[4] = { dst.row(dstRect.y) + dstRect.x * 4, nullptr, nullptr, nullptr };
        int dstStrides[4] = { dst.stride(), 0, 0, 0 };
        sws_scale(sws.get(), srcPlanes, srcStrides, 0, src.height(), dstPlanes, dstStrides);
    }

    [[noreturn]] void windowGone(uint32_t window)
    {
        throw CaptureStreamError(CaptureStreamError::Code::windowUnavailable,
            "The captured window is no longer available", { { "window", hexId(window) } });
    }
    [[noreturn]] void windowGone() { windowGone(filter.window().windowID); }

    // A filter of chosen windows ends, as a one-window filter does, once none of its windows
    // exists any more: what is left (the desktop picture) is no recording of them. A window
    // that is only hidden still counts.
    void requireAChosenWindow()
    {
        if (filter.kind() != ContentFilter::Kind::displayIncludingWindows)
            return;
        std::optional<uint32_t> chosen;
        for (const auto& w : filter.windows()) {
            if (w.kind == WindowKind::desktop)
                continue;
            if (placement(w.windowID))
                return;
            chosen = chosen.value_or(w.windowID);
        }
        if (chosen)
            windowGone(*chosen);
    }

    // Gives `window` an off-screen pixmap of its own, once. Without a compositing manager the
    // server starts that pixmap from the screen as it is, covering windows and all: the window
    // and every window inside it (a window manager's frame holds the client and the parts of
    // its decoration) are cleared to their backgrounds and asked to repaint (an Expose), so the
    // pixmap soon holds the window alone. A compositing manager keeps the pixmaps whole already.
    void redirect(uint32_t window)
    {
        if (!redirected.insert(window).second)
            return;
        xcbDropError(x.raw(),
            xcb_composite_redirect_window_checked(
                x.raw(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
        if (!compositingManager)
            compositingManager = hasCompositingManager();
        if (*compositingManager)
            return;
        // A level of the tree a round trip, within bounds a deep or wide tree cannot pass.
        constexpr int kDeepest = 6;
        constexpr size_t kMostWindows = 1024;
        std::vector<uint32_t> level { window };
        size_t cleared = 0;
        for (int depth = 0; !level.empty() && depth < kDeepest; ++depth) {
            std::vector<xcb_query_tree_cookie_t> trees;
            for (uint32_t w : level) {
                // An input-only window refuses it: dropped.
                xcbDropError(x.raw(), xcb_clear_area_checked(x.raw(), 1, w, 0, 0, 0, 0));
                trees.push_back(xcb_query_tree(x.raw(), w));
            }
            cleared += level.size();
            std::vector<uint32_t> next;
            for (auto cookie : trees) {
                XcbReply<xcb_query_tree_reply_t> tree(
                    xcb_query_tree_reply(x.raw(), cookie, XcbDroppedError()));
                if (!tree)
                    continue;
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                next.insert(
                    next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
            if (cleared + next.size() > kMostWindows)
                next.resize(kMostWindows > cleared ? kMostWindows - cleared : 0);
            level = std::move(next);
        }
    }

    // One window from its own pixmap, so what covers it does not show.
    bool drawWindow(const Placement& at, PixelBuffer& c)
    {
        const IRect& g = at.frame;
        if (!x.hasComposite())
            return read(x.root(), g, c, 0, 0);
        const uint32_t window = filter.window().windowID;
        redirect(window);
        const uint32_t pixmap = xcb_generate_id(x.raw());
        auto named = xcb_composite_name_window_pixmap_checked(x.raw(), window, pixmap);
        size_t offset = 0;
        // The pixmap holds the border too; the picture is what lies inside it.
        auto pending = send(pixmap, IRect { at.border, at.border, g.w, g.h }, 0, 0,
            useShm(static_cast<size_t>(g.area()) * 4), offset);
        const bool ok = finish(pending, c);
        if (auto* err = xcb_request_check(x.raw(), named))
            std::free(err);
        else
            xcbDropError(x.raw(), xcb_free_pixmap_checked(x.raw(), pixmap));
        return ok;
    }

    // The root's children that hold the given windows (a window itself where it is one), as
    // their parents say: a window manager's frame, mostly. One nested deeper is followed up,
    // a round trip a level; a window that is gone holds nothing.
    std::set<uint32_t> topLevelsHolding(const std::vector<uint32_t>& windows,
        const std::vector<uint32_t>& parents, const std::vector<uint32_t>& topLevels)
    {
        constexpr int kDeepest = 8;
        const std::set<uint32_t> tops(topLevels.begin(), topLevels.end());
        std::set<uint32_t> holding;
        std::vector<std::pair<uint32_t, uint32_t>> deeper; // a window and its parent
        auto place = [&](uint32_t window, uint32_t parent) {
            if (parent == XCB_NONE)
                return;
            if (parent == x.root())
                holding.insert(window);
            else if (tops.count(parent))
                holding.insert(parent);
            else
                deeper.emplace_back(window, parent);
        };
        for (size_t i = 0; i < windows.size(); ++i)
            place(windows[i], parents[i]);
        for (int depth = 0; depth < kDeepest && !deeper.empty(); ++depth) {
            std::vector<xcb_query_tree_cookie_t> cookies;
            for (const auto& [window, parent] : deeper)
                cookies.push_back(xcb_query_tree(x.raw(), parent));
            const auto asked = std::move(deeper);
            deeper.clear();
            for (size_t i = 0; i < asked.size(); ++i) {
                XcbReply<xcb_query_tree_reply_t> up(
                    xcb_query_tree_reply(x.raw(), cookies[i], XcbDroppedError()));
                place(asked[i].second, up ? up->parent : uint32_t { XCB_NONE });
            }
        }
        return holding;
    }

    // Every top-level window drawn on screen (viewable, input-output), front to back, with
    // where it is, its shape and its translucency; those in `hidden` not shown. A child of the
    // root stands where its geometry says.
    std::vector<Source> topLevelSources(
        const std::vector<uint32_t>& topLevels, const std::set<uint32_t>& hidden, bool composited)
    {
        struct Ask {
            uint32_t window;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            std::optional<xcb_shape_get_rectangles_cookie_t> shape;
            std::optional<xcb_get_property_cookie_t> opacity;
        };
        const uint32_t opacityAtom = x.atom("_NET_WM_WINDOW_OPACITY");
        std::vector<Ask> asks;
        asks.reserve(topLevels.size());
        for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it)
            asks.push_back({ *it, xcb_get_window_attributes(x.raw(), *it),
                xcb_get_geometry(x.raw(), *it), askShape(*it),
                composited ? std::optional(
                    xcb_get_property(x.raw(), 0, *it, opacityAtom, XCB_ATOM_CARDINAL, 0, 1))
                           : std::nullopt });
        std::vector<Source> sources;
        for (const auto& ask : asks) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(x.raw(), ask.attributes, XcbDroppedError()));
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(x.raw(), ask.geometry, XcbDroppedError()));
            std::optional<uint8_t> opacity;
            if (ask.opacity) {
                XcbReply<xcb_get_property_reply_t> reply(
                    xcb_get_property_reply(x.raw(), *ask.opacity, XcbDroppedError()));
                if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32
                    && xcb_get_property_value_length(reply.get()) >= 4)
                    opacity = static_cast<uint8_t>(std::lround(
                        *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) * 255.0
                        / 0xFFFFFFFFu));
            }
            const bool drawn = attributes && geometry
                && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
            if (!drawn) {
                if (ask.shape)
                    xcb_discard_reply(x.raw(), ask.shape->sequence);
                continue;
            }
            const int border = geometry->border_width;
            const Placement at { { geometry->x + border, geometry->y + border, geometry->width,
                                     geometry->height },
                border, true, geometry->depth == 32 };
            Source source;
            source.window = ask.window;
            source.outer = at.outer();
            source.shape = shapeOf(ask.shape, at);
            source.shown = !hidden.count(ask.window);
            source.hasAlpha = at.translucent;
            source.opacity = opacity.value_or(255);
            sources.push_back(std::move(source));
        }
        return sources;
    }

    // Notes where a hidden window lay at the last grab when it is elsewhere or gone now: a
    // window manager moves windows of ours too (a drag of a managed one), and this process
    // learns of that only after the server.
    void noteHiddenPlaces(const std::vector<Source>& sources)
    {
        std::map<uint32_t, IRect> now;
        for (const auto& s : sources)
            if (!s.shown)
                now[s.window] = s.outer;
        for (const auto& [window, place] : hiddenPlaces)
            if (auto it = now.find(window); it == now.end() || !(it->second == place))
                KeptOutWindows::noteLeft(Rect(place.x, place.y, place.w, place.h));
        hiddenPlaces = std::move(now);
    }

    // The display, as it is on screen, with what the filter hides painted over from beneath.
    // What lies beneath is the screen's own stacking, the root's children bottom to top
    // (window managers' frames, menus and popups of every program, named or not), each read
    // from its own pixmap through its shape; a hidden window goes with the top-level window
    // that holds it (its frame, title bar and all). A window manager's list of its clients
    // would miss the rest, and one left behind by a manager that is gone misses the windows
    // mapped since. Three round trips in all: the screen, the tree, the hidden windows' parents
    // and the desktop picture; every top-level window's geometry, shape and opacity; the reads.
    void drawDisplayExcluding(const IRect& g, PixelBuffer& c)
    {
        size_t offset = 0;
        const bool viaShm = useShm(static_cast<size_t>(g.area()) * 4);
        PendingRead screen = send(x.root(), g, 0, 0, viaShm, offset);
        std::vector<uint32_t> hiddenWindows;
        for (const auto& layer : currentLayers())
            if (!layer.shown)
                hiddenWindows.push_back(layer.window);
        std::optional<xcb_query_tree_cookie_t> treeAsk;
        std::vector<xcb_query_tree_cookie_t> parentAsks;
        DesktopPictureAsk desktop {};
        xcb_get_selection_owner_cookie_t compositor {};
        if (!hiddenWindows.empty()) {
            treeAsk = xcb_query_tree(x.raw(), x.root());
            for (uint32_t window : hiddenWindows)
                parentAsks.push_back(xcb_query_tree(x.raw(), window));
            desktop = askDesktopPicture();
            compositor = askCompositingManager();
        }
        const bool screenRead = finish(screen, c);
        std::vector<uint32_t> topLevels, parents;
        uint32_t desktopPixmap = 0;
        bool composited = false;
        if (treeAsk) {
            XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(x.raw(), *treeAsk, XcbDroppedError()));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                topLevels.assign(children, children + xcb_query_tree_children_length(tree.get()));
            }
            for (auto cookie : parentAsks) {
                XcbReply<xcb_query_tree_reply_t> up(
                    xcb_query_tree_reply(x.raw(), cookie, XcbDroppedError()));
                parents.push_back(up ? up->parent : uint32_t { XCB_NONE });
            }
            desktopPixmap = desktopPicture(desktop);
            composited = compositingManagerRuns(compositor);
        }
        checkConnection();
        if (!screenRead)
            throw CaptureStreamError(
                CaptureStreamError::Code::grabFailed, "The screen picture could not be read");
        if (hiddenWindows.empty())
            return;
        blendsTranslucent = composited;
        const auto hiddenTops = topLevelsHolding(hiddenWindows, parents, topLevels);
        std::vector<Source> sources;
        if (!hiddenTops.empty())
            sources = topLevelSources(topLevels, hiddenTops, composited);
        noteHiddenPlaces(sources);
        const auto left = KeptOutWindows::recentlyLeft();
        if (hiddenTops.empty() && left.empty())
            return;
        if (hiddenTops.empty())
            sources = topLevelSources(topLevels, hiddenTops, composited);
        ScreenRegion hidden = hiddenArea(g, sources, composited);
        // Where a window of ours lay a moment ago the screen may show it still: a compositing
        // manager paints it there until its next repaint, and the server's picture was read
        // before the places were asked.
        const int reach = composited ? kCompositorShadowReach : 0;
        for (const Rect& place : left) {
            const IRect r = pixelRect(place);
            hidden.add(ScreenRegion(
                IRect { r.x - reach, r.y - reach, r.w + 2 * reach, r.h + 2 * reach }.intersect(g)));
        }
        if (!hidden.isEmpty())
            paint(std::move(hidden), g, c, sources, desktopPixmap, std::nullopt, false, true);
    }

    // The display composed from the shown windows alone, each through its shape, on the
    // desktop picture or a colour.
    void drawComposed(
        const IRect& g, PixelBuffer& c, const std::optional<StreamConfiguration::Color>& background)
    {
        const auto& list = currentLayers();
        struct Ask {
            WindowPlacement::Request placement;
            std::optional<xcb_shape_get_rectangles_cookie_t> shape;
        };
        std::vector<std::optional<Ask>> asks(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].shown)
                asks[i] = Ask { WindowPlacement::ask(x, list[i].window), askShape(list[i].window) };
        DesktopPictureAsk desktop {};
        if (!background)
            desktop = askDesktopPicture();
        const auto compositor = askCompositingManager();
        std::vector<Source> sources;
        bool chosenPlaced = false;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!asks[i])
                continue;
            const auto at = placement(asks[i]->placement);
            if (!at) {
                if (asks[i]->shape)
                    xcb_discard_reply(x.raw(), asks[i]->shape->sequence);
                continue;
            }
            chosenPlaced = chosenPlaced || list[i].kind != WindowKind::desktop;
            Source source;
            source.window = list[i].window;
            source.outer = at->outer();
            source.shape = shapeOf(asks[i]->shape, *at);
            source.shown = true;
            source.desktop = list[i].kind == WindowKind::desktop;
            source.hasAlpha = at->translucent;
            if (at->viewable)
                sources.push_back(std::move(source));
        }
        const uint32_t desktopPixmap = background ? 0 : desktopPicture(desktop);
        blendsTranslucent = compositingManagerRuns(compositor);
        checkConnection();
        // Asked of the server only when the list shows none of the chosen windows placed.
        if (filter.kind() == ContentFilter::Kind::displayIncludingWindows && !chosenPlaced)
            requireAChosenWindow();
        // A colour background stands in for the desktop windows.
        const bool skipDesktopWindows
            = background && filter.kind() == ContentFilter::Kind::displayExcluding;
        paint(ScreenRegion(g), g, c, sources, desktopPixmap, background, skipDesktopWindows);
    }

    std::optional<Frame> grab(const StreamConfiguration& config)
    {
        checkConnection();
        pictureTimeAsked = false;
        const bool isWindow = filter.kind() == ContentFilter::Kind::window;
        IRect g;
        std::optional<Placement> windowAt;
        if (isWindow) {
            windowAt = placement(filter.window().windowID);
            if (!windowAt)
                windowGone();
            if (!windowAt->viewable)
                return std::nullopt;
            g = windowAt->frame;
        } else {
            g = pixelRect(filter.display().frame);
            if (!config.sourceRect.isEmpty()) {
                IRect area = pixelRect(config.sourceRect);
                area.x += g.x;
                area.y += g.y;
                g = g.intersect(area);
            }
        }
        if (g.empty())
            throw CaptureStreamError(
                CaptureStreamError::Code::invalidParameter, "The captured area is empty");

        const int outW = evenDown(config.width > 0 ? config.width : g.w);
        const int outH = evenDown(config.height > 0 ? config.height : g.h);
        ensurePool(outW, outH);
        PixelBufferRef out = pool->acquire();
        const bool direct = g.w == outW && g.h == outH;
        PixelBuffer& c = direct ? *out : canvasOf(g.w, g.h);

        if (isWindow) {
            if (!drawWindow(*windowAt, c)) {
                if (!placement(filter.window().windowID))
                    windowGone();
                return std::nullopt; // unmapped between the two requests
            }
        } else if (filter.kind() == ContentFilter::Kind::displayExcluding
            && !config.backgroundColor) {
            drawDisplayExcluding(g, c);
        } else {
            drawComposed(g, c, config.backgroundColor);
        }

        // A pointer this process hid is hidden in the recording too.
        if (config.showsCursor && !CursorHiding::isHidden())
            if (auto cursor = CursorImage::fetch(x))
                cursor->drawInto(c, g.x, g.y);

        Frame frame;
        frame.info.status = FrameStatus::complete;
        frame.info.scaleFactor = 1.0;
        frame.info.contentSize = Size { static_cast<double>(g.w), static_cast<double>(g.h) };
        if (direct) {
            frame.info.contentRect = Rect(0, 0, outW, outH);
        } else if (isWindow && config.scalesToFit) {
            // Fit the window into the output, never enlarging it, centred on the background.
            const double s = std::min(
                { 1.0, static_cast<double>(outW) / g.w, static_cast<double>(outH) / g.h });
            IRect dst { 0, 0, std::max(1, static_cast<int>(g.w * s)),
                std::max(1, static_cast<int>(g.h * s)) };
            dst.x = (outW - dst.w) / 2;
            dst.y = (outH - dst.h) / 2;
            fillRect(*out, IRect { 0, 0, outW, outH }, packColor(config.backgroundColor));
            scale(c, *out, dst);
            frame.info.contentRect = Rect(dst.x, dst.y, dst.w, dst.h);
            frame.info.contentScale = s;
        } else {
            scale(c, *out, IRect { 0, 0, outW, outH });
            frame.info.contentRect = Rect(0, 0, outW, outH);
        }
        frame.pixels = std::move(out);
        frame.readAt = clock.answer();
        if (!isWindow)
            for (const auto& layer : layers)
                if (!layer.shown)
                    frame.leftOut.push_back(layer.window);
        return frame;
    }
};

ScreenGrabber::ScreenGrabber(ContentFilter filter, bool knowsOwnHiddenWindows)
    : m_impl(std::make_unique<Impl>(std::move(filter)))
{
    if (m_impl->filter.kind() == ContentFilter::Kind::window) {
        if (!m_impl->placement(m_impl->filter.window().windowID))
            m_impl->windowGone();
        return;
    }
    if (m_impl->filter.display().frame.isEmpty())
        throw CaptureStreamError(
            CaptureStreamError::Code::invalidParameter, "The filter names no display");
    m_impl->requireAChosenWindow();
    // The first window list is loaded here, before the first frame; later ones in the
    // background, so the capture thread never waits for one.
    try {
        ShareableContentOptions options;
        options.onScreenWindowsOnly = true;
        // A panel of ours made before the start and shown after it is hidden from the first
        // frame it shows in, not from the next reload.
        options.keptOutWindowsWhileHidden = true;
        options.ownWindowsWhileHidden = knowsOwnHiddenWindows;
        // Other programs' menus and tooltips beside a hidden window are painted as they show.
        options.unmanagedWindows = true;
        m_impl->windowList
            = std::make_unique<ShareableContentRefresher>(options, kWindowListInterval);
    } catch (const X11Error& e) {
        throw CaptureStreamError(CaptureStreamError::Code::connectionFailed, e.what());
    }
    // The shared segment, so the first frame is on time.
    m_impl->useShm(static_cast<size_t>(pixelRect(m_impl->filter.display().frame).area()) * 4);
}

ScreenGrabber::~ScreenGrabber() = default;

void ScreenGrabber::prepare(const StreamConfiguration& configuration)
{
    const auto first = m_impl->grab(configuration); // held, so each buffer below is another
    if (!m_impl->pool)
        return; // a window not mapped yet: nothing to size the buffers by
    // Fresh buffers are zero-filled, so their pages are in memory before the first slot.
    std::vector<PixelBufferRef> held;
    const size_t each = std::max<size_t>(
        static_cast<size_t>(m_impl->pool->width()) * m_impl->pool->height() * 4, 1);
    const int count = std::clamp(
        static_cast<int>(kPreparedBytes / each), kLeastPreparedBuffers, kPooledBuffers);
    for (int i = 1; i < count; ++i)
        held.push_back(m_impl->pool->acquire());
}

std::optional<ScreenGrabber::Frame> ScreenGrabber::grab(const StreamConfiguration& configuration)
{
    return m_impl->grab(configuration);
}

} // namespace qv::platform
