#pragma once
// The windows of this process kept out of every capture, as this process knows them: each is
// listed here as its X window is made, before any window manager or window list knows it, so a
// capture of this process leaves it out from the first picture it could show in, whenever and
// wherever it appears. The window carries the mark (kKeptOutOfCaptureAtom) too, for captures that
// only ask the server.
// Thread: any; markToolkitWindow on the main thread.

#include "platform/core/Geometry.h"

#include <cstdint>
#include <vector>

namespace qv::platform {

class KeptOutWindows {
public:
    // Marks a window made on the toolkit's connection and lists it. The mark goes out on that
    // connection, behind the window's creation and ahead of its first map.
    static void markToolkitWindow(uint32_t window);
    static void add(uint32_t window);
    static void remove(uint32_t window);

    // The windows listed, and a count that moves with every change to them.
    static std::vector<uint32_t> list();
    static uint64_t generation();

    // A place in the screen's pixels where one of them lay until it moved, changed size or hid.
    // A compositing manager goes on showing it there until its next repaint, after the server
    // has it elsewhere, so captures leave the place out too for a moment.
    static void noteLeft(const Rect& place);
    // The places noted within the last 250 ms.
    static std::vector<Rect> recentlyLeft();
};

} // namespace qv::platform
