#include "platform/x11/ServerClock.h"

#include "platform/core/HostClock.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qv::platform {

namespace {

// The server may read a coarse clock (CLOCK_MONOTONIC_COARSE, a tick behind) and counts whole
// milliseconds: its time can lie this much before the question was sent.
constexpr int64_t kCoarseNs = 20'000'000;
constexpr int64_t kNsPerMs = 1'000'000;

// The name of a listed counter as it lies on the wire: after the counter (4 bytes), its
// resolution (8) and the name's length (2). libxcb's accessor assumes the padded struct size.
std::string_view counterName(const xcb_sync_systemcounter_t* counter)
{
    return { reinterpret_cast<const char*>(counter) + 14, counter->name_len };
}

} // namespace

ServerClock::ServerClock(X11Connection& connection)
    : m_connection(connection)
{
    xcb_connection_t* c = connection.raw();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_sync_id);
    if (!extension || !extension->present)
        return;
    XcbReply<xcb_sync_initialize_reply_t> init(xcb_sync_initialize_reply(c,
        xcb_sync_initialize(c, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION), XcbDroppedError()));
    if (!init)
        return;
    XcbReply<xcb_sync_list_system_counters_reply_t> list(xcb_sync_list_system_counters_reply(
        c, xcb_sync_list_system_counters(c), XcbDroppedError()));
    if (!list)
        return;
    for (auto it = xcb_sync_list_system_counters_counters_iterator(list.get()); it.rem;
         xcb_sync_systemcounter_next(&it)) {
        if (counterName(it.data) == "SERVERTIME") {
            m_counter = it.data->counter;
            break;
        }
    }
}

ServerClock::~ServerClock()
{
    if (m_pending)
        xcb_discard_reply(m_connection.raw(), m_pending->sequence);
}

void ServerClock::ask()
{
    if (!m_counter)
        return;
    if (m_pending)
        xcb_discard_reply(m_connection.raw(), m_pending->sequence);
    m_pending = Pending { xcb_sync_query_counter(m_connection.raw(), m_counter).sequence,
        HostClock::nowNanoseconds() };
}

std::optional<int64_t> ServerClock::answer()
{
    if (!m_pending)
        return std::nullopt;
    const Pending pending = *m_pending;
    m_pending.reset();
    XcbReply<xcb_sync_query_counter_reply_t> reply(xcb_sync_query_counter_reply(m_connection.raw(),
        xcb_sync_query_counter_cookie_t { pending.sequence }, XcbDroppedError()));
    if (!reply)
        return std::nullopt;
    return hostTimeOf(reply->counter_value.lo, pending.sentNs, HostClock::nowNanoseconds());
}

std::optional<int64_t> ServerClock::hostTimeOf(
    uint64_t serverMilliseconds, int64_t sentNs, int64_t receivedNs)
{
    // Whole milliseconds beside ours at the question, so a counter cut to 32 bits still fits.
    const int64_t sentMs = sentNs / kNsPerMs;
    const auto ahead = static_cast<int32_t>(
        static_cast<uint32_t>(serverMilliseconds) - static_cast<uint32_t>(sentMs));
    // The middle of the server's millisecond.
    const int64_t ns = (sentMs + ahead) * kNsPerMs + kNsPerMs / 2;
    if (ns < sentNs - kCoarseNs || ns > receivedNs + kNsPerMs)
        return std::nullopt;
    return std::clamp(ns, sentNs, std::max(sentNs, receivedNs));
}

} // namespace qv::platform
