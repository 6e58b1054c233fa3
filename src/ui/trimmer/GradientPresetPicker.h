#pragma once
// The row of gradient presets (every preset but "Custom"), 8 points apart, scrolling sideways
// without scroll bars. The marked button follows the selected preset only; pressing a button
// selects its preset and then hands on that preset's gradient.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "model/GradientPreset.h"
#include "model/GradientSettings.h"
#endif

#include <QScrollArea>

#include <vector>

namespace qv::ui {

class GradientPresetButton;

class GradientPresetPicker : public QScrollArea {
    Q_OBJECT
public:
    explicit GradientPresetPicker(QWidget* parent = nullptr);

    GradientPreset selectedPreset() const { return m_selected; }
    void setSelectedPreset(GradientPreset preset);
    const std::vector<GradientPresetButton*>& buttons() const { return m_buttons; }

signals:
    // Pressed: first the preset, then its gradient.
    void selectedPresetChanged(qv::GradientPreset preset);
    void gradientSettingsChosen(const qv::GradientSettings& gradient);

private:
    GradientPreset m_selected = GradientPreset::purple;
    std::vector<GradientPresetButton*> m_buttons;
};

} // namespace qv::ui
