/*
 * Gives the coordinator, panel and alerts fakes one call log, so their entries can share a single
 * sequence. The coordinator's preset display or error decides how resolving ends.
 */
#pragma once
// The main window's coordinator as a fake: the pickers' fake coordinator, plus the display it
// resolves (or the error that resolving throws).

#include "PickerFakes.h"
#include "ui/shell/MainWindowServices.h"

namespace qv::test {

class FakeMainWindowCoordinator : public BasicFakeCoordinator<ui::MainWindowCoordinator> {
public:
    using BasicFakeCoordinator::BasicFakeCoordinator;
    std::optional<RecordingError> resolveError;
    platform::ShareableDisplay display { 7, "fake", platform::Rect(0, 0, 1920, 1080), 1.0, true };

    QCoro::Task<platform::ShareableDisplay> resolvePrimaryDisplay() override
    {
        add("resolvePrimaryDisplay");
        // The throw copies the error and leaves it set, so later calls fail too. In a coroutine it
        // surfaces when the task is awaited, not at the call.
        if (resolveError)
            throw *resolveError;
        co_return display;
    }
    void showFloatingCameraHead(const std::string& name, QWidget* window) override
    {
        // A null window drops the suffix.
        add("showFloatingCameraHead " + name + (window ? " beside a window" : ""));
    }
    void switchFloatingCamera(const std::string& name) override
    {
        add("switchFloatingCamera " + name);
    }
};

struct ShellFakes {
    // Must stay declared before the fakes, whose initialisers read it in declaration order.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<FakeMainWindowCoordinator> coordinator
        = std::make_shared<FakeMainWindowCoordinator>(log);
    std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>(log);
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>(log);
    ui::MainWindowServices services() const { return { coordinator, panel, alerts }; }
};

} // namespace qv::test
