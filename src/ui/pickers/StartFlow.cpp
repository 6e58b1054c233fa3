/*
 * Takes a picker from Start to a running recording as a coroutine and reports what goes wrong. The
 * picker supplies the steps that differ as functions, and run() puts them in order around the
 * coordinator's own prepare and start.
 */
#include "ui/pickers/StartFlow.h"

#include "model/RecordingError.h"
#include "platform/core/MainThread.h"

namespace qv::ui {

void YieldToEventLoop::await_suspend(std::coroutine_handle<> handle) const
{
    platform::runOnMain([handle] { handle.resume(); });
}

std::string StartFlow::failureText(const std::exception& error)
{
    if (const auto* recording = dynamic_cast<const RecordingError*>(&error))
        return "Failed to start recording: " + recording->localizedDescription();
    return std::string("Failed to start recording: ") + error.what();
}

QCoro::Task<> StartFlow::showRefusal(std::shared_ptr<AlertPresenter> alerts)
{
    co_await YieldToEventLoop {};
    const auto refusal
        = RecordingError::invalidConfiguration("Cannot prepare while recording is active");
    if (alerts)
        alerts->showAlert("Recording Error", failureText(refusal), AlertStyle::critical);
}

// The flow is taken by value, so it lives in the coroutine's frame through every wait, even after
// the picker has closed.
QCoro::Task<> StartFlow::run(StartFlow flow)
{
    auto& coordinator = *flow.services.coordinator;
    if (!coordinator.canPrepare()) {
        co_await showRefusal(flow.services.alerts);
        co_return;
    }
    coordinator.beginStartupTrace(flow.traceSource);
    std::string failure;
    try {
        // Built before the hand-over, so an exception here leaves the picker open.
        RecordingConfiguration configuration = flow.buildConfiguration();
        flow.handOver();
        co_await YieldToEventLoop {};
        // False means cancelled, not failed: the flow ends without an alert. Failures arrive as
        // exceptions and share the clean-up at the end.
        if (!co_await coordinator.prepareRecording(configuration.mode, configuration))
            co_return; // cancelled while it prepared
        if (!co_await coordinator.startRecording())
            co_return; // cancelled during the countdown, or stopped while it started
        if (flow.onStarted)
            flow.onStarted(configuration);
        co_return;
    } catch (const std::exception& error) {
        failure = failureText(error);
    } catch (...) {
        failure = "Failed to start recording: unknown error";
    }
    flow.services.panel->hide();
    coordinator.cancelStartupTrace(flow.cancelReason);
    if (flow.services.alerts)
        flow.services.alerts->showAlert("Recording Error", failure, AlertStyle::critical);
}

} // namespace qv::ui
