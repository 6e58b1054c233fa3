/*
 * Tells whether anything but the toolkit's own windows has changed an area of the screen since the
 * last mark(). A separate connection listens to the root and keeps a damage for each foreign
 * top-level window; take() sorts the events into boxes of drawing, or into `everywhere` for
 * changes whose extent is not worked out. Each query first drains what has come, and only mark()
 * clears the gathered changes, so changed() can be asked about several areas in between. Events
 * still on their way are missed unless sync() is called first.
 */
#include "platform/x11/ScreenChangeTracker.h"

#include "platform/x11/ToolkitConnection.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

namespace qv::platform {
namespace {

// The right and bottom edges lie outside the box, so boxes that only touch do not intersect: one
// from 0 with width 10 and one starting at 10 share no pixel.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool intersects(const Box& o) const
    {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

} // namespace

struct ScreenChangeTracker::Impl {
    X11Connection x;
    uint8_t damageEvent = 0;
    // The toolkit connection's resource ids: (id & ~mask) == base.
    uint32_t ownBase = 0;
    uint32_t ownMask = 0;
    uint32_t desktopAtoms[2] = {};
    std::unordered_map<uint32_t, uint32_t> damages; // window -> its damage
    std::set<uint32_t> ownShown;
    // Since the mark.
    std::vector<Box> changes;
    bool everywhere = false;
    std::set<uint32_t> reported; // damages that told of drawing, to be emptied at the mark

    Impl()
    {
        auto* c = x.raw();
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
        if (!ext || !ext->present)
            throw X11Error("The X server has no Damage extension");
        damageEvent = ext->first_event;
        // The Damage extension wants the version settled before its other requests.
        XcbReply<xcb_damage_query_version_reply_t> version(
            xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        if (!version)
            throw X11Error("The X server refused its Damage extension");
        // Without a toolkit connection both stay 0, and isOwn() then takes no window for its own.
        if (auto* toolkit = toolkitConnection()) {
            ownBase = xcb_get_setup(toolkit)->resource_id_base;
            ownMask = xcb_get_setup(toolkit)->resource_id_mask;
        }
        x.internAtoms({ "_XROOTPMAP_ID", "ESETROOT_PMAP_ID" });
        desktopAtoms[0] = x.atom("_XROOTPMAP_ID");
        desktopAtoms[1] = x.atom("ESETROOT_PMAP_ID");
        // Events first, then the list: a window made in between is heard of as it is made.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, x.root(), XCB_CW_EVENT_MASK, &mask);
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
        if (!tree)
            throw X11Error("The X server did not list its windows");
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<std::pair<uint32_t, xcb_get_window_attributes_cookie_t>> own;
        for (int i = 0; i < count; ++i) {
            // Own windows get no damage, so what they draw never counts as a change; only whether
            // they are shown is followed. Their attribute requests all go out before the first
            // reply is awaited, which saves a round trip for each window.
            if (isOwn(children[i]))
                own.emplace_back(children[i], xcb_get_window_attributes(c, children[i]));
            else
                watch(children[i]);
        }
        for (const auto& [window, cookie] : own) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, cookie, nullptr));
            if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED)
                ownShown.insert(window);
        }
        // Polling for events does not send buffered requests, so without this the new damages
        // could stay unsent.
        x.flush();
    }

    // With base 0x2e00000 and mask 0x1fffff, window 0x2e00007 is own: clearing the mask's bits
    // leaves the base. Window 0x3000007 leaves 0x3000000 and is foreign.
    bool isOwn(uint32_t window) const { return ownMask != 0 && (window & ~ownMask) == ownBase; }

    void watch(uint32_t window)
    {
        // A window can come both from the first list and from its creation event, or return to the
        // root after a reparenting; one damage serves it throughout.
        if (damages.count(window))
            return;
        const uint32_t damage = xcb_generate_id(x.raw());
        // A bounding box: the server tells again only when the damaged area grows, and every
        // such report holds all that was drawn since the last emptying.
        xcb_damage_create(x.raw(), damage, window, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
        damages.emplace(window, damage);
    }

    // Reads every event that has come: one read of the socket, then what it brought (polling
    // on would read the empty socket once more).
    void drain()
    {
        xcb_generic_event_t* event = xcb_poll_for_event(x.raw());
        while (event) {
            take(event);
            std::free(event);
            event = xcb_poll_for_queued_event(x.raw());
        }
    }

    // Mapping, moving or restacking a window can uncover or hide others, so no box is worked out
    // and any area then counts as changed.
    void foreignChange(uint32_t window)
    {
        if (!isOwn(window))
            everywhere = true;
    }

    void take(const xcb_generic_event_t* event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            // The damaged area is relative to its window, whose place on the root is in
            // `geometry`: a window at 100, 50 with damage at 10, 5 gives a box at 110, 55.
            changes.push_back({ d->geometry.x + d->area.x, d->geometry.y + d->area.y, d->area.width,
                d->area.height });
            reported.insert(d->damage);
            return;
        }
        switch (type) {
        case 0: // an error: a window gone before its damage was made or emptied
            return;
        case XCB_CREATE_NOTIFY: {
            // Not on screen before it is mapped.
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (e->parent == x.root() && !isOwn(e->window))
                watch(e->window);
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            // A mapped window is unmapped first, which is the change.
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            damages.erase(e->window);
            ownShown.erase(e->window);
            return;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (isOwn(e->window))
                ownShown.insert(e->window);
            foreignChange(e->window);
            return;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            ownShown.erase(e->window);
            foreignChange(e->window);
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            // A window moved into another, such as a window manager's frame, is no longer a
            // top-level one. One that comes to the root is watched from now on.
            if (e->parent != x.root())
                ownShown.erase(e->window);
            else if (!isOwn(e->window))
                watch(e->window);
            foreignChange(e->window);
            return;
        }
        case XCB_CONFIGURE_NOTIFY:
            foreignChange(reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window);
            return;
        case XCB_GRAVITY_NOTIFY:
            foreignChange(reinterpret_cast<const xcb_gravity_notify_event_t*>(event)->window);
            return;
        case XCB_CIRCULATE_NOTIFY:
            foreignChange(reinterpret_cast<const xcb_circulate_notify_event_t*>(event)->window);
            return;
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Programs that set the wallpaper announce it through these root properties; the root
            // itself has no damage here that would tell of it.
            if (e->atom == desktopAtoms[0] || e->atom == desktopAtoms[1])
                everywhere = true;
            return;
        }
        default:
            return;
        }
    }
};

ScreenChangeTracker::ScreenChangeTracker()
    : m_impl(std::make_unique<Impl>())
{
}

ScreenChangeTracker::~ScreenChangeTracker() = default;

void ScreenChangeTracker::mark()
{
    m_impl->drain();
    // Subtracting with no region given empties the whole damage. Without it a redraw inside the
    // box already reported would stay silent, as the server tells only of growth. If the window
    // has gone meanwhile, the error comes back as an event that take() ignores.
    for (uint32_t damage : m_impl->reported)
        xcb_damage_subtract(m_impl->x.raw(), damage, XCB_NONE, XCB_NONE);
    m_impl->reported.clear();
    m_impl->changes.clear();
    m_impl->everywhere = false;
    m_impl->x.flush();
}

bool ScreenChangeTracker::changed(const Rect& area)
{
    m_impl->drain();
    if (m_impl->everywhere)
        return true;
    const Box box { static_cast<int>(area.x), static_cast<int>(area.y),
        static_cast<int>(area.width), static_cast<int>(area.height) };
    return std::any_of(m_impl->changes.begin(), m_impl->changes.end(),
        [&](const Box& change) { return change.intersects(box); });
}

// In ascending order of id. The drain may also gather changes, which stay for the next changed().
std::vector<uint32_t> ScreenChangeTracker::ownWindowsShown()
{
    m_impl->drain();
    return { m_impl->ownShown.begin(), m_impl->ownShown.end() };
}

void ScreenChangeTracker::sync()
{
    // Any request with a reply would do. Once it is answered, the server has handled everything
    // this connection sent before, and the events it sent ahead of the reply are in xcb's queue
    // for the next drain().
    auto* c = m_impl->x.raw();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace qv::platform
