#pragma once
// What the main window asks of the recording coordinator beyond what the pickers ask: the
// display a whole-display recording records, and the floating camera head. The application hands
// its coordinator behind this interface; tests of the start order hand a fake. Thread: main; the
// coroutine resumes there.

#include "platform/core/ShareableContent.h"
#include "ui/pickers/RecordingStartCoordinator.h"

#include <QCoro/QCoroTask>

#include <string>

class QWidget;

namespace qv::ui {

class MainWindowCoordinator : public RecordingStartCoordinator {
public:
    // The first display; throws the content load's error or RecordingError.
    virtual QCoro::Task<platform::ShareableDisplay> resolvePrimaryDisplay() = 0;
    // The floating camera head with this camera ("default" or a camera's name) beside the
    // window (none: no reference), and a switch of its camera while it shows.
    virtual void showFloatingCameraHead(const std::string& deviceName, QWidget* referenceWindow)
        = 0;
    virtual void switchFloatingCamera(const std::string& deviceName) = 0;
};

} // namespace qv::ui
