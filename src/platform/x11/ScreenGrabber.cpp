#include "platform/x11/ScreenGrabber.h"

#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/x11/Compositing.h"
#include "platform/x11/CursorHiding.h"
#include "platform/x11/CursorImage.h"
#include "platform/x11/KeptOutWindows.h"
#include "platform/x11/ScreenRegion.h"
#include "platform/x11/ServerClock.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/ShareableContentRefresher.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// Copies 32-bit pixels into a BGRA frame with the alpha made opaque (depth-24 pictures leave
// that byte undefined). Sixteen pixels a step where SSE2 is there: for a 1080p frame about 1 ms
// instead of the plain loop's 7 (GCC does not vectorise it at -O2).
void copyOpaque(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst.row(dy + y) + static_cast<size_t>(dx) * 4;
        int x = 0;
#if defined(__SSE2__)
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (; x + 16 <= w; x += 16) {
            const auto* in = reinterpret_cast<const __m128i*>(s + static_cast<size_t>(x) * 4);
            auto* out = reinterpret_cast<__m128i*>(d + static_cast<size_t>(x) * 4);
            const __m128i p0 = _mm_loadu_si128(in), p1 = _mm_loadu_si128(in + 1);
            const __m128i p2 = _mm_loadu_si128(in + 2), p3 = _mm_loadu_si128(in + 3);
            _mm_storeu_si128(out, _mm_or_si128(p0, opaque));
            _mm_storeu_si128(out + 1, _mm_or_si128(p1, opaque));
            _mm_storeu_si128(out + 2, _mm_or_si128(p2, opaque));
            _mm_storeu_si128(out + 3, _mm_or_si128(p3, opaque));
        }
#endif
        for (; x < w; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, s + static_cast<size_t>(x) * 4, 4);
            pixel |= 0xFF000000u;
            std::memcpy(d + static_cast<size_t>(x) * 4, &pixel, 4);
        }
    }
}

// Blends premultiplied 32-bit pixels (a translucent window's) over a BGRA frame, as a
// compositing manager shows them over what lies beneath.
void blendOver(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst.row(dy + y) + static_cast<size_t>(dx) * 4;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            const unsigned keep = 255u - s[3];
            if (keep == 255u)
                continue;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(std::min(255u, s[c] + (d[c] * keep + 127u) / 255u));
            d[3] = 0xFF;
        }
    }
}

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
        // What a window manager draws around it (_NET_FRAME_EXTENTS: left, right, top, bottom),
        // where it was asked for.
        int frameExtents[4] = { 0, 0, 0, 0 };

        // What it covers on screen, border included (as its Composite pixmap holds it).
        IRect outer() const
        {
            return { frame.x - border, frame.y - border, frame.w + 2 * border,
                frame.h + 2 * border };
        }
        // And its window manager's frame around it (title bar, edges).
        IRect decorated() const
        {
            const IRect o = outer();
            return { o.x - frameExtents[0], o.y - frameExtents[2],
                o.w + frameExtents[0] + frameExtents[1], o.h + frameExtents[2] + frameExtents[3] };
        }
    };
    // One rectangle of a drawable on its way into the canvas: the requests are out, the
    // replies not yet read.
    struct PendingRead {
        IRect source; // in the drawable's own pixels
        int dx = 0, dy = 0;
        size_t offset = 0; // in the shared segment
        bool viaShm = false;
        bool blend = false; // blended over the canvas, not copied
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

    // Takes the answer to a read and copies it into the canvas. False when the server refused
    // (the drawable went away or shrank); every reply is read either way.
    bool finish(const PendingRead& r, PixelBuffer& dst)
    {
        if (r.viaShm) {
            XcbReply<xcb_shm_get_image_reply_t> reply(
                xcb_shm_get_image_reply(x.raw(), r.shmCookie, XcbDroppedError()));
            if (!reply || reply->depth < 24)
                return false;
            (r.blend ? blendOver : copyOpaque)(
                shm->data() + r.offset, r.source.w * 4, r.source.w, r.source.h, dst, r.dx, r.dy);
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
            (r.blend ? blendOver : copyOpaque)(xcb_get_image_data(reply.get()), r.source.w * 4,
                r.source.w, rows, dst, r.dx, r.dy + y);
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

    // The pixels whose topmost window the filter hides: each window claims what the windows in
    // front of it left unclaimed. Where a compositing manager runs, a band of its shadow's reach
    // around each hidden window, where no window in front of it lies, is hidden too (it draws
    // its shadow there, over the windows beneath, and would leave the window's outline in the
    // picture), and a translucent window claims nothing: what shows through it is repainted.
    static ScreenRegion hiddenArea(const IRect& g, const std::vector<Layer>& list,
        const std::vector<std::optional<Placement>>& placed, bool composited)
    {
        const int shadowReach = composited ? kCompositorShadowReach : 0;
        ScreenRegion claimed, hidden;
        auto subtractClaimed = [&](ScreenRegion& area) {
            for (const auto& r : claimed.rects()) {
                if (area.isEmpty())
                    return;
                area.subtract(r);
            }
        };
        for (size_t i = 0; i < list.size(); ++i) {
            if (!placed[i] || !placed[i]->viewable)
                continue;
            // A hidden window goes with its window manager's frame.
            const IRect outer = list[i].shown ? placed[i]->outer() : placed[i]->decorated();
            ScreenRegion area(outer.intersect(g));
            subtractClaimed(area);
            if (!list[i].shown) {
                hidden.add(area);
                if (shadowReach > 0) {
                    ScreenRegion around(IRect { outer.x - shadowReach, outer.y - shadowReach,
                        outer.w + 2 * shadowReach, outer.h + 2 * shadowReach }
                                            .intersect(g));
                    around.subtract(outer);
                    subtractClaimed(around);
                    hidden.add(around);
                }
            }
            if (!(composited && placed[i]->translucent))
                claimed.add(area);
        }
        return hidden;
    }

    // The colour the desktop shows around `bounds` (global pixels), for the hidden pixels that
    // no window and no desktop picture lies beneath: a plain-colour desktop (the root's
    // background, or the one a compositing manager paints) shows it wherever no window lies.
    // The most common colour of the pixels just outside `bounds` that no listed window covers;
    // black when none is to be seen. One round trip.
    uint32_t desktopColourAround(
        const IRect& bounds, const std::vector<std::optional<Placement>>& placed)
    {
        const IRect screen { 0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels };
        ScreenRegion ring;
        for (const IRect& side : { IRect { bounds.x - 1, bounds.y - 1, bounds.w + 2, 1 },
                 IRect { bounds.x - 1, bounds.y + bounds.h, bounds.w + 2, 1 },
                 IRect { bounds.x - 1, bounds.y, 1, bounds.h },
                 IRect { bounds.x + bounds.w, bounds.y, 1, bounds.h } })
            ring.add(ScreenRegion(side.intersect(screen)));
        for (const auto& p : placed)
            if (p && p->viewable)
                ring.subtract(p->outer());
        std::vector<PixelBuffer> pieces;
        std::vector<PendingRead> reads;
        pieces.reserve(ring.rects().size());
        size_t unused = 0;
        for (const auto& r : ring.rects()) {
            pieces.emplace_back(r.w, r.h);
            reads.push_back(send(x.root(), r, 0, 0, false, unused));
        }
        std::vector<uint32_t> seen;
        for (size_t k = 0; k < reads.size(); ++k) {
            if (!finish(reads[k], pieces[k]))
                continue;
            for (int y = 0; y < pieces[k].height(); ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(pieces[k].row(y));
                seen.insert(seen.end(), row, row + pieces[k].width());
            }
        }
        if (seen.empty())
            return 0xFF000000u;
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
        return common;
    }

    // Paints `todo` (global pixels inside g) as the filter shows it, in one pass: every pixel
    // is read from the frontmost opaque shown window there, or from the desktop picture (or the
    // background colour) where none is, with the translucent shown windows in front of that
    // blended over it where they are blended on screen. All reads go out before the first answer is
    // read. A window that vanished meanwhile gives way to what lies beneath it. Without a desktop
    // picture, `desktopAround` (a repair of the screen's picture) fills with the colour the
    // desktop shows around what is painted; otherwise that is black.
    void paint(ScreenRegion todo, const IRect& g, PixelBuffer& canvas,
        const std::vector<Layer>& list, const std::vector<std::optional<Placement>>& placed,
        uint32_t desktopPixmap, const std::optional<StreamConfiguration::Color>& background,
        bool skipDesktopWindows, bool desktopAround = false)
    {
        std::optional<uint32_t> desktopColour;
        const IRect bounds = todo.bounds();
        auto bare = [&] {
            if (!desktopAround)
                return 0xFF000000u;
            if (!desktopColour)
                desktopColour = desktopColourAround(bounds, placed);
            return *desktopColour;
        };
        std::vector<bool> failed(list.size(), false);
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
                size_t layer;
                IRect rect;
                bool blend = false;
            };
            std::vector<Piece> pieces;
            for (size_t i = 0; i < list.size() && !todo.isEmpty(); ++i) {
                if (!list[i].shown || failed[i] || !placed[i] || !placed[i]->viewable)
                    continue;
                if (skipDesktopWindows && list[i].kind == WindowKind::desktop)
                    continue;
                const IRect frame = placed[i]->outer();
                const bool blend = blendsTranslucent && placed[i]->translucent;
                const ScreenRegion part = todo.intersected(frame);
                for (const auto& r : part.rects())
                    pieces.push_back({ i, r, blend });
                if (!blend)
                    todo.subtract(frame);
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
                pixels += p.rect.area();
            const bool viaShm = useShm(static_cast<size_t>(pixels) * 4);
            size_t offset = 0;

            struct Named {
                uint32_t pixmap = 0;
                xcb_void_cookie_t cookie {};
            };
            std::vector<std::optional<Named>> names(list.size());
            // The desktop's reads, then the pieces': the desktop lies beneath every window.
            std::vector<PendingRead> reads;
            reads.reserve(pieces.size() + todo.rects().size());
            for (const auto& r : todo.rects())
                reads.push_back(send(desktopPixmap, r, r.x - g.x, r.y - g.y, viaShm, offset));
            const size_t desktopReads = reads.size();
            for (const auto& piece : pieces) {
                const IRect at = placed[piece.layer]->outer();
                const IRect& r = piece.rect;
                if (!x.hasComposite()) {
                    reads.push_back(send(x.root(), r, r.x - g.x, r.y - g.y, viaShm, offset));
                    continue;
                }
                auto& name = names[piece.layer];
                if (!name) {
                    const uint32_t window = list[piece.layer].window;
                    redirect(window);
                    name = Named { xcb_generate_id(x.raw()), {} };
                    name->cookie
                        = xcb_composite_name_window_pixmap_checked(x.raw(), window, name->pixmap);
                }
                IRect source { r.x - at.x, r.y - at.y, r.w, r.h };
                reads.push_back(send(name->pixmap, source, r.x - g.x, r.y - g.y, viaShm, offset));
                reads.back().blend = piece.blend;
            }

            ScreenRegion again;
            for (size_t k = 0; k < reads.size(); ++k) {
                if (finish(reads[k], canvas))
                    continue;
                if (k >= desktopReads) {
                    const Piece& piece = pieces[k - desktopReads];
                    failed[piece.layer] = true;
                    // What a translucent window that went away covered is painted already.
                    if (!piece.blend)
                        again.add(ScreenRegion(piece.rect));
                } else {
                    const auto& r = reads[k].source;
                    fillRect(canvas, IRect { r.x - g.x, r.y - g.y, r.w, r.h }, bare());
                }
            }
            // The answers above came after these requests, so checking them costs no round trip.
            for (auto& name : names) {
                if (!name)
                    continue;
                if (auto* err = xcb_request_check(x.raw(), name->cookie))
                    std::free(err);
                else
                    xcbDropError(x.raw(), xcb_free_pixmap_checked(x.raw(), name->pixmap));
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
    // is cleared to its background and asked to repaint (an Expose), so the pixmap soon holds
    // the window alone. A compositing manager keeps the pixmaps whole already.
    void redirect(uint32_t window)
    {
        if (!redirected.insert(window).second)
            return;
        xcbDropError(x.raw(),
            xcb_composite_redirect_window_checked(
                x.raw(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
        if (!compositingManager)
            compositingManager = hasCompositingManager();
        if (!*compositingManager)
            xcbDropError(x.raw(), xcb_clear_area_checked(x.raw(), 1, window, 0, 0, 0, 0));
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

    // The display, as it is on screen, with what the filter hides painted over from beneath.
    void drawDisplayExcluding(const IRect& g, PixelBuffer& c)
    {
        // The screen, the geometry of every listed window and the desktop picture, in one round
        // trip.
        size_t offset = 0;
        const bool viaShm = useShm(static_cast<size_t>(g.area()) * 4);
        PendingRead screen = send(x.root(), g, 0, 0, viaShm, offset);
        const auto& list = currentLayers();
        const bool anyHidden
            = std::any_of(list.begin(), list.end(), [](const Layer& l) { return !l.shown; });
        std::vector<WindowPlacement::Request> asks;
        std::vector<std::optional<xcb_get_property_cookie_t>> extents;
        DesktopPictureAsk desktop {};
        xcb_get_selection_owner_cookie_t compositor {};
        if (anyHidden) {
            asks.reserve(list.size());
            for (const auto& layer : list) {
                asks.push_back(WindowPlacement::ask(x, layer.window));
                extents.push_back(layer.shown
                        ? std::nullopt
                        : std::optional(xcb_get_property(x.raw(), 0, layer.window,
                            x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4)));
            }
            desktop = askDesktopPicture();
            compositor = askCompositingManager();
        }
        const bool screenRead = finish(screen, c);
        std::vector<std::optional<Placement>> placed;
        placed.reserve(asks.size());
        for (size_t i = 0; i < asks.size(); ++i) {
            placed.push_back(placement(asks[i]));
            if (!extents[i])
                continue;
            XcbReply<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(x.raw(), *extents[i], XcbDroppedError()));
            if (placed.back() && reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32
                && xcb_get_property_value_length(reply.get()) == 16) {
                const auto* values
                    = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
                for (int side = 0; side < 4; ++side)
                    placed.back()->frameExtents[side]
                        = static_cast<int>(std::min<uint32_t>(values[side], kLargestFrameExtent));
            }
        }
        const uint32_t desktopPixmap = anyHidden ? desktopPicture(desktop) : 0;
        const bool composited = anyHidden && compositingManagerRuns(compositor);
        checkConnection();
        if (!screenRead)
            throw CaptureStreamError(
                CaptureStreamError::Code::grabFailed, "The screen picture could not be read");
        if (!anyHidden)
            return;
        blendsTranslucent = composited;
        ScreenRegion hidden = hiddenArea(g, list, placed, composited);
        if (!hidden.isEmpty())
            paint(std::move(hidden), g, c, list, placed, desktopPixmap, std::nullopt, false, true);
    }

    // The display composed from the shown windows alone, on the desktop picture or a colour.
    void drawComposed(
        const IRect& g, PixelBuffer& c, const std::optional<StreamConfiguration::Color>& background)
    {
        const auto& list = currentLayers();
        std::vector<std::optional<WindowPlacement::Request>> asks(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].shown)
                asks[i] = WindowPlacement::ask(x, list[i].window);
        DesktopPictureAsk desktop {};
        if (!background)
            desktop = askDesktopPicture();
        const auto compositor = askCompositingManager();
        std::vector<std::optional<Placement>> placed(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            if (asks[i])
                placed[i] = placement(*asks[i]);
        const uint32_t desktopPixmap = background ? 0 : desktopPicture(desktop);
        blendsTranslucent = compositingManagerRuns(compositor);
        checkConnection();
        if (filter.kind() == ContentFilter::Kind::displayIncludingWindows) {
            // Asked of the server only when the list shows none of the chosen windows placed.
            bool chosenPlaced = false;
            for (size_t i = 0; i < list.size() && !chosenPlaced; ++i)
                chosenPlaced = placed[i] && list[i].kind != WindowKind::desktop;
            if (!chosenPlaced)
                requireAChosenWindow();
        }
        // A colour background stands in for the desktop windows.
        const bool skipDesktopWindows
            = background && filter.kind() == ContentFilter::Kind::displayExcluding;
        paint(ScreenRegion(g), g, c, list, placed, desktopPixmap, background, skipDesktopWindows);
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
