#pragma once
// The inspector's background card: the "Background" switch (the model's), and while it is on the
// gradient presets, "Pad", "Rad" and the screen shadow's "Opacity" and "Blur".
// Thread: main.

#include <QWidget>

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class GradientPresetPicker;
class CardSliderRow;
class SwitchToggle;
class TrimmerSettingsStore;

class BackgroundSection : public QWidget {
public:
    BackgroundSection(
        VideoTrimmerViewModel& model, TrimmerSettingsStore& settings, QWidget* parent = nullptr);

private:
    void refresh();

    VideoTrimmerViewModel& m_model;
    TrimmerSettingsStore& m_settings;
    SwitchToggle* m_switch;
    QWidget* m_body;
    GradientPresetPicker* m_picker;
    CardSliderRow* m_pad;
    CardSliderRow* m_radius;
    CardSliderRow* m_opacity;
    CardSliderRow* m_blur;
};

} // namespace qv::ui
