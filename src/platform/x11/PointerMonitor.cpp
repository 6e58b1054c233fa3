/*
 * Turns raw XInput events into PointerEvents on a thread of its own, and answers single position
 * queries. start() prepares a PointerConnection completely, then hands it to the thread, which
 * alone uses its X connection until stop() has joined it. run() takes one event at a time, asks
 * the server where the pointer is, applies the window changes that arrived with the reply, and
 * only then calls the handler. Events set aside on the way wait in `pending` and go first in the
 * next round, so their order holds. PointerLocator uses the same struct without a thread,
 * own-window lookup or button map.
 */
#include "platform/x11/PointerMonitor.h"

#include "platform/core/HostClock.h"
#include "platform/x11/OwnWindowLookup.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Logging.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

namespace qv::platform {

struct PointerConnection {
    // Declared first, so destroyed last: the lookup below is built on it and has to go before the
    // connection does.
    X11Connection x;
    uint8_t xinputOpcode = 0;
    GlobalOrigin origin { Rect() };
    std::vector<uint8_t> buttonMap;
    // The monitor's only.
    std::optional<OwnWindowLookup> ownWindows;
    // Events allocated by xcb with malloc and owned here until nextEvent() gives them out; a copy
    // of the struct would free them twice.
    std::deque<xcb_generic_event_t*> pending;

    PointerConnection() = default;
    PointerConnection(const PointerConnection&) = delete;
    PointerConnection& operator=(const PointerConnection&) = delete;
    ~PointerConnection()
    {
        for (auto* event : pending)
            std::free(event);
    }

    // The one given, else the server's displays as the capture lists them, through the same
    // rule: the primary display, else the first.
    void setOrigin(const std::optional<GlobalOrigin>& given)
    {
        if (given) {
            origin = *given;
            return;
        }
        // The list holds the whole screen at least.
        origin = GlobalOrigin::of(ShareableContentProvider::displays(x)).value_or(origin);
    }

    // Refills the map, or leaves it empty when the server gives no answer; logicalButton() then
    // passes numbers through unchanged.
    void readButtonMap()
    {
        XcbReply<xcb_get_pointer_mapping_reply_t> reply(
            xcb_get_pointer_mapping_reply(x.raw(), xcb_get_pointer_mapping(x.raw()), nullptr));
        buttonMap.clear();
        if (!reply)
            return;
        const uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
        buttonMap.assign(map, map + xcb_get_pointer_mapping_map_length(reply.get()));
    }

    // Physical buttons count from 1, the map from 0: with a map of 3, 2, 1 (left-handed), physical
    // 1 gives 3. A number outside the map is returned as it is, and a 0 from the map means the
    // button is disabled.
    int logicalButton(uint32_t physical) const
    {
        if (physical >= 1 && physical <= buttonMap.size())
            return buttonMap[physical - 1];
        return static_cast<int>(physical);
    }

    // Position (top-left root coordinates), held buttons and the root's child under the pointer.
    struct Query {
        int x = 0, y = 0;
        bool buttonHeld = false;
        uint32_t topLevel = XCB_NONE;
        bool ok = false;
    };
    // Waits for the server's reply, so the result tells of the moment of the query, not of the
    // event that led to it. Where `ok` is false the other fields hold only their defaults.
    Query query()
    {
        Query q;
        XcbReply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(x.raw(), xcb_query_pointer(x.raw(), x.root()), nullptr));
        if (!reply)
            return q;
        q.x = reply->root_x;
        q.y = reply->root_y;
        // The core protocol's state has bits for five buttons only, so a held button 8, say, does
        // not count as held.
        constexpr uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3
            | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
        q.buttonHeld = (reply->mask & buttons) != 0;
        q.topLevel = reply->child;
        q.ok = true;
        return q;
    }

    // What the server sent before a reply is queued once the reply is read: the changes of the
    // root's children among it are applied at once, so the own-window lookup is as recent as the
    // pointer query; the rest waits its turn.
    void absorbQueued()
    {
        // Reads xcb's own queue and not the socket, so the loop ends with what came along with the
        // reply. `ownWindows` must be set, which only start() does.
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(x.raw())) {
            if (ownWindows->notice(event))
                std::free(event);
            else
                pending.push_back(event);
        }
    }

    // Set-aside events are older than those still in xcb, so they go first. run() may sleep in
    // poll() only after a null from here: an event already read no longer makes the socket
    // readable.
    xcb_generic_event_t* nextEvent()
    {
        if (pending.empty())
            return xcb_poll_for_event(x.raw());
        xcb_generic_event_t* event = pending.front();
        pending.pop_front();
        return event;
    }

    Point toBottomLeft(int rootX, int rootY) const
    {
        return origin.fromScreen(Point { static_cast<double>(rootX), static_cast<double>(rootY) });
    }
};

PointerLocator::PointerLocator()
    : m_connection(std::make_unique<PointerConnection>())
{
    m_connection->setOrigin(std::nullopt);
}

void PointerLocator::setOrigin(const std::optional<GlobalOrigin>& origin)
{
    m_connection->setOrigin(origin);
}

PointerLocator::~PointerLocator() = default;

std::optional<Point> PointerLocator::location()
{
    const auto q = m_connection->query();
    if (!q.ok)
        return std::nullopt;
    return m_connection->toBottomLeft(q.x, q.y);
}

PointerMonitor::PointerMonitor(Handler handler)
    : m_handler(std::move(handler))
{
}

PointerMonitor::~PointerMonitor()
{
    stop();
}

void PointerMonitor::start()
{
    if (m_thread.joinable())
        return;
    auto c = std::make_unique<PointerConnection>();
    xcb_connection_t* raw = c->x.raw();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(raw, &xcb_input_id);
    if (!ext || !ext->present)
        throw X11Error("The X server has no XInput extension");
    // XInput 2 wants a client to announce its version before its other requests; the answer may be
    // lower than the 2.2 asked for.
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(raw, xcb_input_xi_query_version(raw, 2, 2), nullptr));
    // Raw events reach every client whatever grabs are active only from XInput 2.1 on.
    if (!version || version->major_version < 2
        || (version->major_version == 2 && version->minor_version < 2))
        throw X11Error("The X server does not speak XInput 2.2");
    c->xinputOpcode = ext->major_opcode;
    c->ownWindows.emplace(c->x);
    c->ownWindows->watch();
    c->setOrigin(m_origin);
    c->readButtonMap();

    // The request wants the mask bits right behind the header; mask_len counts 32-bit words, so 1
    // covers `mask`.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask {};
    // Master devices only: with the slave devices as well, one press would be told more than once.
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
        | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    xcb_generic_error_t* error = xcb_request_check(
        raw, xcb_input_xi_select_events_checked(raw, c->x.root(), 1, &mask.head));
    if (error) {
        std::free(error);
        throw X11Error("The X server refused raw pointer events");
    }
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        throw X11Error("Cannot create the pointer monitor's wake-up descriptor");
    // Handed over only now: a throw above releases the local connection and leaves the monitor
    // stopped, so start() can be tried again. It must be in place before the thread starts, as
    // run() uses it at once.
    m_connection = std::move(c);
    m_thread = std::thread([this] { run(); });
}

std::optional<GlobalOrigin> PointerMonitor::measuredFrom() const
{
    // Set before the monitor's thread starts and never changed by it.
    return m_connection ? std::optional(m_connection->origin) : std::nullopt;
}

void PointerMonitor::stop()
{
    if (!m_thread.joinable())
        return;
    // A nonzero count makes the descriptor readable, which ends the poll() in run(). The thread
    // looks at it only when no event is left, so events at hand still reach the handler during the
    // join.
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
    // The thread uses the descriptor and the connection until it ends, so both are released only
    // after the join.
    m_thread.join();
    ::close(m_wakeFd);
    m_wakeFd = -1;
    m_connection.reset();
}

void PointerMonitor::run()
{
    pthread_setname_np(pthread_self(), "qv-pointer");
    PointerConnection& c = *m_connection;
    xcb_connection_t* raw = c.x.raw();
    pollfd fds[2] = { { xcb_get_file_descriptor(raw), POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
    for (;;) {
        xcb_generic_event_t* event = c.nextEvent();
        if (!event) {
            // A null also comes from a broken connection, where waiting on would bring nothing
            // more. The thread ends, and stop() still joins it and releases the rest.
            if (xcb_connection_has_error(raw)) {
                qCWarning(lcX11) << "The pointer monitor lost its X connection";
                return;
            }
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents & POLLIN)
                return;
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        c.ownWindows->notice(event);
        // Mapping changes are announced to every client; the map is read again when one comes.
        if (type == XCB_MAPPING_NOTIFY) {
            c.readButtonMap();
        } else if (type == XCB_GE_GENERIC) {
            auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            // Generic events of all extensions share one type; the major opcode tells whose this
            // is.
            if (ge->extension == c.xinputOpcode) {
                PointerEvent out;
                // Taken before the query below, so that its round trip does not shift the time.
                out.timeNanoseconds = HostClock::nowNanoseconds();
                bool deliver = true;
                if (ge->event_type == XCB_INPUT_RAW_MOTION) {
                    out.kind = PointerEvent::Kind::move;
                } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS
                    || ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
                    // Press and release have the same layout, so one cast serves both.
                    auto* b = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
                    out.button = c.logicalButton(b->detail);
                    const bool press = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
                    // A wheel step comes as a press and a release of a button from 4 to 7; only
                    // the press is passed on, so one step gives one scroll. Numbers from 8 on are
                    // ordinary buttons again.
                    if (out.button == 0)
                        deliver = false; // disabled in the pointer mapping
                    else if (out.button >= 4 && out.button <= 7)
                        deliver = press, out.kind = PointerEvent::Kind::scroll;
                    else
                        out.kind = press ? PointerEvent::Kind::press : PointerEvent::Kind::release;
                } else {
                    deliver = false;
                }
                if (deliver) {
                    const auto q = c.query();
                    if (q.ok) {
                        // Between the query and at(): the window changes sent ahead of the reply
                        // are now queued, and the lookup needs them to judge `topLevel`.
                        c.absorbQueued();
                        out.position = c.toBottomLeft(q.x, q.y);
                        out.buttonHeld = q.buttonHeld;
                        out.overOwnWindow = c.ownWindows->at(q.topLevel, q.x, q.y);
                        m_handler(out);
                    }
                }
            }
        }
        std::free(event);
    }
}

} // namespace qv::platform
