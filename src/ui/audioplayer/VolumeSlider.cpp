/*
 * Maps a value between 0 and m_maxValue to a horizontal position and back. Painting and hit
 * testing both place the knob through shownFraction(), so the part that reacts is the part that is
 * drawn. A drag goes the other way: valueAt() turns the pointer's x into a value, which is stored
 * and then emitted.
 */
#include "ui/audioplayer/VolumeSlider.h"

#include "ui/audioplayer/AudioPlayerColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

constexpr double kVolumeTrackHeight = 5;
constexpr double kKnob = 16;

} // namespace

VolumeSlider::VolumeSlider(float maxValue, QWidget* parent)
    : BarSlider(parent)
    , m_maxValue(maxValue)
{
    setFixedHeight(kHeight);
}

void VolumeSlider::setPercentage(float percentage)
{
    if (percentage == m_percentage)
        return;
    m_percentage = percentage;
    update();
}

double VolumeSlider::shownFraction() const
{
    // With 0.5 of a maximum of 2 this gives 0.25. Zero over zero is not a number and draws a full
    // bar; only the upper end is limited here.
    const float quotient = m_percentage / m_maxValue;
    return std::isnan(quotient) ? 1.0 : double(std::min(1.0f, quotient));
}

float VolumeSlider::valueAt(double x) const
{
    const auto r = static_cast<float>(x / double(width()));
    const float v = r * m_maxValue;
    // At width 200 and maximum 1, x = 50 gives 0.25 and x = 250 is held at 1. At width 0, x = 0
    // divides zero by zero, which becomes 0.
    return std::isnan(v) ? 0.0f : std::min(std::max(0.0f, v), m_maxValue);
}

bool VolumeSlider::hitsDrawnPart(QPointF point) const
{
    const double w = width();
    const double middle = height() / 2.0;
    const QRectF track(0, middle - kVolumeTrackHeight / 2, w, kVolumeTrackHeight);
    const QPointF knob(w * shownFraction(), middle);
    const QPointF d = point - knob;
    // Squared distances avoid a root: 16 * 16 / 4 is 64, the square of the knob's radius of 8.
    return track.contains(point) || d.x() * d.x() + d.y() * d.y() <= kKnob * kKnob / 4;
}

void VolumeSlider::dragChanged(double x)
{
    m_percentage = valueAt(x);
    emit percentageEdited(m_percentage);
}

void VolumeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double middle = height() / 2.0;
    const double f = shownFraction();
    fillCapsule(painter, QRectF(0, middle - kVolumeTrackHeight / 2, w, kVolumeTrackHeight),
        AudioPlayerColors::secondary(0.2f));
    fillCapsule(painter, QRectF(0, middle - kVolumeTrackHeight / 2, w * f, kVolumeTrackHeight),
        AudioPlayerColors::accent());
    // The knob, centred on the end of the fill, with a faint shadow.
    painter.setOpacity(isHovering() || isDragging() ? 1.0 : kHiddenOpacity);
    const QRectF knob(w * f - kKnob / 2, middle - kKnob / 2, kKnob, kKnob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.33f));
    painter.drawEllipse(knob.adjusted(-1, -1, 1, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace qv::ui
