#pragma once
// Whether a window of ours shows in the desktop's taskbar: the EWMH state
// _NET_WM_STATE_SKIP_TASKBAR. A mapped window under a window manager asks the manager (a
// client message to the root), which owns the state then; otherwise (not mapped yet, or no
// window manager, as on Xvfb) the window's own _NET_WM_STATE property is changed, which is
// what a window manager reads when it takes the window on.
// Thread: any, with a connection of the caller's.

#include <cstdint>

namespace qv::platform {

class X11Connection;

void setWindowSkipsTaskbar(X11Connection& connection, uint32_t window, bool skip);
bool windowSkipsTaskbar(X11Connection& connection, uint32_t window);

} // namespace qv::platform
