#pragma once
// The start of a recording from a picker, one rule for every picker: while a recording runs,
// starts or ends, refuse with the "Recording Error" alert and touch nothing else; otherwise
// begin the startup trace, build the configuration, hand over to the floating panel and close
// the picker (each picker in its own order), give the event loop one turn so both are drawn,
// then have the coordinator prepare and start. Any failure hides the panel, cancels the startup
// trace with the picker's reason and shows the "Recording Error" alert. A start the user
// cancelled ends quietly: a newer attempt may own the panel and the trace by then.
// Thread: main; the task resumes there and holds copies of everything it uses.

#include "model/RecordingConfiguration.h"
#include "ui/pickers/PickerServices.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <string>

namespace qv::ui {

struct StartFlow {
    PickerServices services;
    std::string traceSource; // "window", "area", …
    std::string cancelReason; // "windowStartFailed", "areaStartFailed", …
    std::function<RecordingConfiguration()> buildConfiguration;
    // Shows the starting panel and closes the picker's windows.
    std::function<void()> handOver;
    std::function<void(const RecordingConfiguration&)> onStarted; // may be empty

    // Runs the flow to its end; it throws nothing.
    static QCoro::Task<> run(StartFlow flow);
    // The alert's text for an error: "Failed to start recording: " and its description.
    static std::string failureText(const std::exception& error);
    // The alert that refuses a start while a recording runs, from a later turn of the loop so
    // the click that asked has been handled.
    static QCoro::Task<> showRefusal(std::shared_ptr<AlertPresenter> alerts);
};

// An awaitable that always suspends and resumes in a later turn of the main thread's loop.
struct YieldToEventLoop {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept { }
};

} // namespace qv::ui
