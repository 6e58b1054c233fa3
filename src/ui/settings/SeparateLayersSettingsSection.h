#pragma once
// The separate-layers switch of the Recorder tab's studio features ("enableSeparateLayers":
// the screen and the camera recorded into files of their own).
// Thread: main.

#include <QWidget>

namespace qv::ui {

class SToggle;

class SeparateLayersSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SeparateLayersSettingsSection(QWidget* parent = nullptr);
    SToggle* enableToggle() const { return m_toggle; }

private:
    SToggle* m_toggle;
};

} // namespace qv::ui
