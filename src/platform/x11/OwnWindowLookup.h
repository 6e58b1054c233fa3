#pragma once
// Internal to the X11 library: whether the pointer lies over a window of this process (one
// carrying our _NET_WM_PID), for the pointer monitor, which asks at every event. What each
// top-level window (a child of the root: a window manager's frame, else the window itself)
// holds is looked up once and kept until the root's children change: an event costs no round
// trip beyond the pointer query that gave the top-level, except over a top-level that holds a
// window of ours below its own (a frame, a tray holding our icon), where the pointer's place is
// followed down as far as one of ours, one round trip a level.
//
// Thread: the connection's (the monitor's own).

#include <xcb/xcb.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace qv::platform {

class X11Connection;

class OwnWindowLookup {
public:
    explicit OwnWindowLookup(X11Connection& x);

    // Asks the server for the changes of the root's children (their creation, destruction,
    // reparenting, mapping), which are then passed to notice(). Throws X11Error when refused.
    void watch();
    // Forgets what a change of the root's children may have made untrue. Whether `event` was
    // one of the root's structure events (the caller has nothing more to do with it).
    bool notice(const xcb_generic_event_t* event);
    // Whether the point (root coordinates) lies over a window of ours; `topLevel` is the root's
    // child there, as the pointer query of the root that gave the point named it (none over the
    // bare root).
    bool at(uint32_t topLevel, int rootX, int rootY);

private:
    enum class Holds { none, whole, below };
    Holds look(uint32_t topLevel);

    X11Connection& m_x;
    uint32_t m_pidAtom = 0;
    std::unordered_map<uint32_t, Holds> m_topLevels;
    std::unordered_set<uint32_t> m_ownBelow; // our windows inside the top-levels that hold some
};

} // namespace qv::platform
