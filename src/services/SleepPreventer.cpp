/*
 * Holds off display blanking through a queue of asynchronous steps. preventSleep() and
 * allowSleep() settle the preventing flag at once and append a step; runNext() starts one step at
 * a time, and the step calls next when its answer is in. The cookie and the X suspension record
 * what is really held, which can differ from the flag while steps wait.
 */
#include "services/SleepPreventer.h"

#include "platform/core/Console.h"

namespace qv {

SleepPreventer::SleepPreventer(platform::ScreenSaverInhibitor inhibitor, std::string xDisplayName)
    : m_state(std::make_shared<State>(State { std::move(inhibitor), std::move(xDisplayName) }))
{
}

SleepPreventer::~SleepPreventer()
{
    // The answer of this last release outlives us; State is kept alive by its callbacks.
    allowSleep();
}

SleepPreventer& SleepPreventer::shared()
{
    static auto* instance = new SleepPreventer();
    return *instance;
}

void SleepPreventer::enqueue(const std::shared_ptr<State>& state, Step step)
{
    // If a step is running, its call of next picks this one up; starting it here would let a
    // release overtake the inhibit whose cookie it needs.
    state->steps.push_back(std::move(step));
    if (!state->running)
        runNext(state);
}

void SleepPreventer::runNext(const std::shared_ptr<State>& state)
{
    if (state->steps.empty()) {
        state->running = false;
        return;
    }
    state->running = true;
    // Taken out of the queue before it runs, so that steps.empty() inside an answer means that no
    // later call is waiting.
    Step step = std::move(state->steps.front());
    state->steps.pop_front();
    step([state] { runNext(state); });
}

void SleepPreventer::preventSleep(const std::string& reason)
{
    if (m_state->preventing) {
        platform::consoleLine("⚡ Sleep prevention already active");
        return;
    }
    m_state->preventing = true;
    enqueue(m_state, [state = m_state, reason](std::function<void()> next) {
        if (state->cookie) { // a refused release left the first inhibit in place
            next();
            return;
        }
        state->inhibitor.inhibit(
            "quorvantelis", reason, [state, reason, next](platform::DBusResult<uint32_t> answer) {
                if (auto* cookie = std::get_if<uint32_t>(&answer)) {
                    state->cookie = *cookie;
                    platform::consoleLine("⚡ Sleep prevention enabled: " + reason);
                } else {
                    platform::consoleLine("⚠️ Failed to prevent sleep, error code: "
                        + std::get<platform::DBusFailure>(answer).name);
                    // An empty result means that the X server's blanking could not be held off
                    // either.
                    state->xSuspension
                        = platform::ScreenSaverSuspension::begin(state->xDisplayName);
                    if (state->xSuspension)
                        platform::consoleLine(
                            "⚡ Sleep prevention enabled through the X server: " + reason);
                    else if (state->steps.empty())
                        // Unless a later call has already decided otherwise, nothing is held.
                        state->preventing = false;
                }
                next();
            });
    });
}

void SleepPreventer::allowSleep()
{
    // Nothing to undo, so a repeated call, or the destructor's, adds no step.
    if (!m_state->preventing)
        return;
    m_state->preventing = false;
    // When allowSleep() directly follows preventSleep(), this step waits for the inhibit's answer
    // and so finds the cookie, if one was granted.
    enqueue(m_state, [state = m_state](std::function<void()> next) {
        if (state->xSuspension) {
            state->xSuspension.reset();
            platform::consoleLine("⚡ Sleep prevention disabled");
            next();
            return;
        }
        if (!state->cookie) { // nothing was held
            next();
            return;
        }
        state->inhibitor.release(
            *state->cookie, [state, next](std::optional<platform::DBusFailure> failure) {
                if (!failure) {
                    // Cleared only on success: while the cookie stays, the step of a new
                    // preventSleep() skips the inhibit and keeps the first one.
                    state->cookie.reset();
                    platform::consoleLine("⚡ Sleep prevention disabled");
                } else {
                    platform::consoleLine(
                        "⚠️ Failed to release sleep assertion, error code: " + failure->name);
                    // Still held: a later allowSleep tries the release again.
                    if (state->steps.empty())
                        state->preventing = true;
                }
                next();
            });
    });
}

} // namespace qv
