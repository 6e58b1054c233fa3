#pragma once
// What a picker that starts recordings does while it is shown: warm up the coordinator's
// content cache, the floating panel and, while "recordCamera" is on, the chosen camera; and
// keep the prewarmed camera in step with "recordCamera" and "cameraDevice".
// Thread: main.

#include "ui/pickers/PickerServices.h"

class QObject;

namespace qv::ui {

class PickerWarmUp {
public:
    static void onShown(const PickerServices& services);
    // Follows the camera settings until `context` goes away.
    static void followCameraSettings(QObject* context, const PickerServices& services);
};

} // namespace qv::ui
