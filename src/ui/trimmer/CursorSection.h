#pragma once
// The inspector's cursor card, all of it the model's cursor settings: the "Cursor" switch (usable
// only once metadata with cursor positions has loaded) and, while it is on, "Scale", "Smooth",
// "Speed", "Motion Blur" and, while that is on too, "Blur".
// Thread: main.

#include <QWidget>

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class SegmentedControl;
class CardSliderRow;
class SwitchToggle;

class CursorSection : public QWidget {
public:
    explicit CursorSection(VideoTrimmerViewModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    VideoTrimmerViewModel& m_model;
    SwitchToggle* m_switch;
    QWidget* m_body;
    CardSliderRow* m_scale;
    CardSliderRow* m_smooth;
    SegmentedControl* m_speed;
    SwitchToggle* m_motionBlur;
    CardSliderRow* m_blur;
};

} // namespace qv::ui
