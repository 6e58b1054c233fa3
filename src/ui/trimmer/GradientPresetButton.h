#pragma once
// One gradient preset: a 48 × 32 swatch of its gradient (corner radius 6), outlined in the accent
// colour when selected, above its name (accent when selected, else grey). No button chrome.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "model/GradientPreset.h"
#endif

#include <QAbstractButton>

namespace qv::ui {

class GradientPresetButton : public QAbstractButton {
    Q_OBJECT
public:
    GradientPresetButton(GradientPreset preset, QWidget* parent = nullptr);

    GradientPreset preset() const { return m_preset; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GradientPreset m_preset;
    bool m_selected = false;
};

} // namespace qv::ui
