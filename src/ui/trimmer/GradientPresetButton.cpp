/*
 * Paints a preset's gradient as a rounded swatch with the name below it. Clicks come from
 * QAbstractButton; the selection is a separate flag set from outside, which a click does not
 * change here.
 */
#include "ui/trimmer/GradientPresetButton.h"

#include "model/GradientSettings.h"
#include "ui/trimmer/BackgroundPainter.h"
#include "ui/trimmer/TrimmerFonts.h"

#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

namespace {
constexpr QSizeF kSwatch(48, 32);
}

GradientPresetButton::GradientPresetButton(GradientPreset preset, QWidget* parent)
    : QAbstractButton(parent)
    , m_preset(preset)
{
    const QString name = QString::fromUtf8(displayName(preset).data(), displayName(preset).size());
    setText(name);
    setAccessibleName(name);
    setObjectName(QStringLiteral("gradientPreset") + name);
    setFont(trimmerFonts::caption2());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void GradientPresetButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize GradientPresetButton::sizeHint() const
{
    // Matches paintEvent(): 2 above the swatch, its 32 and a gap of 4 make 38, then comes the
    // text's height. The 4 added to the width leave 2 on each side, enough for the outline.
    return { int(kSwatch.width()) + 4, int(kSwatch.height()) + 4 + fontMetrics().height() + 2 };
}

void GradientPresetButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch(QPointF((width() - kSwatch.width()) / 2, 2), kSwatch);
    QPainterPath rounded;
    rounded.addRoundedRect(swatch, 6, 6);
    // The clip cuts the gradient to the rounded corners. It has to be gone before the outline,
    // half of which lies outside it, and the name, which lies wholly outside.
    painter.save();
    painter.setClipPath(rounded);
    backgroundPainter::paintGradient(painter, swatch, gradientSettings(m_preset));
    painter.restore();
    const QColor accent = palette().color(QPalette::Highlight);
    if (m_selected) {
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded);
    }
    painter.setPen(m_selected ? accent : palette().color(QPalette::PlaceholderText));
    painter.drawText(QRectF(0, swatch.bottom() + 4, width(), fontMetrics().height()),
        Qt::AlignHCenter | Qt::AlignTop, text());
}

} // namespace qv::ui
