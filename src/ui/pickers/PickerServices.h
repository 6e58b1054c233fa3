#pragma once
// What a picker window needs of the rest of the application: the coordinator, the floating
// panel and a way to show alerts. A start flow keeps a copy, so they outlive a picker that
// closes while its recording starts. A plain value; main thread.

#include "services/AlertPresenter.h"
#include "ui/pickers/RecordingStartCoordinator.h"
#include "ui/pickers/StartingPanelControls.h"

#include <memory>

namespace qv::ui {

struct PickerServices {
    std::shared_ptr<RecordingStartCoordinator> coordinator;
    std::shared_ptr<StartingPanelControls> panel;
    std::shared_ptr<AlertPresenter> alerts;
};

} // namespace qv::ui
