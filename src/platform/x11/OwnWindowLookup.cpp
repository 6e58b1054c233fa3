#include "platform/x11/OwnWindowLookup.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbReply.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qv::platform {

namespace {

// How deep a top-level's windows are searched and the pointer followed down; and how many of a
// top-level's windows are looked at, at most (a toolkit that gives every control a window of
// its own holds none of ours).
constexpr int kMaxDepth = 8;
constexpr size_t kMaxWindows = 256;

} // namespace

OwnWindowLookup::OwnWindowLookup(X11Connection& x)
    : m_x(x)
    , m_pidAtom(x.atom("_NET_WM_PID"))
{
}

void OwnWindowLookup::watch()
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(m_x.raw(),
        xcb_change_window_attributes_checked(m_x.raw(), m_x.root(), XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        throw X11Error("The X server refused the changes of its windows");
    }
}

bool OwnWindowLookup::notice(const xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    // A window ours or another's moved into or out of a top-level, or an id that may be reused.
    case XCB_CREATE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
        m_topLevels.clear();
        m_ownBelow.clear();
        return true;
    // Moves and restacking (the overlay windows follow the pointer) change no one's windows.
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        return true;
    default:
        return false;
    }
}

bool OwnWindowLookup::at(uint32_t topLevel, int rootX, int rootY)
{
    if (topLevel == XCB_NONE)
        return false;
    auto found = m_topLevels.find(topLevel);
    if (found == m_topLevels.end())
        found = m_topLevels.emplace(topLevel, look(topLevel)).first;
    if (found->second != Holds::below)
        return found->second == Holds::whole;
    // Ours lie somewhere inside: only the windows at the point count. The point, not the
    // pointer, is followed down: the pointer may have gone on since the query that gave both.
    xcb_connection_t* c = m_x.raw();
    uint32_t window = topLevel;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        XcbReply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(c,
            xcb_translate_coordinates(
                c, m_x.root(), window, static_cast<int16_t>(rootX), static_cast<int16_t>(rootY)),
            XcbDroppedError()));
        if (!reply || reply->child == XCB_NONE)
            return false;
        window = reply->child;
        if (m_ownBelow.count(window))
            return true;
    }
    return false;
}

// One round trip a level: the _NET_WM_PID and the children of all its windows are asked at
// once.
OwnWindowLookup::Holds OwnWindowLookup::look(uint32_t topLevel)
{
    xcb_connection_t* c = m_x.raw();
    const auto pid = static_cast<uint32_t>(::getpid());
    Holds holds = Holds::none;
    std::vector<uint32_t> level { topLevel };
    size_t seen = 1;
    for (int depth = 0; depth < kMaxDepth && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> pids;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (uint32_t window : level) {
            pids.push_back(xcb_get_property(c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1));
            trees.push_back(xcb_query_tree(c, window));
        }
        std::vector<uint32_t> next;
        for (size_t i = 0; i < level.size(); ++i) {
            XcbReply<xcb_get_property_reply_t> owner(
                xcb_get_property_reply(c, pids[i], XcbDroppedError()));
            XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c, trees[i], XcbDroppedError()));
            const bool ours = owner && owner->type == XCB_ATOM_CARDINAL && owner->format == 32
                && xcb_get_property_value_length(owner.get()) == 4
                && *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) == pid;
            if (ours && depth == 0)
                holds = Holds::whole;
            if (ours && depth > 0) {
                holds = Holds::below;
                m_ownBelow.insert(level[i]);
            }
            // What lies inside a window of ours is ours too: the search stops there.
            if (ours || !tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int k = 0; k < count && seen < kMaxWindows; ++k, ++seen)
                next.push_back(children[k]);
        }
        level = std::move(next);
    }
    return holds;
}

} // namespace qv::platform
