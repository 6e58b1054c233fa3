#pragma once
// The iOS device picker (400 by 500): the iPhones and iPads the engine lists and, under them
// while there are any, a quality preset and "Mute Audio" ("No Devices Found" stands alone
// otherwise); a click on a device starts its preview and opens the device sheet, or shows
// why it could not in a banner ("Failed to start preview: …"). Linux can list USB devices but
// not stream their screens, so a real device's preview fails into the banner with the engine's
// error; a synthetic device previews and records.
// Thread: main.

#include "capture/iOSDeviceCaptureEngine.h"
#include "ui/pickers/RecordingStartCoordinator.h"
#include "ui/pickers/iOSDevicePreviewView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace qv::ui {

class iOSDeviceSelectorView : public QWidget {
    Q_OBJECT
public:
    iOSDeviceSelectorView(std::shared_ptr<RecordingStartCoordinator> coordinator,
        std::shared_ptr<iOSDeviceCaptureEngine> engine, std::function<void()> closeAction,
        QWidget* parent = nullptr);

    iOSDevicePreviewView* sheet() const { return m_sheet; }
    QString errorMessage() const { return m_errorMessage; }
    iOSRecordingQuality quality() const { return m_quality; }
    void setQuality(iOSRecordingQuality quality) { m_quality = quality; }
    void setMuteAudio(bool mute);
    void startPreview(const platform::CaptureDevice& device);
    // The row under the pointer, -1 when none.
    int hoverIndex() const { return m_hoverIndex; }
    const std::vector<QAbstractButton*>& rows() const { return m_rows; }

private:
    void rebuildList();
    void setHoverIndex(int index);

    std::shared_ptr<RecordingStartCoordinator> m_coordinator;
    std::shared_ptr<iOSDeviceCaptureEngine> m_engine;
    std::function<void()> m_closeAction;
    iOSRecordingQuality m_quality = iOSRecordingQuality::high;
    bool m_muteAudio = false;
    QString m_errorMessage;
    QPointer<iOSDevicePreviewView> m_sheet;
    QWidget* m_listArea;
    QVBoxLayout* m_listLayout;
    QWidget* m_options; // the divider under the list and the options: only with devices
    QWidget* m_bannerRow;
    QLabel* m_banner;
    std::vector<QAbstractButton*> m_rows; // owned by the list
    int m_hoverIndex = -1;
    QLabel* m_muteHint;
};

} // namespace qv::ui
