/*
 * Maps a range of real numbers onto the integer positions of a slider and back. The range and step
 * fix the number of positions, and both conversions rely on that layout. A flag shared by range
 * changes and shown values keeps them from being reported as edits.
 */
#include "ui/timeline/ZoomEditorSlider.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv::ui {

ZoomEditorSlider::ZoomEditorSlider(
    double lower, double upper, std::optional<double> step, QWidget* parent)
    : PaneSlider(parent)
    , m_lower(lower)
    , m_upper(upper)
    , m_step(step)
{
    configure();
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        if (!m_showing && onEdited)
            onEdited(valueAt(position));
    });
}

double ZoomEditorSlider::clampLowerWins(double value, double lower, double upper)
{
    return std::max(lower, std::min(upper, value));
}

int ZoomEditorSlider::saturatingInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

void ZoomEditorSlider::configure()
{
    int last = kContinuousPositions;
    if (m_step && *m_step > 0) {
        // The small addition saves a step lost to rounding, as when 1.45 / 0.05 comes out just
        // below 29.
        m_steps = std::clamp(saturatingInt((m_upper - m_lower) / *m_step + 1e-9), 0, 100000);
        // An upper end off the grid gets a position of its own: 0 to 1 by 0.3 has 3 whole steps,
        // up to 0.9, and a fourth position for 1.
        const bool endOffGrid = m_lower + m_steps * *m_step < m_upper - 1e-9;
        last = m_steps + (endOffGrid ? 1 : 0);
        setPageStep(1);
    }
    // A shorter range can force the position down and emit valueChanged, which must not reach
    // onEdited.
    m_showing = true;
    setRange(0, last);
    m_showing = false;
}

void ZoomEditorSlider::setBounds(double lower, double upper)
{
    if (lower == m_lower && upper == m_upper)
        return;
    m_lower = lower;
    m_upper = upper;
    configure();
}

double ZoomEditorSlider::valueAt(int position) const
{
    if (position <= minimum())
        return m_lower;
    if (position >= maximum())
        return m_upper;
    if (m_step && *m_step > 0)
        return m_lower + position * *m_step;
    return m_lower + (m_upper - m_lower) * position / double(kContinuousPositions);
}

int ZoomEditorSlider::positionOf(double value) const
{
    // An empty or reversed range has no width to divide by.
    if (!(m_upper > m_lower))
        return minimum();
    if (m_step && *m_step > 0) {
        if (value >= m_upper - 1e-9)
            return maximum();
        return std::clamp(saturatingInt(std::round((value - m_lower) / *m_step)), 0, m_steps);
    }
    const double unit = (value - m_lower) / (m_upper - m_lower);
    return std::clamp(
        saturatingInt(std::round(unit * kContinuousPositions)), 0, kContinuousPositions);
}

void ZoomEditorSlider::showValue(double value)
{
    m_showing = true;
    setValue(positionOf(value));
    m_showing = false;
}

} // namespace qv::ui
