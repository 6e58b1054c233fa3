#pragma once
// Pointer and keys as a person uses them, sent to the X server through XTest: each event is
// handled by the server, and Qt has read what the server sent back, before a call returns.
// Header-only: for window tests that link XCB.

#include <QCoreApplication>
#include <QEvent>
#include <QPoint>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace qv::test {

class XTestInput {
public:
    XTestInput(xcb_connection_t* connection, uint32_t root)
        : m_c(connection)
        , m_root(root)
    {
    }
    void moveTo(QPoint p)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
            static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y()), 0);
        settle();
    }
    void press(QPoint p)
    {
        moveTo(p);
        button(XCB_BUTTON_PRESS);
    }
    void release() { button(XCB_BUTTON_RELEASE); }
    void click(QPoint p)
    {
        press(p);
        release();
    }
    void drag(QPoint from, std::initializer_list<QPoint> through)
    {
        press(from);
        for (QPoint p : through)
            moveTo(p);
        release();
    }
    // A key pressed and released, by its X key code (9 is Escape, 38 'a' on a US layout).
    void key(uint8_t keycode)
    {
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }

    // A key pressed and released while a modifier is held (37 is the left Control).
    void keyWith(uint8_t modifier, uint8_t keycode)
    {
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        key(keycode);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }

private:
    void button(uint8_t type)
    {
        xcb_test_fake_input(m_c, type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }
    // The server has handled the event, and Qt has read what it sent back.
    void settle()
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    xcb_connection_t* m_c;
    uint32_t m_root;
};

} // namespace qv::test
