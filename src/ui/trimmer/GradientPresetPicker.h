#pragma once
// The gradient presets (every preset but "Custom"): one row where the card is wide enough, else
// two rows of three, so that every preset, the selected one included, shows at the window's
// least width. The marked button follows the selected preset only; pressing a button selects
// its preset and then hands on that preset's gradient.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "model/GradientPreset.h"
#include "model/GradientSettings.h"
#endif

#include <QWidget>

#include <vector>

namespace qv::ui {

class GradientPresetButton;

class GradientPresetPicker : public QWidget {
    Q_OBJECT
public:
    explicit GradientPresetPicker(QWidget* parent = nullptr);

    GradientPreset selectedPreset() const { return m_selected; }
    void setSelectedPreset(GradientPreset preset);
    const std::vector<GradientPresetButton*>& buttons() const { return m_buttons; }

    // One row; at least the width of three buttons and the height of one row.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // Pressed: first the preset, then its gradient.
    void selectedPresetChanged(qv::GradientPreset preset);
    void gradientSettingsChosen(const qv::GradientSettings& gradient);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    int widthOf(int columns) const;
    QSize buttonSize() const;

    GradientPreset m_selected = GradientPreset::purple;
    std::vector<GradientPresetButton*> m_buttons;
};

} // namespace qv::ui
