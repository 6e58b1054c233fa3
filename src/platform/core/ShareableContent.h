#pragma once
// What can be captured: displays, windows and the applications that own them, as the capture
// layer finds them on the X server (RandR monitors; EWMH client list with _NET_WM_PID and
// WM_CLASS). Plain values, cheap to copy; two values name the same thing when their
// identifiers match (displayID, windowID, bundleIdentifier), whatever else differs.

#include "platform/core/Geometry.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

struct ShareableDisplay {
    uint32_t displayID = 0; // the RandR monitor's output id (stable while plugged in)
    std::string name; // the monitor's name, e.g. "DP-1"
    Rect frame; // global, top-left origin, in points
    double pointPixelScale = 1.0; // pixels per point; 1.0 on X11
    bool isPrimary = false;

    // The frame's size in whole points: 0 for a side that is no number or below 0, at most
    // INT_MAX (a frame read from a peer or a file may hold anything).
    int width() const { return wholePoints(frame.width); }
    int height() const { return wholePoints(frame.height); }
    bool sameAs(const ShareableDisplay& other) const { return displayID == other.displayID; }

private:
    static int wholePoints(double side)
    {
        if (!(side > 0))
            return 0;
        return side >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                               : static_cast<int>(side);
    }
};

struct ShareableApplication {
    std::string bundleIdentifier; // desktop entry id, else WM_CLASS; never empty
    std::string applicationName; // the desktop entry's Name, else WM_CLASS
    int32_t processID = 0;
    std::string executablePath; // /proc/PID/exe when readable

    bool sameAs(const ShareableApplication& other) const
    {
        return bundleIdentifier == other.bundleIdentifier;
    }
};

// EWMH window types the capture layer tells apart.
enum class WindowKind { normal, desktop, dock, dialog, utility, splash, menu, notification, other };

struct ShareableWindow {
    uint32_t windowID = 0; // the X window id of the client window
    std::string title; // _NET_WM_NAME, else WM_NAME; may be empty
    std::optional<ShareableApplication> owningApplication;
    Rect frame; // global, top-left origin, in points
    bool isOnScreen = false;
    int windowLayer = 0; // 0 normal; above/below/dock layers as the window manager stacks them
    WindowKind kind = WindowKind::normal;
    bool isKeptOutOfCapture = false; // marked by its owner; never appears in a capture

    bool sameAs(const ShareableWindow& other) const { return windowID == other.windowID; }
};

struct ShareableContentSnapshot {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableWindow> windows; // front to back
    std::vector<ShareableApplication> applications;
};

} // namespace qv::platform
