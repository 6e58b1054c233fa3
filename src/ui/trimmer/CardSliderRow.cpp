#include "ui/trimmer/CardSliderRow.h"

#include "ui/style/FocusedWheel.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace qv::ui {

CardSliderRow::CardSliderRow(const QString& name, int nameWidth, double minimum, double maximum,
    int valueWidth, Format format, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_value(minimum)
    , m_format(std::move(format))
    , m_slider(new QSlider(Qt::Horizontal, this))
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
    FocusedWheel::install(*m_slider);
    layout->addWidget(m_slider, 1);
    m_valueLabel->setFont(trimmerFonts::caption2Monospaced());
    m_valueLabel->setFixedWidth(valueWidth);
    m_valueLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_valueLabel);
    connect(m_slider, &QSlider::valueChanged, this, &CardSliderRow::sliderMoved);
    setValue(minimum);
}

void CardSliderRow::setValue(double value)
{
    m_value = value;
    const double unit = (value - m_minimum) / (m_maximum - m_minimum);
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(std::clamp(unit, 0.0, 1.0) * kSteps)));
    m_valueLabel->setText(m_format(value));
}

void CardSliderRow::sliderMoved(int position)
{
    if (position <= 0)
        m_value = m_minimum;
    else if (position >= kSteps)
        m_value = m_maximum;
    else
        m_value = m_minimum + (m_maximum - m_minimum) * position / double(kSteps);
    m_valueLabel->setText(m_format(m_value));
    emit valueChanged(m_value);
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
