#pragma once
// The click-to-zoom rows of the Recorder tab's studio features: the switch
// ("enableClickToZoom") and, while it is on, the zoom level (1.5 to 3.0), duration (0.3 to
// 1.0 s) and click threshold (0.3 to 2.0 s) sliders in steps of 0.1, each with its stored
// value beside it ("2.0x", "0.5s").
// Thread: main.

#include <QWidget>

namespace qv::ui {

class SliderRow;
class SToggle;

class ClickToZoomSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit ClickToZoomSettingsSection(QWidget* parent = nullptr);

    SToggle* enableToggle() const { return m_toggle; }
    QWidget* sliders() const { return m_sliders; }
    SliderRow* zoomLevelRow() const { return m_zoomLevel; }
    SliderRow* durationRow() const { return m_duration; }
    SliderRow* clickThresholdRow() const { return m_threshold; }

private:
    void refresh();

    SToggle* m_toggle;
    QWidget* m_sliders;
    SliderRow* m_zoomLevel;
    SliderRow* m_duration;
    SliderRow* m_threshold;
};

} // namespace qv::ui
