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

QCoro::Task<> StartFlow::run(StartFlow flow)
{
    std::string failure;
    try {
        RecordingConfiguration configuration = flow.buildConfiguration();
        flow.handOver();
        co_await YieldToEventLoop {};
        co_await flow.services.coordinator->prepareRecording(configuration.mode, configuration);
        co_await flow.services.coordinator->startRecording();
        if (flow.onStarted)
            flow.onStarted(configuration);
        co_return;
    } catch (const std::exception& error) {
        failure = failureText(error);
    } catch (...) {
        failure = "Failed to start recording: unknown error";
    }
    flow.services.panel->hide();
    flow.services.coordinator->cancelStartupTrace(flow.cancelReason);
    if (flow.services.alerts)
        flow.services.alerts->showAlert("Recording Error", failure, AlertStyle::critical);
}

} // namespace qv::ui
