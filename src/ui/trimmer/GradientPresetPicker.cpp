/*
 * Places the preset buttons by hand, in a single row when all fit and otherwise in rows of three.
 * heightForWidth() and resizeEvent() both take their columns from columnsFor(), so the height
 * asked for matches the placing. A click marks the preset, then announces it and its gradient
 * settings; setSelectedPreset() called from code only marks it.
 */
#include "ui/trimmer/GradientPresetPicker.h"

#include "ui/trimmer/GradientPresetButton.h"

#include <algorithm>

namespace qv::ui {

namespace {
constexpr int kSpacing = 4;
// Two rows of three: the least the background card can hold beside the other cards at the
// window's least width.
constexpr int kLeastColumns = 3;
} // namespace

GradientPresetPicker::GradientPresetPicker(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gradientPresetPicker"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a surrounding layout would not ask heightForWidth(), and a second row
    // would get no height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (GradientPreset preset : kAllGradientPresets) {
        // This preset gets no button, so selecting it leaves every button unmarked.
        if (preset == GradientPreset::custom)
            continue;
        auto* button = new GradientPresetButton(preset, this);
        m_buttons.push_back(button);
        connect(button, &GradientPresetButton::clicked, this, [this, preset] {
            setSelectedPreset(preset);
            emit selectedPresetChanged(preset);
            emit gradientSettingsChosen(gradientSettings(preset));
        });
    }
    setSelectedPreset(m_selected);
}

void GradientPresetPicker::setSelectedPreset(GradientPreset preset)
{
    m_selected = preset;
    for (auto* button : m_buttons)
        button->setSelected(button->preset() == preset);
}

QSize GradientPresetPicker::buttonSize() const
{
    // A button's size hint depends on its font and not on its name, so the first one speaks for
    // all. There must be at least one.
    return m_buttons.front()->sizeHint();
}

int GradientPresetPicker::widthOf(int columns) const
{
    return columns * buttonSize().width() + (columns - 1) * kSpacing;
}

int GradientPresetPicker::columnsFor(int width) const
{
    const int all = int(m_buttons.size());
    // Six buttons 52 wide need 6 × 52 + 5 × 4 = 332 for one row; at 331 they fall to three
    // columns.
    return width >= widthOf(all) ? all : kLeastColumns;
}

QSize GradientPresetPicker::sizeHint() const
{
    return { widthOf(int(m_buttons.size())), buttonSize().height() };
}

QSize GradientPresetPicker::minimumSizeHint() const
{
    return { widthOf(kLeastColumns), buttonSize().height() };
}

int GradientPresetPicker::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounded up, so that a part-filled row counts: six buttons in three columns give 8 / 3 = 2
    // rows.
    const int rows = (int(m_buttons.size()) + columns - 1) / columns;
    return rows * buttonSize().height() + (rows - 1) * kSpacing;
}

void GradientPresetPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = columnsFor(width());
    const QSize button = buttonSize();
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const int row = int(i) / columns;
        const int column = int(i) % columns;
        m_buttons[i]->setGeometry(column * (button.width() + kSpacing),
            row * (button.height() + kSpacing), button.width(), button.height());
    }
}

} // namespace qv::ui
