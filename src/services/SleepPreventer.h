#pragma once
// Keeps the display awake while a recording runs, through the desktop screen saver's inhibit.
// The answer of the screen saver comes later, but the state is settled when the call is made:
// an inhibit on its way counts as held, so a second preventSleep prints "already active", and
// a release on its way counts as done. A refused inhibit prints the failure with the D-Bus
// error's name as its code and then holds the X server's own screen saver and DPMS off instead
// (a session without the desktop's service still blanks through those); only when that fails
// too is nothing held. A refused release puts the state back and prints its failure.
// Thread: main. Inhibit and release calls go out one at a time, in call order.

#include "platform/desktop/DBusFailure.h"
#include "platform/desktop/ScreenSaverInhibitor.h"
#include "platform/x11/ScreenSaverSuspension.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class SleepPreventer {
public:
    static constexpr const char* kDefaultReason = "Screen recording in progress";

    // `xDisplayName`: the X server whose screen saver is held when the inhibit is refused
    // ($DISPLAY when empty).
    explicit SleepPreventer(
        platform::ScreenSaverInhibitor inhibitor = platform::ScreenSaverInhibitor(),
        std::string xDisplayName = {});
    ~SleepPreventer();
    SleepPreventer(const SleepPreventer&) = delete;
    SleepPreventer& operator=(const SleepPreventer&) = delete;

    static SleepPreventer& shared();

    void preventSleep(const std::string& reason = kDefaultReason);
    void allowSleep();
    bool isSleepPrevented() const { return m_state->preventing; }

    // True while inhibit or release calls are still waiting for their answers (tests wait on
    // this before asserting).
    bool isBusy() const { return m_state->running || !m_state->steps.empty(); }

private:
    using Step = std::function<void(std::function<void()> next)>;
    struct State {
        platform::ScreenSaverInhibitor inhibitor;
        std::string xDisplayName;
        bool preventing = false;
        std::optional<uint32_t> cookie;
        std::unique_ptr<platform::ScreenSaverSuspension> xSuspension;
        std::deque<Step> steps;
        bool running = false;
    };
    static void enqueue(const std::shared_ptr<State>& state, Step step);
    static void runNext(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

} // namespace qv
