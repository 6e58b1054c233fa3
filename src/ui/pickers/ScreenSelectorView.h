#pragma once
// The display picker, a window titled "Screen Selector" (780 by 555): a grid of display
// thumbnails, two to a row (one large tile when there is only one display), Refresh, the
// recording options (resolution, frame rate, quality, background, camera switch and device),
// an auto-stop popover and Start. Start records the chosen display whole through the
// coordinator, with no countdown, no cursor highlight and sleep prevented.
// Thread: main.

#include "ui/pickers/PickerServices.h"
#include "ui/pickers/ScreenSelectorViewModel.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QCheckBox;
class QGridLayout;
class QSpinBox;

namespace qv::ui {

class ScreenSelectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Screen Selector";

    explicit ScreenSelectorView(PickerServices services,
        ScreenSelectorViewModel::Backend backend = ScreenSelectorViewModel::x11Backend(),
        QWidget* parent = nullptr);

    ScreenSelectorViewModel& model() { return *m_model; }
    const std::optional<platform::ShareableDisplay>& selectedScreen() const
    {
        return m_selectedScreen;
    }
    int autoStopMinutes() const { return m_autoStopMinutes; }
    void setAutoStopMinutes(int minutes);
    void chooseScreen(int index);
    void startRecording();
    // Opens the auto-stop popover (its field and stepper edit the minutes).
    QWidget* openAutoStopPopover();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildGrid();
    QWidget* buildOptions();
    void refreshCameras();

    PickerServices m_services;
    ScreenSelectorViewModel* m_model;
    std::optional<platform::ShareableDisplay> m_selectedScreen;
    int m_autoStopMinutes = 0;
    QWidget* m_gridContent;
    QGridLayout* m_grid;
    QWidget* m_startButton;
    QComboBox* m_cameraDevices = nullptr;
    QCheckBox* m_cameraSwitch = nullptr;
};

} // namespace qv::ui
