/*
 * Draws the button by hand and animates its size through one number, m_scale. Pointer and
 * enabled-state events call animateTo(), each animation step stores the new scale and requests a
 * repaint, and paintEvent() draws everything under that scale. setHasChoice() affects only the
 * plate's colour; whether the button can be clicked is the separate enabled state.
 */
#include "ui/pickers/RecordButton.h"

#include "ui/style/RecordingColors.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace qv::ui {
namespace {

QFont labelFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

RecordButton::RecordButton(QSize padding, QWidget* parent)
    : QAbstractButton(parent)
    , m_padding(padding)
    , m_animation(new QVariantAnimation(this))
{
    setText(QStringLiteral("Record"));
    setObjectName(QStringLiteral("recordButton"));
    setAccessibleName(QStringLiteral("Record"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toDouble();
        update();
    });
}

void RecordButton::setHasChoice(bool hasChoice)
{
    m_hasChoice = hasChoice;
    update();
}

QSize RecordButton::sizeHint() const
{
    // Measured with the same font and sums as paintEvent(), so both must change together: a 24
    // dot, an 8 gap, then the text.
    QFontMetrics metrics(labelFont(this));
    const int labelWidth = 24 + 8 + metrics.horizontalAdvance(text());
    const int labelHeight = std::max(24, metrics.height());
    // Room for the grown plate, so it is never cut.
    return QSize(labelWidth + 2 * m_padding.width(), labelHeight + 2 * m_padding.height()) * 1.06;
}

void RecordButton::animateTo(double scale)
{
    // Starting from the current m_scale rather than a fixed end avoids a jump when the pointer
    // leaves halfway through growing.
    m_animation->stop();
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(scale);
    m_animation->start();
}

void RecordButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    animateTo(isEnabled() ? 1.05 : 1.0);
    QAbstractButton::enterEvent(event);
}

void RecordButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    animateTo(1.0);
    QAbstractButton::leaveEvent(event);
}

void RecordButton::changeEvent(QEvent* event)
{
    // Enabling or disabling sends no enter event, so the remembered hover decides: a button
    // enabled under a resting pointer grows at once.
    if (event->type() == QEvent::EnabledChange)
        animateTo(m_hovering && isEnabled() ? 1.05 : 1.0);
    QAbstractButton::changeEvent(event);
}

void RecordButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFontMetrics metrics(labelFont(this));
    const int labelWidth = 24 + 8 + metrics.horizontalAdvance(text());
    const int labelHeight = std::max(24, metrics.height());
    QSizeF plate(labelWidth + 2 * m_padding.width(), labelHeight + 2 * m_padding.height());
    // With the origin at the widget's centre, scaling grows the plate evenly on all sides, and
    // extra room from a layout becomes margin.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(m_scale, m_scale);
    QRectF plateRect(-plate.width() / 2, -plate.height() / 2, plate.width(), plate.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        m_hasChoice ? RecordingColors::record(0.2f) : QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f));
    painter.drawRoundedRect(plateRect, 8, 8);
    const double left = plateRect.left() + m_padding.width();
    painter.setBrush(RecordingColors::record());
    // From -12 to 12 the dot is centred vertically on the origin; the text starts 32 further
    // right, after the dot's 24 and the gap of 8.
    painter.drawEllipse(QRectF(left, -12, 24, 24));
    painter.setPen(Qt::white);
    painter.setFont(labelFont(this));
    painter.drawText(QRectF(left + 32, plateRect.top(), labelWidth - 32, plate.height()),
        Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace qv::ui
