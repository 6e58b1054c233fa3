#pragma once
// Restacks a top-level window of this process directly beneath another one, on the toolkit's
// own X connection, so the request keeps its place among the toolkit's requests and leaves with
// its next flush. One ConfigureWindow naming the sibling: the server does nothing when the
// order already holds (no report, no exposure), where raising the lower window and then the
// upper one again restacks twice, each with a report and the upper one's repaint.
// Thread: main (the toolkit's connection).

#include <cstdint>
#include <vector>

namespace qv::platform {

// False, sending nothing, when the application does not run on X11.
bool stackWindowBelow(uint32_t window, uint32_t sibling);
// Of top-level windows of this process, the one that lies lowest on screen: its top-level
// window on the server (a window manager's frame, or itself) comes first among the root's
// children. 0 when none is there, or off X11. Round trips on the toolkit's connection.
uint32_t lowestWindow(const std::vector<uint32_t>& windows);

} // namespace qv::platform
