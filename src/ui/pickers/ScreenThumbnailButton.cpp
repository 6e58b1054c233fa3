/*
 * Paints one display tile from the back to the front: plate, outline, picture, name and, when
 * chosen, the check mark. The picture, the size and the chosen state are fixed at construction, so
 * a change of choice needs a new tile.
 */
#include "ui/pickers/ScreenThumbnailButton.h"

#include "ui/style/Symbol.h"
#include "ui/style/SystemColors.h"

#include <QPainter>

namespace qv::ui {

ScreenThumbnailButton::ScreenThumbnailButton(
    ScreenThumbnail thumbnail, bool single, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_thumbnail(std::move(thumbnail))
    , m_single(single)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("screenTile"));
    setText(QString::fromStdString(m_thumbnail.screenName));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

// Padding must match paintEvent(). With a font 16 points high, a small tile is 320 + 20 = 340 wide
// and 180 + 20 + 4 + 16 + 2 = 222 high.
QSize ScreenThumbnailButton::sizeHint() const
{
    const int padding = m_single ? 19 : 10;
    return pictureSize()
        + QSize(2 * padding, 2 * padding + 4 + fontMetrics().height() + (m_single ? 5 : 2));
}

void ScreenThumbnailButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int padding = m_single ? 19 : 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::blue(palette(), m_selected ? 0.2 : 0.0));
    painter.drawRoundedRect(QRectF(rect()), 5, 5);

    const QRect area(QPoint(padding, padding), pictureSize());
    if (!m_thumbnail.image.isNull()) {
        // Fits the whole picture in: 1280 by 1024 becomes 225 by 180 in the small area.
        const QSize fitted = m_thumbnail.image.size().scaled(area.size(), Qt::KeepAspectRatio);
        // QRect::center() rounds down for an even width, hence the + 1: an area from 10 to 329 has
        // its centre at 169, and a 320 wide picture starts at 169 - 160 + 1 = 10.
        const QRect picture(area.center().x() - fitted.width() / 2 + 1,
            area.center().y() - fitted.height() / 2 + 1, fitted.width(), fitted.height());
        // The outline layer: the picture's silhouette, softened by half a point, under it, so a
        // thin edge shows round the picture (black on a light palette, white on a dark one).
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        QColor edge = dark ? QColor(Qt::white) : QColor(Qt::black);
        edge.setAlphaF(0.5f);
        painter.setBrush(edge);
        painter.drawRect(QRectF(picture).adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.drawImage(picture, m_thumbnail.image);
    }
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect caption(
        padding, area.bottom() + 4 + (m_single ? 5 : 2), area.width(), fontMetrics().height());
    painter.drawText(caption, Qt::AlignHCenter,
        fontMetrics().elidedText(text(), Qt::ElideRight, caption.width()));

    if (m_selected) {
        // The disc is larger than the check, which leaves a white rim of 2 points on a small tile
        // and 4 on a large one.
        const int disc = m_single ? 62 : 31, check = m_single ? 54 : 27;
        // Offset from the tile's centre to the lower right part of the picture.
        const QPoint centre = rect().center() + (m_single ? QPoint(270, 130) : QPoint(120, 50));
        painter.drawPixmap(centre - QPoint(disc / 2, disc / 2),
            Symbol::pixmap(QStringLiteral("circle.fill"), disc, Qt::white));
        painter.drawPixmap(centre - QPoint(check / 2, check / 2),
            Symbol::pixmap(QStringLiteral("checkmark.circle.fill"), check, QColor(52, 199, 89)));
    }
}

} // namespace qv::ui
