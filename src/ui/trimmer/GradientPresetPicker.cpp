#include "ui/trimmer/GradientPresetPicker.h"

#include "ui/trimmer/GradientPresetButton.h"

#include <QHBoxLayout>

namespace qv::ui {

GradientPresetPicker::GradientPresetPicker(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("gradientPresetPicker"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFixedHeight(52);
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    for (GradientPreset preset : kAllGradientPresets) {
        if (preset == GradientPreset::custom)
            continue;
        auto* button = new GradientPresetButton(preset, row);
        m_buttons.push_back(button);
        layout->addWidget(button, 0, Qt::AlignVCenter);
        connect(button, &GradientPresetButton::clicked, this, [this, preset] {
            setSelectedPreset(preset);
            emit selectedPresetChanged(preset);
            emit gradientSettingsChosen(gradientSettings(preset));
        });
    }
    layout->addStretch(1);
    setWidget(row);
    viewport()->setAutoFillBackground(false);
    setSelectedPreset(m_selected);
}

void GradientPresetPicker::setSelectedPreset(GradientPreset preset)
{
    m_selected = preset;
    for (auto* button : m_buttons)
        button->setSelected(button->preset() == preset);
}

} // namespace qv::ui
