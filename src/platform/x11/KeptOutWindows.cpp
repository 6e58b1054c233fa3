/*
 * Keeps two process-wide records for captures: the ids of windows to leave out, with a change
 * counter, and the places such windows lately left. Each record has its own lock, and no function
 * holds both. Readers get copies, so they work on without a lock.
 */
#include "platform/x11/KeptOutWindows.h"

#include "platform/x11/ToolkitConnection.h"
#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qv::platform {
namespace {

std::mutex keptOutMutex;
std::vector<uint32_t> keptOutListed;
// Atomic, so a reader can poll for changes without the lock. Reading generation() before list() is
// the order that misses nothing: a change in between shows as a newer count next time.
std::atomic<uint64_t> keptOutChanges { 0 };

// A compositing manager repaints within a refresh of reading the change (16.7 ms at 60 Hz);
// the rest is room for a loaded machine.
constexpr auto kLeftPlaceKept = std::chrono::milliseconds(250);
// A window dragged for the whole time notes a place per move; beyond this the oldest go.
constexpr size_t kMostLeftPlaces = 256;

struct LeftPlace {
    std::chrono::steady_clock::time_point at;
    Rect place;
};
std::mutex leftMutex;
std::vector<LeftPlace> leftPlaces;

void dropOldPlaces(std::chrono::steady_clock::time_point now)
{
    // Run both when noting and when reading, so expired places are never handed out even if no
    // window has moved since.
    std::erase_if(leftPlaces, [&](const LeftPlace& p) { return now - p.at > kLeftPlaceKept; });
}

// The mark's atom on the toolkit's connection, asked for once (one round trip).
uint32_t toolkitMarkAtom(xcb_connection_t* c)
{
    // Set once, from the first caller's connection; atoms belong to the server, so the value holds
    // for its other connections too.
    static const uint32_t atom = [c] {
        const auto length = static_cast<uint16_t>(std::strlen(kKeptOutOfCaptureAtom));
        auto* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, length, kKeptOutOfCaptureAtom), nullptr);
        const uint32_t found = reply ? reply->atom : uint32_t { XCB_ATOM_NONE };
        std::free(reply);
        return found;
    }();
    return atom;
}

} // namespace

void KeptOutWindows::markToolkitWindow(uint32_t window)
{
    // Listed first, so this process's captures leave the window out even when there is no toolkit
    // connection or atom to mark it with.
    add(window);
    xcb_connection_t* c = toolkitConnection();
    if (!c)
        return;
    if (const uint32_t atom = toolkitMarkAtom(c); atom != XCB_ATOM_NONE) {
        const uint32_t one = 1;
        // Only queued here, without a flush or a check; requests on one connection keep their
        // order, which is what puts the mark ahead of a later map.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, XCB_ATOM_CARDINAL, 32, 1, &one);
    }
}

void KeptOutWindows::add(uint32_t window)
{
    std::lock_guard lock(keptOutMutex);
    // A window listed twice would count as a change with nothing changed, so repeats leave both
    // list and counter alone.
    if (std::find(keptOutListed.begin(), keptOutListed.end(), window) != keptOutListed.end())
        return;
    keptOutListed.push_back(window);
    keptOutChanges.fetch_add(1, std::memory_order_release);
}

void KeptOutWindows::remove(uint32_t window)
{
    std::lock_guard lock(keptOutMutex);
    if (std::erase(keptOutListed, window) > 0)
        keptOutChanges.fetch_add(1, std::memory_order_release);
}

std::vector<uint32_t> KeptOutWindows::list()
{
    std::lock_guard lock(keptOutMutex);
    return keptOutListed;
}

uint64_t KeptOutWindows::generation()
{
    return keptOutChanges.load(std::memory_order_acquire);
}

void KeptOutWindows::noteLeft(const Rect& place)
{
    if (place.width <= 0 || place.height <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(leftMutex);
    dropOldPlaces(now);
    // New places go to the back, so the front is the earliest noted; dropping it keeps the list at
    // 256 entries at most.
    if (leftPlaces.size() >= kMostLeftPlaces)
        leftPlaces.erase(leftPlaces.begin());
    leftPlaces.push_back({ now, place });
}

std::vector<Rect> KeptOutWindows::recentlyLeft()
{
    std::lock_guard lock(leftMutex);
    dropOldPlaces(std::chrono::steady_clock::now());
    std::vector<Rect> places;
    places.reserve(leftPlaces.size());
    for (const auto& p : leftPlaces)
        places.push_back(p.place);
    return places;
}

} // namespace qv::platform
