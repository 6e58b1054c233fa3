#pragma once
// The row under the preview: the output aspect ("Original", "16:9", … "4:5") and the
// "Vertical Stack (9:16)" switch, both the window's settings.
// Thread: main.

#include <QWidget>

namespace qv::ui {

class SegmentedControl;
class SwitchToggle;
class TrimmerSettingsStore;

class OutputFrameControls : public QWidget {
public:
    OutputFrameControls(TrimmerSettingsStore& settings, QWidget* parent = nullptr);

private:
    void refresh();

    TrimmerSettingsStore& m_settings;
    SegmentedControl* m_aspect;
    SwitchToggle* m_vertical;
};

} // namespace qv::ui
