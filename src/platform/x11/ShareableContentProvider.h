#pragma once
// Loads what can be captured from the X server: displays from RandR monitors, windows from the
// EWMH stacking list, and the applications that own them (_NET_WM_PID, WM_CLASS and the
// desktop entry that matches). Any thread; each load opens its own connection unless given one.

#include "platform/core/ShareableContent.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qv::platform {

class X11Connection;

struct ShareableContentOptions {
    bool onScreenWindowsOnly = true; // leave out unmapped and hidden windows
    // Lists the windows marked kept out of captures even while unmapped or hidden (ours among
    // the windows a manager does not list), so that a capture which hides them knows them
    // before they show: a window list is only reloaded now and then.
    bool keptOutWindowsWhileHidden = false;
    // Lists every window of this process while unmapped or hidden, so that a capture leaving
    // them all out knows one made before a load and shown after it from its first picture.
    bool ownWindowsWhileHidden = false;
    // Lists other programs' windows that no manager lists (override-redirect menus, tooltips,
    // notifications, on screen and carrying a class or a name) above the managed ones, as they
    // stack: a capture that paints from beneath a hidden window paints them too.
    bool unmanagedWindows = false;
    bool excludeDesktopWindows = false; // leave out EWMH desktop windows
    // Our own windows (their _NET_WM_PID is our process id) are owned by an application with
    // this identifier and name; empty takes what setOwnApplication() set for the process.
    std::string ownBundleIdentifier;
    std::string ownApplicationName;
    // Folders searched for desktop entries; empty means the XDG data folders.
    std::vector<std::filesystem::path> applicationFolders;
};

class ShareableContentProvider {
public:
    // Throws X11Error when the server cannot be reached.
    static ShareableContentSnapshot load(const ShareableContentOptions& options = {});
    static ShareableContentSnapshot load(
        X11Connection& connection, const ShareableContentOptions& options = {});

    // How every load of this process names our own application, unless its options say
    // otherwise, so a capture stream sees our windows as the filter's maker did.
    static void setOwnApplication(const std::string& bundleIdentifier, const std::string& name);

    // The displays alone (RandR monitors, else the whole screen as one display).
    static std::vector<ShareableDisplay> displays(X11Connection& connection);

    // The top-level client windows bottom to top, as the window manager stacks them
    // (_NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST, else the root's children: also where
    // the lists were left behind by a manager that is gone). Under a
    // window manager our own mapped override-redirect windows, which it does not list, follow
    // on top; with `withOwnUnmapped`, our unmapped ones too; with `withUnmanaged`, the other
    // programs' that carry a class or a name.
    static std::vector<uint32_t> stackingOrder(
        X11Connection& connection, bool withOwnUnmapped = false, bool withUnmanaged = false);
};

} // namespace qv::platform
