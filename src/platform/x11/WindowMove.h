#pragma once
// Moves a top-level window of this process on the toolkit's own X connection without flushing
// it: the request leaves with the connection's next write (flushWindowRequests() or the
// toolkit's own), so the moves and pictures of several windows reach the server in one write
// and come back answered in one burst of events. The toolkit is not told: its caller keeps
// the toolkit's idea of the window's place right (see OverlayWindow).
// Thread: main (the toolkit's connection).

#include <cstdint>

namespace qv::platform {

// `x`, `y` in the server's pixels; false, sending nothing, when the application does not run
// on X11.
bool moveWindow(uint32_t window, int x, int y);
// Sends what waits in the toolkit's connection; nothing is written when nothing waits.
void flushWindowRequests();
// Returns once the server has handled every request sent so far on the toolkit's connection
// (one round trip): another connection then sees the windows made on it.
void syncWindowRequests();

} // namespace qv::platform
