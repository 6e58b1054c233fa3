#pragma once
// A global pointer monitor: XInput2 raw button and motion events selected on the root window,
// so presses and moves over every client are seen without grabbing anything. Raw events carry
// the physical button, mapped here through the server's pointer mapping; positions come from a
// pointer query, in global points (GlobalOrigin): measured from the display the caller names,
// which a recording takes from its capture, else from the primary display or the first.
// An event over a window of this process that takes input (a press, a move, a drag, a release or
// a scroll) is marked, so callers can drop it as the desktop would not report it to another
// application.
//
// Threads: start() and stop() from one owner thread; the handler runs on the monitor's own
// thread ("qv-pointer"), one event at a time, never after stop() has returned.

#include "platform/core/Geometry.h"
#include "platform/core/GlobalOrigin.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qv::platform {

struct PointerEvent {
    enum class Kind { press, release, move, scroll };
    Kind kind = Kind::move;
    // Logical button (after the pointer mapping) of a press, release or scroll; 0 for a move.
    int button = 0;
    Point position;
    // CLOCK_MONOTONIC when the monitor read the event.
    int64_t timeNanoseconds = 0;
    // A button was held when the event came: a move is then a drag.
    bool buttonHeld = false;
    bool overOwnWindow = false;
};

struct PointerConnection;

// The pointer's current position, as the monitor gives it (the sampling feeds ask for it).
// Thread: one at a time.
class PointerLocator {
public:
    // Throws X11Error when no X server can be reached.
    PointerLocator();
    ~PointerLocator();
    PointerLocator(const PointerLocator&) = delete;
    PointerLocator& operator=(const PointerLocator&) = delete;
    // Measures from `origin`'s display from now on; none reads the server's displays again
    // (after a change of the monitors).
    void setOrigin(const std::optional<GlobalOrigin>& origin);
    std::optional<Point> location();

private:
    std::unique_ptr<PointerConnection> m_connection;
};

class PointerMonitor {
public:
    using Handler = std::function<void(const PointerEvent&)>;

    explicit PointerMonitor(Handler handler);
    ~PointerMonitor();
    PointerMonitor(const PointerMonitor&) = delete;
    PointerMonitor& operator=(const PointerMonitor&) = delete;

    // The display positions are measured from, from the next start() on; none: the server's
    // displays as they are then.
    void setOrigin(const std::optional<GlobalOrigin>& origin) { m_origin = origin; }
    // The display the running monitor's positions are measured from; none before start().
    std::optional<GlobalOrigin> measuredFrom() const;
    // Connects to $DISPLAY and starts listening. Throws X11Error with the cause (no server, no
    // XInput 2.2). A second start while running changes nothing.
    void start();
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

private:
    void run();

    Handler m_handler;
    std::optional<GlobalOrigin> m_origin;
    std::unique_ptr<PointerConnection> m_connection;
    std::thread m_thread;
    int m_wakeFd = -1;
};

} // namespace qv::platform
