#pragma once
// Finding and clicking the real application's windows on Xvfb from a test program, without a
// window manager or under one (which puts a frame of its own around each window it manages): a
// viewable top-level window by its title, where it lies and whether a frame surrounds it, the
// floating panel by the mark that keeps it out of captures and its Stop by colour, clicks
// through XTest, and the movies a recording left in a folder. Header-only: link XCB.

#include "X11Desktop.h"
#include "X11TestWindows.h"

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// A top-level window of another client on the X server.
struct ClientWindow {
    uint32_t id = 0;
    QRect frame;
    bool viewable = false;
};

inline xcb_atom_t atomNamed(X11TestWindows& x, const std::string& name)
{
    xcb_connection_t* c = x.connection();
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    std::free(reply);
    return atom;
}

// A property of a window as raw bytes, with its type and format; empty when missing.
struct WindowProperty {
    xcb_atom_t type = XCB_ATOM_NONE;
    int format = 0;
    std::string bytes;
};

inline WindowProperty windowProperty(X11TestWindows& x, uint32_t window, xcb_atom_t property)
{
    xcb_connection_t* c = x.connection();
    WindowProperty result;
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 256), nullptr);
    if (reply) {
        result.type = reply->type;
        result.format = reply->format;
        const int length = xcb_get_property_value_length(reply);
        result.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<size_t>(std::max(0, length)));
    }
    std::free(reply);
    return result;
}

// Where a window lies on screen, in the root's coordinates; empty when it is gone.
inline QRect placeOf(X11TestWindows& x, uint32_t window)
{
    return placeOnScreen(x.connection(), x.root(), window);
}

// Whether a window stands on screen without a window manager's frame around it: where no
// manager runs, or where the manager leaves it undecorated, as a borderless window asks.
inline bool undecorated(X11TestWindows& x, uint32_t window)
{
    return placeOf(x, x.topLevelOf(window)) == placeOf(x, window);
}

// The window that has the keyboard.
inline uint32_t focusedWindow(X11TestWindows& x)
{
    auto* r
        = xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr);
    const uint32_t focus = r ? r->focus : 0;
    std::free(r);
    return focus;
}

// The client window inside a top-level one: the window itself, or under a window manager the
// window in its frame that carries WM_STATE (which the manager sets on each client); 0 if none.
inline uint32_t clientIn(X11TestWindows& x, uint32_t topLevel, int depth = 0)
{
    xcb_connection_t* c = x.connection();
    if (windowProperty(x, topLevel, atomNamed(x, "WM_STATE")).type != XCB_ATOM_NONE)
        return topLevel;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, topLevel), nullptr);
    uint32_t found = 0;
    if (tree && depth < 3) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            found = clientIn(x, children[i], depth + 1);
    }
    std::free(tree);
    return found;
}

// The first viewable top-level window for which `wanted` holds: a child of the root, or the
// client in a window manager's frame. Its frame is the window's own place on screen.
inline std::optional<ClientWindow> viewableWindowWhere(
    X11TestWindows& x, const std::function<bool(uint32_t window)>& wanted)
{
    xcb_connection_t* c = x.connection();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr);
    if (!tree)
        return std::nullopt;
    std::optional<ClientWindow> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        auto* attributes = xcb_get_window_attributes_reply(
            c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool bypasses = attributes && attributes->override_redirect;
        std::free(attributes);
        if (!viewable)
            continue;
        uint32_t window = children[i];
        if (!wanted(window)) {
            window = bypasses || !x.managed() ? 0 : clientIn(x, window);
            if (!window || window == children[i] || !wanted(window))
                continue;
        }
        found = ClientWindow { window, placeOf(x, window), true };
    }
    std::free(tree);
    return found;
}

inline std::optional<ClientWindow> viewableWindowTitled(X11TestWindows& x, const std::string& title)
{
    return viewableWindowWhere(x, [&](uint32_t window) {
        return windowProperty(x, window, XCB_ATOM_WM_NAME).bytes == title;
    });
}

// The viewable top-level window that carries the mark captures leave out: the floating panel.
inline std::optional<ClientWindow> viewableWindowKeptOutOfCapture(X11TestWindows& x)
{
    const xcb_atom_t mark = atomNamed(x, "_QUORVANTELIS_KEEP_OUT_OF_CAPTURE");
    if (mark == XCB_ATOM_NONE)
        return std::nullopt;
    return viewableWindowWhere(
        x, [&](uint32_t window) { return windowProperty(x, window, mark).type != XCB_ATOM_NONE; });
}

// The viewable top-level window whose _NET_WM_WINDOW_TYPE names `type` (a menu, a dialog).
inline std::optional<ClientWindow> viewableWindowOfType(X11TestWindows& x, const std::string& type)
{
    const xcb_atom_t property = atomNamed(x, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t wanted = atomNamed(x, type);
    return viewableWindowWhere(x, [&](uint32_t window) {
        const WindowProperty types = windowProperty(x, window, property);
        if (types.format != 32)
            return false;
        for (size_t k = 0; k + 4 <= types.bytes.size(); k += 4)
            if (*reinterpret_cast<const xcb_atom_t*>(types.bytes.data() + k) == wanted)
                return true;
        return false;
    });
}

// The panel's Stop: the centre of the red in the right half of its picture (the stop circle).
inline std::optional<QPoint> stopButtonOf(const ClientWindow& panel)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(panel.frame);
    long sumX = 0, sumY = 0, count = 0;
    for (int px = shot.width() / 2; px < shot.width(); ++px)
        for (int py = 0; py < shot.height(); ++py) {
            const QColor c = shot.pixelColor(px, py);
            if (c.red() > 200 && c.green() < 90 && c.blue() < 120) {
                sumX += px;
                sumY += py;
                ++count;
            }
        }
    if (count < 20)
        return std::nullopt;
    return panel.frame.topLeft()
        + QPoint(static_cast<int>(sumX / count), static_cast<int>(sumY / count));
}

// Clicks at a point of `window` if that window is what the pointer finds there (under a window
// manager: the manager's frame around it), with nothing raised first. Button 1 by default;
// buttons 4 and 5 turn the wheel one notch up and down.
inline bool clickOnTop(X11TestWindows& x, uint32_t window, QPoint at, uint8_t button = 1)
{
    xcb_connection_t* c = x.connection();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(),
        static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()), 0);
    x.sync();
    auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, x.root()), nullptr);
    const bool ours = pointer && pointer->child == x.topLevelOf(window);
    std::free(pointer);
    if (!ours)
        return false;
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    x.sync();
    return true;
}

// Raises `window`, then clicks at a point of it once that window is what the pointer is over:
// other test programs map their own windows on this server, and no window manager keeps ours on
// top. (Under a window manager the raise is a request that the manager carries out.)
inline bool clickInto(X11TestWindows& x, uint32_t window, QPoint at, uint8_t button = 1)
{
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x.connection(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    return clickOnTop(x, window, at, button);
}

inline std::vector<std::filesystem::path> moviesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".mov" || entry.path().extension() == ".mp4")
                found.push_back(entry.path());
    return found;
}

} // namespace qv::test
