/*
 * Keeps one number in step with a slider of whole positions and a text label. Code changes it
 * through setValue(), which moves the slider and the text in silence. The user changes it by a
 * drag, which arrives in sliderMoved(), or by a focused wheel, which goes through eventFilter() to
 * stepBy(); both of these announce valueChanged. The value is held apart from the slider, so one
 * set by code keeps its full precision.
 */
#include "ui/trimmer/CardSliderRow.h"

#include "ui/style/PaneSlider.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qv::ui {

const CardSliderRow::Format CardSliderRow::kWhole { &CardSliderRow::whole, 1, true };
const CardSliderRow::Format CardSliderRow::kPercent { &CardSliderRow::percent, 0.01 };
const CardSliderRow::Format CardSliderRow::kOneDecimal { &CardSliderRow::oneDecimal, 0.1 };
const CardSliderRow::Format CardSliderRow::kTwoDecimals { &CardSliderRow::twoDecimals, 0.01 };

CardSliderRow::CardSliderRow(const QString& name, int nameWidth, double minimum, double maximum,
    int valueWidth, Format format, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_value(minimum)
    , m_format(format)
    , m_slider(new PaneSlider(this))
    , m_valueLabel(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(name, this);
    label->setFont(trimmerFonts::caption2());
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setFixedWidth(nameWidth);
    layout->addWidget(label);
    m_slider->setRange(0, kSteps);
    m_slider->setAccessibleName(name);
    m_slider->setMinimumWidth(80);
    m_slider->installEventFilter(this);
    layout->addWidget(m_slider, 1);
    m_valueLabel->setFont(trimmerFonts::caption2Monospaced());
    m_valueLabel->setFixedWidth(valueWidth);
    m_valueLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_valueLabel);
    connect(m_slider, &QSlider::valueChanged, this, &CardSliderRow::sliderMoved);
    setValue(minimum);
}

// The range must not be empty, since its width is the divisor. A value outside it is kept and
// shown as given; only the slider's position is clamped. In a range of 1 to 3, 1.5 gives a unit of
// 0.25 and position 2500.
void CardSliderRow::setValue(double value)
{
    m_value = value;
    const double unit = (value - m_minimum) / (m_maximum - m_minimum);
    // Without the block, sliderMoved() would replace the value by one rounded to a slider position
    // and emit valueChanged.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(std::clamp(unit, 0.0, 1.0) * kSteps)));
    m_valueLabel->setText(m_format.text(value));
}

void CardSliderRow::sliderMoved(int position)
{
    // The ends are assigned, not computed, so no rounding error can leave the value just short of
    // them.
    if (position <= 0)
        m_value = m_minimum;
    else if (position >= kSteps)
        m_value = m_maximum;
    else
        m_value = m_minimum + (m_maximum - m_minimum) * position / double(kSteps);
    m_valueLabel->setText(m_format.text(m_value));
    emit valueChanged(m_value);
}

bool CardSliderRow::stepBy(int steps)
{
    // From the value as shown, so that each step changes the text by one.
    const double units = m_value / m_format.step;
    // With kOneDecimal, 1.27 is 12.7 units and shows as 1.3; a step up makes 14 units, so 1.4.
    // With kWhole, 7.9 shows as 7 and steps to 8.
    const double shown = (m_format.truncates ? std::trunc(units) : std::round(units));
    const double next = std::clamp((shown + steps) * m_format.step, m_minimum, m_maximum);
    if (next == m_value)
        return false;
    setValue(next);
    emit valueChanged(m_value);
    return true;
}

bool CardSliderRow::eventFilter(QObject* watched, QEvent* event)
{
    // The slider's own wheel moves 3 of its 10000 positions a notch, which the text seldom shows.
    // A wheel over the slider without focus is left to the slider's wheel rule, which passes it
    // on to the pane (this filter, installed after that rule, sees the wheel first).
    if (watched != m_slider || event->type() != QEvent::Wheel || !m_slider->hasFocus())
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint angle = wheel->angleDelta();
    int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (wheel->inverted())
        delta = -delta;
    m_wheelRemainder += delta;
    // Fine wheels send parts of a notch, which is 120: three events of 50 make one notch and carry
    // 30 over. The division truncates toward zero, so turns the other way carry a negative
    // remainder alike.
    const int notches = m_wheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder -= notches * QWheelEvent::DefaultDeltasPerStep;
    // At the range's end the wheel goes on to the pane, as a slider's own does.
    if (notches != 0 && !stepBy(notches)) {
        m_wheelRemainder = 0;
        event->ignore();
    } else {
        event->accept();
    }
    // True even for an ignored event, so that the slider does not also move by its own wheel
    // handling.
    return true;
}

QString CardSliderRow::valueText() const
{
    return m_valueLabel->text();
}

QString CardSliderRow::whole(double value)
{
    return QString::number(static_cast<long long>(std::trunc(value)));
}

QString CardSliderRow::percent(double fraction)
{
    return QString::asprintf("%.0f%%", fraction * 100);
}

QString CardSliderRow::oneDecimal(double value)
{
    return QString::asprintf("%.1f", value);
}

QString CardSliderRow::twoDecimals(double value)
{
    return QString::asprintf("%.2f", value);
}

} // namespace qv::ui
