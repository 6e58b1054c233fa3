#pragma once
// What the pickers ask of the recording coordinator: the startup trace, the warm-ups, whether
// it is idle, the preparation and start of a recording, the configuration it holds (the iOS device
// sheet reads it) and its recording delegate for iOS devices, and hiding the floating camera head.
// The application hands the pickers its coordinator behind this interface; tests hand a fake.
// Thread: main; the coroutines resume there.

#include "capture/iOSDeviceRecordingDelegate.h"
#include "model/RecordingConfiguration.h"
#include "model/RecordingMode.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace qv::ui {

class RecordingStartCoordinator {
public:
    virtual ~RecordingStartCoordinator() = default;

    virtual void beginStartupTrace(const std::string& source) = 0;
    virtual void markStartupEvent(const std::string& name) = 0;
    virtual void cancelStartupTrace(const std::string& reason) = 0;

    virtual void prewarmShareableContent() = 0;
    virtual void prewarmCamera(const std::optional<std::string>& deviceName) = 0;
    virtual void stopPrewarmedCamera() = 0;

    // Whether a start may begin: a recording that runs, starts or is being finished refuses
    // another.
    virtual bool canPrepare() const = 0;
    // Throw the coordinator's errors (RecordingError and the engines' own). Each tells whether
    // this attempt went on: false when a cancel overtook it, after which the caller ends
    // quietly (a newer attempt may own the panel and the startup trace by then).
    virtual QCoro::Task<bool> prepareRecording(
        RecordingMode mode, RecordingConfiguration configuration)
        = 0;
    virtual QCoro::Task<bool> startRecording() = 0;

    // The configuration of the coordinator's own recording; absent while it is idle.
    virtual std::optional<RecordingConfiguration> configuration() const = 0;
    virtual std::weak_ptr<iOSDeviceRecordingDelegate> iOSDeviceDelegate() const = 0;

    // Hides the floating camera head (does nothing while the application has none).
    virtual void hideFloatingCameraHead() = 0;
};

} // namespace qv::ui
