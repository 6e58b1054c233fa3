#pragma once
// Where a window of this process takes the pointer: its input region (the X Shape extension's
// input kind, set through XFixes). Presses and moves outside it go to whatever lies beneath, as
// if the window were not there, while the window still shows whole (a drawn shadow around it).
// Thread: main (the toolkit's connection, so the region keeps its order among the toolkit's
// requests about the window).

#include "platform/core/Geometry.h"

#include <cstdint>
#include <vector>

namespace qv::platform {

// `rects` in the window's own pixels; none takes no input at all. False, sending nothing, when
// the application does not run on X11 or the server lacks XFixes 2.
bool setWindowInputRegion(uint32_t window, const std::vector<Rect>& rects);

} // namespace qv::platform
