#include "platform/x11/ScreenEventWatcher.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Logging.h"

#include <QObject>
#include <QSocketNotifier>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace qv::platform {

namespace {

// X events on the root window of a connection of our own: the current desktop property, and
// RandR's screen change with the root's configure that a change of the monitors brings.
class X11Observation : public QObject, public ScreenEventWatcher::Observation {
    Q_OBJECT
public:
    X11Observation(ScreenEvent event, std::function<void()> callback)
        : m_event(event)
        , m_callback(std::move(callback))
    {
        try {
            m_connection = std::make_unique<X11Connection>();
        } catch (const X11Error& error) {
            qCDebug(lcX11) << "No X events to follow:" << error.what();
            return;
        }
        auto* c = m_connection->raw();
        if (event == ScreenEvent::workspaceChanged) {
            m_currentDesktop = m_connection->atom("_NET_CURRENT_DESKTOP");
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, m_connection->root(), XCB_CW_EVENT_MASK, &mask);
        } else {
            const auto* randr = xcb_get_extension_data(c, &xcb_randr_id);
            if (!randr || !randr->present) {
                qCDebug(lcX11) << "No RandR: screen changes are not followed";
                m_connection.reset();
                return;
            }
            m_randrFirstEvent = randr->first_event;
            xcb_randr_select_input(c, m_connection->root(), XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
            // A change of the monitors alone (RandR 1.5, as `xrandr --setmonitor` makes it)
            // sends no RandR event: the server tells it with a configure of the root window.
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, m_connection->root(), XCB_CW_EVENT_MASK, &mask);
        }
        // A round trip: the server has taken the selection once observe() returns, so a change
        // made after it (by the caller's next request on another connection) is heard.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        m_notifier
            = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11Observation::readEvents);
        readEvents();
    }

private:
    void readEvents()
    {
        if (!m_connection)
            return;
        auto* c = m_connection->raw();
        bool happened = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (m_event == ScreenEvent::workspaceChanged && type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                happened = happened || notify->atom == m_currentDesktop;
            } else if (m_event == ScreenEvent::screenParametersChanged) {
                happened = happened || type == m_randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY
                    || (type == XCB_CONFIGURE_NOTIFY
                        && reinterpret_cast<xcb_configure_notify_event_t*>(event)->window
                            == m_connection->root());
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            qCDebug(lcX11) << "The X connection for system events broke";
            m_notifier.reset();
            m_connection.reset();
        }
        if (happened && m_callback)
            m_callback();
    }

    ScreenEvent m_event;
    std::function<void()> m_callback;
    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    uint32_t m_currentDesktop = 0;
    uint8_t m_randrFirstEvent = 0;
};

} // namespace

std::unique_ptr<ScreenEventWatcher::Observation> ScreenEventWatcher::observe(
    ScreenEvent event, std::function<void()> callback)
{
    return std::make_unique<X11Observation>(event, std::move(callback));
}

} // namespace qv::platform

#include "ScreenEventWatcher.moc"
