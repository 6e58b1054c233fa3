/*
 * Maps a range of doubles onto whole slider positions and back. A move goes through valueAt() into
 * the binding; refresh() goes the other way through positionOf() and never writes.
 */
#include "ui/settings/SliderRow.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/settings/SettingsText.h"
#include "ui/style/FocusedWheel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace qv::ui {

// The number of steps is rounded, as the division can land just under a whole number and
// truncation would lose the last position. `step` must not be zero.
SliderRow::SliderRow(const QString& label, Binding<double> value, double min, double max,
    double step, std::function<QString(double)> valueText, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_min(min)
    , m_step(step)
    , m_positions(static_cast<int>(std::lround((max - min) / step)))
    , m_valueText(std::move(valueText))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = SettingsText::label(label, SettingsText::Style::caption, false, this);
    caption->setFixedWidth(90);
    layout->addWidget(caption);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, m_positions);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setAccessibleName(label);
    FocusedWheel::install(*m_slider);
    layout->addWidget(m_slider, 1);
    m_text = SettingsText::label({}, SettingsText::Style::caption, false, this);
    m_text->setFixedWidth(35);
    m_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_text);
    refresh();

    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        m_value.set(valueAt(position));
        refresh();
    });
    for (const QString& key : m_value.keys)
        platform::SettingsStore::shared().observe(
            key, this, [this](const QVariant&) { refresh(); });
}

double SliderRow::valueAt(int position) const
{
    // On the step grid exactly as written (1.5 + 5 * 0.1 is 2.0, not 2.0000000000000004).
    const double raw = m_min + position * m_step;
    // Rounds to a tenth of a step: with a step of 0.1, grid is 10 and the result keeps two
    // decimals, so a minimum of 0.25 is still met exactly.
    const double grid = 1.0 / m_step;
    return std::round(raw * grid * 10) / (grid * 10);
}

int SliderRow::positionOf(double value) const
{
    if (std::isnan(value))
        return 0;
    const double position = std::round((value - m_min) / m_step);
    // Both ends are tested while the position is still a double, so infinities and huge values
    // never reach the cast to int.
    if (!(position > 0))
        return 0;
    if (position >= m_positions)
        return m_positions;
    return static_cast<int>(position);
}

void SliderRow::refresh()
{
    const double value = m_value.get();
    // Unblocked, a stored 2.37 on a 0.1 grid from 1.5 would move the slider to position 9, and the
    // handler would overwrite it with 2.4.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(positionOf(value));
    m_text->setText(m_valueText(value));
}

} // namespace qv::ui
