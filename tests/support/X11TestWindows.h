#pragma once
// Plain coloured X windows with the EWMH properties a window manager would give them, for the
// capture tests on Xvfb (which runs no window manager). Windows are added to the root's
// _NET_CLIENT_LIST_STACKING on top of what is there, and taken out again when destroyed, so
// test programs sharing one server leave each other's windows alone. Where a window manager
// runs (a test run again under openbox) they are its clients instead, undecorated and where
// they ask to be, and the manager keeps that list. Header-only: link XCB.

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// The child of `root` that holds `window`: a window manager's frame around a window it
// manages, else the window itself.
inline uint32_t topLevelWindowOf(xcb_connection_t* c, uint32_t root, uint32_t window)
{
    for (;;) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        const uint32_t parent = tree ? tree->parent : 0;
        std::free(tree);
        if (!parent || parent == root)
            return window;
        window = parent;
    }
}

class X11TestWindows {
public:
    struct Options {
        std::string title;
        std::string wmInstance = "qvtest";
        std::string wmClass = "QvTest";
        int pid = -1; // -1: this process; 0: no _NET_WM_PID
        std::string windowType; // e.g. "_NET_WM_WINDOW_TYPE_DOCK"; empty: none
        bool keptOutOfCapture = false;
    };

    X11TestWindows()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(40 * attempt));
            m_c = xcb_connect(nullptr, nullptr);
            if (!xcb_connection_has_error(m_c))
                break;
            xcb_disconnect(m_c);
            m_c = nullptr;
        }
        if (!m_c)
            throw std::runtime_error("no X server");
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        auto* check = xcb_get_property_reply(m_c,
            xcb_get_property(
                m_c, 0, root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        m_managed = check && xcb_get_property_value_length(check) == 4;
        std::free(check);
    }
    ~X11TestWindows()
    {
        for (auto w : std::vector<uint32_t>(m_adopted))
            release(w);
        destroy(std::vector<uint32_t>(m_windows));
        xcb_disconnect(m_c);
    }
    X11TestWindows(const X11TestWindows&) = delete;
    X11TestWindows& operator=(const X11TestWindows&) = delete;

    xcb_connection_t* connection() const { return m_c; }
    uint32_t root() const { return m_screen->root; }

    // Whether the server offers an extension ("MIT-SHM", "Composite"), as it tells any client.
    bool serverHas(const std::string& extension) const
    {
        auto* reply = xcb_query_extension_reply(m_c,
            xcb_query_extension(m_c, static_cast<uint16_t>(extension.size()), extension.c_str()),
            nullptr);
        const bool present = reply && reply->present;
        std::free(reply);
        return present;
    }

    // Whether a window manager runs: the windows made here are then its clients.
    bool managed() const { return m_managed; }

    // A mapped window of one colour (0xRRGGBB), raised above everything (under a window
    // manager: above its other clients, with the focus, once the manager has mapped it).
    uint32_t create(int x, int y, int w, int h, uint32_t rgb)
    {
        return create(x, y, w, h, rgb, Options());
    }
    uint32_t create(int x, int y, int w, int h, uint32_t rgb, const Options& o)
    {
        uint32_t id = xcb_generate_id(m_c);
        // Without a manager, override redirect: no manager that starts later moves it.
        // A managed one tells when the manager has shown it (waitUntilViewable).
        uint32_t values[] = { rgb, m_managed ? 0u : 1u,
            m_managed ? uint32_t(XCB_EVENT_MASK_VISIBILITY_CHANGE) : 0u };
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, root(), static_cast<int16_t>(x),
            static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        if (m_managed) {
            // No frame, placed and sized as asked (USPosition, USSize).
            const uint32_t motif[] = { 2, 0, 0, 0, 0 }; // decorations: none
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, atom("_MOTIF_WM_HINTS"),
                atom("_MOTIF_WM_HINTS"), 32, 5, motif);
            const uint32_t normal[18] = { 1 | 2, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                static_cast<uint32_t>(w), static_cast<uint32_t>(h) };
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                XCB_ATOM_WM_SIZE_HINTS, 32, 18, normal);
        }
        if (!o.title.empty()) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"),
                atom("UTF8_STRING"), 8, static_cast<uint32_t>(o.title.size()), o.title.data());
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                8, static_cast<uint32_t>(o.title.size()), o.title.data());
        }
        std::string cls = o.wmInstance + '\0' + o.wmClass + '\0';
        if (!o.wmInstance.empty() || !o.wmClass.empty())
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                8, static_cast<uint32_t>(cls.size()), cls.data());
        uint32_t pid = o.pid < 0 ? static_cast<uint32_t>(getpid()) : static_cast<uint32_t>(o.pid);
        if (pid)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"),
                XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (!o.windowType.empty()) {
            uint32_t type = atom(o.windowType.c_str());
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"),
                XCB_ATOM_ATOM, 32, 1, &type);
        }
        if (o.keptOutOfCapture) {
            uint32_t one = 1;
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id,
                atom("_QUORVANTELIS_KEEP_OUT_OF_CAPTURE"), XCB_ATOM_CARDINAL, 32, 1, &one);
        }
        xcb_map_window(m_c, id);
        m_windows.push_back(id);
        publish();
        if (m_managed)
            waitUntilViewable(id);
        return id;
    }

    // Under a window manager, returns once the manager has let go of the windows (they are
    // gone from its client list): the server gives their ids to the next connection, and a
    // manager still holding one would take a new window for the old one.
    void destroy(uint32_t id) { destroy(std::vector<uint32_t> { id }); }
    void destroy(const std::vector<uint32_t>& ids)
    {
        for (uint32_t id : ids) {
            xcb_destroy_window(m_c, id);
            m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), id), m_windows.end());
            publish(id);
        }
        if (m_managed) {
            sync();
            waitUntilUnmanaged(ids);
        }
    }

    // Lists a window made elsewhere (one of the application's own) on top, as a window manager
    // would; release() takes it out of the list again. Neither destroys it.
    void adopt(uint32_t id)
    {
        m_adopted.push_back(id);
        publish();
    }
    void release(uint32_t id)
    {
        m_adopted.erase(std::remove(m_adopted.begin(), m_adopted.end(), id), m_adopted.end());
        publish(id);
    }

    void resize(uint32_t id, int w, int h)
    {
        uint32_t values[] = { static_cast<uint32_t>(w), static_cast<uint32_t>(h) };
        xcb_configure_window(m_c, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        sync();
    }

    // The top-level window the pointer is over, 0 when it is over the root alone.
    uint32_t windowUnderPointer()
    {
        auto* r = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, root()), nullptr);
        uint32_t child = r ? r->child : 0;
        std::free(r);
        return child;
    }

    // The child of the root that holds `window`: a window manager's frame around a window it
    // manages, else the window itself.
    uint32_t topLevelOf(uint32_t window) { return topLevelWindowOf(m_c, root(), window); }

    // Waits until the server has handled everything sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    uint32_t atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        uint32_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    // The manager maps a client when it has taken it on (a window made elsewhere too); it is not
    // there at once. The server sends the window a VisibilityNotify as it becomes viewable.
    void waitUntilViewable(uint32_t id)
    {
        waitForEventsUntil(m_c, [&] {
            auto* a
                = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, id), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            return viewable;
        });
    }

private:
    // Rewrites the root's stacking list: the other windows listed there, then ours on top. A
    // window manager keeps that list itself.
    void publish(uint32_t removed = 0)
    {
        if (m_managed)
            return;
        xcb_grab_server(m_c);
        std::vector<uint32_t> list;
        auto cookie = xcb_get_property(
            m_c, 0, root(), atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096);
        if (auto* r = xcb_get_property_reply(m_c, cookie, nullptr)) {
            auto* data = static_cast<uint32_t*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                if (data[i] != removed
                    && std::find(m_windows.begin(), m_windows.end(), data[i]) == m_windows.end()
                    && std::find(m_adopted.begin(), m_adopted.end(), data[i]) == m_adopted.end())
                    list.push_back(data[i]);
            std::free(r);
        }
        list.insert(list.end(), m_windows.begin(), m_windows.end());
        list.insert(list.end(), m_adopted.begin(), m_adopted.end());
        for (const char* name : { "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST" })
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, root(), atom(name), XCB_ATOM_WINDOW, 32,
                static_cast<uint32_t>(list.size()), list.data());
        xcb_ungrab_server(m_c);
        sync();
    }

    // The manager unlists a destroyed client when it has let go of it; the root's property
    // change tells of each new list. Its events come to a connection of their own, so that none
    // that a test waits for on this one is read here.
    void waitUntilUnmanaged(const std::vector<uint32_t>& ids)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root(), XCB_CW_EVENT_MASK, &mask);
        const uint32_t clients = atom("_NET_CLIENT_LIST");
        waitForEventsUntil(c, [&] {
            auto* r = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root(), clients, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
            bool listed = false;
            if (r) {
                const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r));
                const int count = xcb_get_property_value_length(r) / 4;
                for (uint32_t id : ids)
                    listed = listed || std::find(data, data + count, id) != data + count;
            }
            std::free(r);
            return !listed;
        });
        xcb_disconnect(c);
    }

    // Reads the events of `c` until `done` holds, for at most 20 s, asking again after each.
    // (No other code reads events on the connections given.)
    template <typename Done> static void waitForEventsUntil(xcb_connection_t* c, Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const bool finished = done();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (finished || left.count() <= 0)
                return;
            // An event already read (with the reply above) means: look again.
            bool arrived = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                std::free(event);
                arrived = true;
            }
            if (!arrived) {
                pollfd connection { xcb_get_file_descriptor(c), POLLIN, 0 };
                ::poll(&connection, 1, static_cast<int>(left.count()));
            }
        }
    }

    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;
    bool m_managed = false;
    std::vector<uint32_t> m_windows;
    std::vector<uint32_t> m_adopted;
};

} // namespace qv::test
