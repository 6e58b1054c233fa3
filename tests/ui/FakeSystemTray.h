#pragma once
// A system tray as a desktop's panel offers one on the X server: it owns the tray selection, says
// so on the root window, and hears the icons that ask to dock. While it lives, Qt finds a tray
// (QSystemTrayIcon::isSystemTrayAvailable). Header-only: for window tests that link XCB.

#include "X11TestWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace qv::test {

class FakeSystemTray {
public:
    explicit FakeSystemTray(X11TestWindows& x)
        : m_x(x)
        , m_selection(x.atom("_NET_SYSTEM_TRAY_S0"))
        , m_opcode(x.atom("_NET_SYSTEM_TRAY_OPCODE"))
    {
        auto* c = x.connection();
        m_window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, x.root(), -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, m_window, m_selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager {};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = x.root();
        manager.type = x.atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = m_selection;
        manager.data.data32[2] = m_window;
        xcb_send_event(c, 0, x.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&manager));
        x.sync();
    }
    ~FakeSystemTray()
    {
        xcb_destroy_window(m_x.connection(), m_window);
        m_x.sync();
    }
    // True once an icon asked to dock.
    bool dockRequested()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.connection())) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == m_opcode && message->data.data32[1] == 0)
                    m_docked = true;
            }
            std::free(event);
        }
        return m_docked;
    }

private:
    X11TestWindows& m_x;
    uint32_t m_selection;
    uint32_t m_opcode;
    uint32_t m_window = 0;
    bool m_docked = false;
};

} // namespace qv::test
