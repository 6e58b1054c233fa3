#pragma once
// What a window of ours asks of the desktop's window manager through EWMH: a state in its
// _NET_WM_STATE (left out of the taskbar, shown on every workspace) and the workspace it is on
// (_NET_WM_DESKTOP). A mapped window under a window manager asks the manager (a client message
// to the root), which owns those properties then; otherwise (not mapped yet, or no window
// manager, as on Xvfb) the window's own properties are changed, which is what a window manager
// reads when it takes the window on. A manager drops both when it lets a hidden window go, so a
// window shown again asks again.
// Thread: any, with a connection of the caller's.

#include <cstdint>

namespace qv::platform {

class X11Connection;

enum class WindowStateHint {
    skipTaskbar, // _NET_WM_STATE_SKIP_TASKBAR: not listed in the taskbar
    sticky, // _NET_WM_STATE_STICKY: on every workspace
};

void setWindowStateHint(X11Connection& connection, uint32_t window, WindowStateHint hint, bool on);
bool hasWindowStateHint(X11Connection& connection, uint32_t window, WindowStateHint hint);

// On every workspace: the workspace "all" (_NET_WM_DESKTOP 0xFFFFFFFF, which openbox reads) and
// the sticky state (which other managers read).
void setWindowOnAllWorkspaces(X11Connection& connection, uint32_t window);
bool isWindowOnAllWorkspaces(X11Connection& connection, uint32_t window);

} // namespace qv::platform
