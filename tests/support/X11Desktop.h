#pragma once
// The desktop as a user's session meets it, seen and driven from a test's own X client, with
// or without a window manager (OpenboxXServer.h): whether a manager runs, its workspaces and a
// switch between them as a pager asks for one, which top-level window lies under the pointer or
// above another,
// whether a window is viewable, who has the keyboard, and the screen's pixels as the server
// has them. ForeignWindow is a window of another program: it can be given the focus as a
// click would, made full screen, and counts the keys it receives.
// Header-only: for window tests that link XCB and Qt Gui.

#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test {

// Where a window lies on screen, in the root's coordinates; empty when it is gone.
inline QRect placeOnScreen(xcb_connection_t* c, uint32_t root, uint32_t window)
{
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    auto* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    QRect place;
    if (geometry && at)
        place = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(at);
    return place;
}

class X11Desktop {
public:
    X11Desktop()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c)) {
            xcb_disconnect(m_c);
            throw std::runtime_error("no X server");
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~X11Desktop() { xcb_disconnect(m_c); }
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    xcb_connection_t* connection() const { return m_c; }
    uint32_t root() const { return m_root; }

    uint32_t atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const uint32_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    // A property of 32-bit items (cardinals, windows, atoms); empty when missing.
    std::vector<uint32_t> cardinals(uint32_t window, const char* property)
    {
        std::vector<uint32_t> values;
        auto* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, atom(property), XCB_ATOM_ANY, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r));
            values.assign(data, data + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return values;
    }
    // Whether `window`'s _NET_WM_STATE holds the state named (e.g. "_NET_WM_STATE_ABOVE").
    bool hasState(uint32_t window, const char* state)
    {
        const uint32_t wanted = atom(state);
        for (uint32_t s : cardinals(window, "_NET_WM_STATE"))
            if (s == wanted)
                return true;
        return false;
    }

    // Whether a window manager has taken the screen.
    bool windowManagerRuns() { return !cardinals(m_root, "_NET_SUPPORTING_WM_CHECK").empty(); }
    int workspaceCount()
    {
        const auto n = cardinals(m_root, "_NET_NUMBER_OF_DESKTOPS");
        return n.empty() ? 1 : static_cast<int>(n[0]);
    }
    int currentWorkspace()
    {
        const auto n = cardinals(m_root, "_NET_CURRENT_DESKTOP");
        return n.empty() ? 0 : static_cast<int>(n[0]);
    }
    // Asks the window manager for workspace `index`, as a pager does, and waits until it is
    // the current one (spinning the Qt event loop meanwhile). Without a window manager nothing
    // switches and this returns false.
    bool switchToWorkspace(int index)
    {
        if (!windowManagerRuns())
            return false;
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_root;
        event.type = atom("_NET_CURRENT_DESKTOP");
        event.data.data32[0] = static_cast<uint32_t>(index);
        event.data.data32[1] = XCB_CURRENT_TIME;
        sendToRoot(event);
        return waitUntil([&] { return currentWorkspace() == index; });
    }

    // The map state as the server has it: viewable means mapped with every ancestor mapped
    // (a window manager hides a window of another workspace by unmapping it or its frame).
    bool isViewable(uint32_t window)
    {
        auto* a
            = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }
    // The child of the root that holds `window`: the window manager's frame around a managed
    // window, the window itself when it is unmanaged or no manager runs.
    uint32_t topLevelOf(uint32_t window) { return topLevelWindowOf(m_c, m_root, window); }
    QRect placeOf(uint32_t window) { return placeOnScreen(m_c, m_root, window); }
    // Whether a window stands on screen without a window manager's frame around it.
    bool undecorated(uint32_t window) { return placeOf(topLevelOf(window)) == placeOf(window); }

    // Whether `upper`'s top-level window lies above `lower`'s in the server's stacking order
    // (the root's children, bottom first); false when either is gone.
    bool liesAbove(uint32_t upper, uint32_t lower)
    {
        const uint32_t a = topLevelOf(upper);
        const uint32_t b = topLevelOf(lower);
        auto* r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!r)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(r);
        int at = -1, below = -1;
        for (int i = 0; i < xcb_query_tree_children_length(r); ++i) {
            if (children[i] == a)
                at = i;
            if (children[i] == b)
                below = i;
        }
        std::free(r);
        return at >= 0 && below >= 0 && at > below;
    }
    // The top-level window (child of the root) under the pointer; 0 over the bare root.
    uint32_t topLevelUnderPointer()
    {
        auto* r = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
        const uint32_t child = r ? r->child : 0;
        std::free(r);
        return child;
    }
    // The window that has the keyboard focus (a window, or XCB_NONE / PointerRoot's 1).
    uint32_t focus()
    {
        auto* r = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const uint32_t f = r ? r->focus : 0;
        std::free(r);
        return f;
    }

    // The screen's pixels in `area` as the server shows them (what lies on top), read through
    // GetImage on the root; null when the server gives none.
    QImage screenshot(const QRect& area)
    {
        auto* r = xcb_get_image_reply(m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<int16_t>(area.x()),
                static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                static_cast<uint16_t>(area.height()), ~0u),
            nullptr);
        QImage picture;
        if (r && xcb_get_image_data_length(r) >= area.width() * area.height() * 4) {
            picture = QImage(area.size(), QImage::Format_RGB32);
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
            for (int y = 0; y < area.height(); ++y) {
                auto* line = reinterpret_cast<uint32_t*>(picture.scanLine(y));
                for (int x = 0; x < area.width(); ++x)
                    line[x] = 0xff000000u | data[y * area.width() + x]; // the server's 0x00RRGGBB
            }
        }
        std::free(r);
        return picture;
    }

    // Waits until the server has handled everything sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    // A client message to the root, as the window manager's specification has pagers and
    // applications send them.
    void sendToRoot(const xcb_client_message_event_t& event)
    {
        xcb_send_event(m_c, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
        sync();
    }

private:
    xcb_connection_t* m_c;
    uint32_t m_root = 0;
};

// A plain window of another program (a client of its own, not the application's), managed by
// the window manager where one runs. Full screen, it asks for _NET_WM_STATE_FULLSCREEN and
// covers the screen without a manager too.
class ForeignWindow {
public:
    struct Options {
        QRect frame { 100, 100, 300, 200 };
        uint32_t rgb = 0x3366cc;
        bool fullScreen = false;
        std::string title = "foreign";
    };

    explicit ForeignWindow(const Options& options)
        : m_desktop(std::make_unique<X11Desktop>())
    {
        xcb_connection_t* c = m_desktop->connection();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        QRect frame = options.frame;
        if (options.fullScreen)
            frame = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        m_id = xcb_generate_id(c);
        const uint32_t values[]
            = { options.rgb, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_id, screen->root,
            static_cast<int16_t>(frame.x()), static_cast<int16_t>(frame.y()),
            static_cast<uint16_t>(frame.width()), static_cast<uint16_t>(frame.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_id, m_desktop->atom("_NET_WM_NAME"),
            m_desktop->atom("UTF8_STRING"), 8, static_cast<uint32_t>(options.title.size()),
            options.title.data());
        // It takes the focus when asked (ICCCM's input hint) and is placed where it asks.
        const uint32_t hints[] = { 1, 1, 0, 0, 0, 0, 0, 0, 0 };
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, m_id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        const uint32_t normalHints[18] = { 1 | 2, static_cast<uint32_t>(frame.x()),
            static_cast<uint32_t>(frame.y()), static_cast<uint32_t>(frame.width()),
            static_cast<uint32_t>(frame.height()) }; // USPosition | USSize
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_id, XCB_ATOM_WM_NORMAL_HINTS,
            XCB_ATOM_WM_SIZE_HINTS, 32, 18, normalHints);
        if (options.fullScreen) {
            const uint32_t state = m_desktop->atom("_NET_WM_STATE_FULLSCREEN");
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_id, m_desktop->atom("_NET_WM_STATE"),
                XCB_ATOM_ATOM, 32, 1, &state);
        }
        xcb_map_window(c, m_id);
        m_desktop->sync();
    }
    ~ForeignWindow() { xcb_destroy_window(m_desktop->connection(), m_id); }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    uint32_t id() const { return m_id; }

    bool waitViewable()
    {
        return waitUntil([&] { return m_desktop->isViewable(m_id); });
    }

    // Gives the window the keyboard as a user's click on it would: through the window manager
    // where one runs (_NET_ACTIVE_WINDOW, asked as a pager asks), else by setting the focus
    // itself, as a program does on a bare server. Waits until the server says it has it.
    bool focus()
    {
        xcb_connection_t* c = m_desktop->connection();
        if (m_desktop->windowManagerRuns()) {
            xcb_client_message_event_t event {};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = m_id;
            event.type = m_desktop->atom("_NET_ACTIVE_WINDOW");
            event.data.data32[0] = 2; // a pager: the user's own choice
            event.data.data32[1] = XCB_CURRENT_TIME;
            m_desktop->sendToRoot(event);
        } else {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, m_id, XCB_CURRENT_TIME);
            m_desktop->sync();
        }
        return waitUntil([&] { return m_desktop->focus() == m_id; });
    }

    // The key codes pressed in the window since the last call.
    std::vector<uint8_t> takeKeys()
    {
        m_desktop->sync();
        std::vector<uint8_t> keys;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_desktop->connection())) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                keys.push_back(reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            std::free(event);
        }
        return keys;
    }

private:
    std::unique_ptr<X11Desktop> m_desktop; // the program's own connection
    uint32_t m_id = 0;
};

} // namespace qv::test
