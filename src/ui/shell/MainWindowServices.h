#pragma once
// What the main window needs of the rest of the application: the coordinator, the floating
// panel's starting controls and a way to show alerts. The selector windows it opens get the
// same, as PickerServices. A plain value; main thread.

#include "services/AlertPresenter.h"
#include "ui/pickers/PickerServices.h"
#include "ui/pickers/StartingPanelControls.h"
#include "ui/shell/MainWindowCoordinator.h"

#include <memory>

namespace qv::ui {

struct MainWindowServices {
    std::shared_ptr<MainWindowCoordinator> coordinator;
    std::shared_ptr<StartingPanelControls> panel;
    std::shared_ptr<AlertPresenter> alerts;

    PickerServices pickers() const { return { coordinator, panel, alerts }; }
};

} // namespace qv::ui
