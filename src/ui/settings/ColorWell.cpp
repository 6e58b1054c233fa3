/*
 * Paints a colour swatch and turns a click into a colour dialog. A click runs openDialog, which
 * hands a valid choice to pick, and pick shows the colour before emitting picked. showColor emits
 * nothing, so an owner can call it from its picked handler without a loop.
 */
#include "ui/settings/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

ColorWell::ColorWell(bool withAlpha, QWidget* parent)
    : QAbstractButton(parent)
    , m_withAlpha(withAlpha)
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openDialog);
}

QSize ColorWell::sizeHint() const
{
    return { 38, 16 };
}

void ColorWell::showColor(const QColor& color)
{
    m_color = color;
    update();
}

void ColorWell::pick(const QColor& color)
{
    if (!color.isValid())
        return;
    showColor(color);
    emit picked(color);
}

void ColorWell::openDialog()
{
    QColorDialog::ColorDialogOptions options;
    if (m_withAlpha)
        options |= QColorDialog::ShowAlphaChannel;
    // This blocks until the dialog closes. Cancelling returns an invalid colour, which leaves the
    // swatch as it was.
    const QColor chosen = QColorDialog::getColor(m_color, window(), {}, options);
    if (chosen.isValid())
        pick(chosen);
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 3, 3);
    painter.setClipPath(shape);
    if (m_color.alpha() < 255) {
        // Squares of 4 pixels alternate: at (4, 0) the sum gives 1, odd, so grey; at (4, 4) it
        // gives 2, so white.
        for (int y = 0; y < height(); y += 4)
            for (int x = 0; x < width(); x += 4)
                painter.fillRect(x, y, 4, 4, ((x + y) / 4) % 2 ? QColor(204, 204, 204) : Qt::white);
    }
    painter.fillRect(rect(), m_color);
    // The clip ends before the outline is drawn, or it would cut off the outer half of the stroke.
    painter.setClipping(false);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(hasFocus() ? 0.6f : 0.3f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace qv::ui
