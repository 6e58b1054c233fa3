#pragma once
// Restacks a top-level window of this process directly beneath another one, on the toolkit's
// own X connection, so the request keeps its place among the toolkit's requests and leaves with
// its next flush. One ConfigureWindow naming the sibling: the server does nothing when the
// order already holds (no report, no exposure), where raising the lower window and then the
// upper one again restacks twice, each with a report and the upper one's repaint.
// Thread: main (the toolkit's connection).

#include <cstdint>

namespace qv::platform {

// False, sending nothing, when the application does not run on X11.
bool stackWindowBelow(uint32_t window, uint32_t sibling);

} // namespace qv::platform
