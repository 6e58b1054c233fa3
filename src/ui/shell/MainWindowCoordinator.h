#pragma once
// What the main window asks of the recording coordinator beyond what the pickers ask: whether
// it is idle (a start is refused before anything is shown while it is not) and the display a
// whole-display recording records. The application hands its coordinator behind this
// interface; tests of the start order hand a fake.
// Thread: main; the coroutine resumes there.

#include "platform/core/ShareableContent.h"
#include "ui/pickers/RecordingStartCoordinator.h"

#include <QCoro/QCoroTask>

namespace qv::ui {

class MainWindowCoordinator : public RecordingStartCoordinator {
public:
    virtual bool isIdle() const = 0;
    // The first display; throws the content load's error or RecordingError.
    virtual QCoro::Task<platform::ShareableDisplay> resolvePrimaryDisplay() = 0;
};

} // namespace qv::ui
