#pragma once
// The X connection of the toolkit (Qt's xcb backend), on which this process's own windows live:
// requests about them made there keep their order among the toolkit's own.
// Thread: main.

struct xcb_connection_t;

namespace qv::platform {

// Null when the application does not run on X11.
xcb_connection_t* toolkitConnection();

} // namespace qv::platform
