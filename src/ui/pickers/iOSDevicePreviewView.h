#pragma once
// The iOS device sheet: the device's live picture (black with a busy note until the first
// frame), and Start Recording / Stop Recording with the running duration, and Close. The
// engine writes the movie itself: "iOS-Recording-<UTC date with '-' for ':'>.<mov|mp4>" in
// the coordinator's output folder, else the user's Videos folder, in H.265 only when the
// coordinator's configuration asks for it. The sheet follows the engine: a recording that
// ends or fails there (the device unplugged) leaves the recording look. Close, or the sheet
// going away, stops a running recording so its file is finished; a start that fails is
// shown in the sheet.
// Thread: main; preview frames are converted on the engine's capture thread and posted here.

#include "capture/iOSDeviceCaptureEngine.h"
#include "platform/core/CaptureDevice.h"
#include "ui/pickers/RecordingStartCoordinator.h"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace qv::ui {

class iOSDevicePreviewView : public QWidget {
    Q_OBJECT
public:
    iOSDevicePreviewView(platform::CaptureDevice device,
        std::shared_ptr<iOSDeviceCaptureEngine> engine, iOSRecordingQuality quality, bool muteAudio,
        std::shared_ptr<RecordingStartCoordinator> coordinator, std::function<void()> closeAction,
        QWidget* parent = nullptr);
    ~iOSDevicePreviewView() override;

    bool isRecording() const { return m_isRecording; }
    const QImage& previewImage() const { return m_previewImage; }
    double recordingDuration() const { return m_recordingDuration; }
    QString errorText() const;

    void startRecording();
    void stopRecording();
    // Close: stops the timer, the preview and a running recording, then runs the close action.
    void closeSheet();

    static QString formatDuration(double seconds);
    // Where the next recording goes, for a coordinator holding this configuration (or none).
    static std::filesystem::path outputURL(
        const std::optional<RecordingConfiguration>& configuration,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

private:
    void setRecording(bool recording);
    void showFrame(const QImage& image);
    void cleanup();

    platform::CaptureDevice m_device;
    std::shared_ptr<iOSDeviceCaptureEngine> m_engine;
    iOSRecordingQuality m_quality;
    bool m_muteAudio;
    std::shared_ptr<RecordingStartCoordinator> m_coordinator;
    std::function<void()> m_closeAction;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QImage m_previewImage;
    bool m_isRecording = false;
    double m_recordingDuration = 0;
    QTimer* m_timer;
    QLabel* m_preview;
    QLabel* m_duration;
    QLabel* m_error;
    QPushButton* m_recordButton;
};

} // namespace qv::ui
