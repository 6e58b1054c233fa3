#pragma once
// The application's one RecordingCoordinator behind the windows' start interfaces (the
// pickers' and the main window's), with the one floating camera head.
// Thread: main.

#include "ui/shell/MainWindowCoordinator.h"

namespace qv {
class RecordingCoordinator;
}

namespace qv::ui {

class CoordinatorStartAdapter : public MainWindowCoordinator {
public:
    explicit CoordinatorStartAdapter(RecordingCoordinator& coordinator);

    // The coordinator itself, for windows that observe it (the floating panel).
    RecordingCoordinator& coordinator() const { return m_coordinator; }

    void beginStartupTrace(const std::string& source) override;
    void markStartupEvent(const std::string& name) override;
    void cancelStartupTrace(const std::string& reason) override;
    void prewarmShareableContent() override;
    void prewarmCamera(const std::optional<std::string>& deviceName) override;
    void stopPrewarmedCamera() override;
    QCoro::Task<bool> prepareRecording(
        RecordingMode mode, RecordingConfiguration configuration) override;
    QCoro::Task<bool> startRecording() override;
    std::optional<RecordingConfiguration> configuration() const override;
    std::weak_ptr<iOSDeviceRecordingDelegate> iOSDeviceDelegate() const override;
    void hideFloatingCameraHead() override;
    void showFloatingCameraHead(const std::string& deviceName, QWidget* referenceWindow) override;
    void switchFloatingCamera(const std::string& deviceName) override;
    bool canPrepare() const override;
    QCoro::Task<platform::ShareableDisplay> resolvePrimaryDisplay() override;

private:
    RecordingCoordinator& m_coordinator;
};

} // namespace qv::ui
