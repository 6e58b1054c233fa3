#pragma once
// When the X server did something, on HostClock. A request's effect (a picture read from the
// screen) happens when the server gets to it, which on a loaded machine can be hundreds of
// milliseconds after the request was sent; the server's own clock says when. Its time is the
// SYNC extension's SERVERTIME counter, asked for in the same batch of requests. A server on
// this machine counts CLOCK_MONOTONIC milliseconds, which is HostClock's clock: its answer is
// used only when it lies between sending the question and receiving the answer (give or take
// the coarse clock the server may read), so a server elsewhere, or on another clock, gives no
// time and the caller keeps its own.
//
// Thread: that of its connection.

#include <cstdint>
#include <optional>

namespace qv::platform {

class X11Connection;

class ServerClock {
public:
    // Looks for the counter: one round trip. Without the SYNC extension or the counter, every
    // answer is none.
    explicit ServerClock(X11Connection& connection);
    ~ServerClock();
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    // Asks for the server's time now, in the request stream; the answer comes with the replies
    // to what follows. A question already out and never answered is dropped first.
    void ask();
    bool asked() const { return m_pending.has_value(); }
    // The server's time at the question on HostClock (ns), from its answer; none without a
    // question, without the counter, or when the server's clock is not ours.
    std::optional<int64_t> answer();

    // The HostClock time of a server time of `serverMilliseconds` (the counter's low 32 bits
    // are enough) told between `sentNs` and `receivedNs`; none when it lies outside them.
    static std::optional<int64_t> hostTimeOf(
        uint64_t serverMilliseconds, int64_t sentNs, int64_t receivedNs);

private:
    X11Connection& m_connection;
    uint32_t m_counter = 0;
    struct Pending {
        unsigned int sequence = 0;
        int64_t sentNs = 0;
    };
    std::optional<Pending> m_pending;
};

} // namespace qv::platform
