#pragma once
// The inspector's camera card, all of it the window's own settings: the "Camera" switch (usable
// once the recording's camera file has been found) and, while the camera is on and found,
// "Shape", "Size", "Shrink", "Ease" and the camera shadow's "Opacity" and "Blur".
// Thread: main.

#include <QWidget>

namespace qv::ui {

class SegmentedControl;
class CardSliderRow;
class SwitchToggle;
class TrimmerSettingsStore;

class CameraSection : public QWidget {
public:
    explicit CameraSection(TrimmerSettingsStore& settings, QWidget* parent = nullptr);

    void setHasCameraTrack(bool has);

private:
    void refresh();

    TrimmerSettingsStore& m_settings;
    bool m_hasCameraTrack = false;
    SwitchToggle* m_switch;
    QWidget* m_body;
    SegmentedControl* m_shape = nullptr;
    CardSliderRow* m_size;
    CardSliderRow* m_shrink;
    CardSliderRow* m_ease;
    CardSliderRow* m_opacity;
    CardSliderRow* m_blur;
};

} // namespace qv::ui
