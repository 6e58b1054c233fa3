#pragma once
// Opens the area selection on one display, as the main window's Area mode does: the overlay
// titled "Area Selector" over the whole display (first selection 600 by 450 points) and the
// "Area Control Panel" centred 80 points above the display's bottom edge. Closing the panel,
// Escape or a start closes the overlay first, then the panel; both are deleted once closed.
// Thread: main.

#include "platform/core/ShareableContent.h"
#include "ui/pickers/AreaOverlayView.h"
#include "ui/pickers/AreaSelectorView.h"
#include "ui/pickers/PickerServices.h"

#include <QPointer>

namespace qv::ui {

class AreaSelectorWindows {
public:
    struct Opened {
        QPointer<QWidget> overlay; // titled "Area Selector"
        QPointer<AreaOverlayView> view;
        QPointer<AreaSelectorView> panel;
    };
    static Opened open(const PickerServices& services, const platform::ShareableDisplay& display);
};

} // namespace qv::ui
