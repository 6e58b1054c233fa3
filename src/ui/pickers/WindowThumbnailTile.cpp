/*
 * Paints a window's tile by hand on a bare abstract button, from back to front: plate, fitted
 * picture, selection outline, icon disc, caption. The size hint and the painting share the same
 * spacing constants, picture height and caption font, so a change to one of them moves both.
 * Thumbnail, icon and accessible name are settled at construction; selection is the state that
 * changes later, and it takes effect through a repaint.
 */
#include "ui/pickers/WindowThumbnailTile.h"

#include "ui/pickers/ApplicationIcon.h"
#include "ui/style/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

namespace qv::ui {
namespace {

constexpr int kPadding = 8;
constexpr int kSpacing = 6;

QFont captionFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(11);
    return font;
}

} // namespace

// The thumbnail must not be null: it is read here and at each paint without a check. The body
// reads the member because the parameter has already been moved from.
WindowThumbnailTile::WindowThumbnailTile(
    std::shared_ptr<const WindowThumbnail> thumbnail, QWidget* parent)
    : QAbstractButton(parent)
    , m_thumbnail(std::move(thumbnail))
{
    setObjectName(QStringLiteral("windowTile"));
    setAccessibleName(caption(m_thumbnail->window));
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(120);
    if (m_thumbnail->window.owningApplication)
        m_icon = ApplicationIcon::forBundleIdentifier(
            m_thumbnail->window.owningApplication->bundleIdentifier, 28);
}

QString WindowThumbnailTile::caption(const platform::ShareableWindow& window)
{
    // X11 can't tell an empty title from none: both fall back to the application's name.
    if (!window.title.empty())
        return QString::fromStdString(window.title);
    if (window.owningApplication && !window.owningApplication->applicationName.empty())
        return QString::fromStdString(window.owningApplication->applicationName);
    return QStringLiteral("Untitled");
}

void WindowThumbnailTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize WindowThumbnailTile::sizeHint() const
{
    // Two paddings of 8, the picture's 110 and a spacing of 6 make 132, plus the height of one
    // caption line.
    return QSize(
        185, kPadding * 2 + kPictureHeight + kSpacing + QFontMetrics(captionFont(this)).height());
}

QRectF WindowThumbnailTile::pictureArea() const
{
    return QRectF(kPadding, kPadding, width() - 2 * kPadding, kPictureHeight);
}

QRectF WindowThumbnailTile::fittedPicture(QSizeF image, QRectF area)
{
    // The frame is centred in the area, so 110 points of height leave 5 above and below. In an
    // area 169 wide, a 1920 by 1080 image becomes 169 by about 95, and a 320 by 640 one 50 by 100.
    // Small images are enlarged too.
    const QRectF frame(area.left(), area.center().y() - 50, area.width(), 100);
    if (image.isEmpty())
        return QRectF(frame.center(), QSizeF());
    const QSizeF fitted = image.scaled(frame.size(), Qt::KeepAspectRatio);
    return QRectF(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
        fitted.width(), fitted.height());
}

void WindowThumbnailTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        m_selected ? SystemColors::blue(palette(), 0.2) : QColor::fromRgbF(1, 1, 1, 0.05f));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);

    const QRectF area = pictureArea();
    const QRectF picture = fittedPicture(m_thumbnail->image.size(), area);
    if (!picture.isEmpty()) {
        QPainterPath clip;
        clip.addRoundedRect(picture, 6, 6);
        // Saved and restored so that the rounded clip doesn't cut the outline, icon and caption
        // drawn later.
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(picture, m_thumbnail->image);
        painter.restore();
    }
    if (m_selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SystemColors::blue(palette()), 3));
        // Inset by half the 3-point pen, so the stroke stays inside the picture area.
        painter.drawRoundedRect(area.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        painter.setPen(Qt::NoPen);
    }
    if (!m_icon.isNull()) {
        // The area runs from 8 to 118, so the disc spans 87 to 119 and ends above the caption,
        // which starts at 124.
        const QPointF centre = area.center() + QPointF(0, 40);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.5f));
        painter.drawEllipse(centre, 16, 16);
        painter.drawPixmap(
            QRectF(centre.x() - 14, centre.y() - 14, 28, 28), m_icon, QRectF(m_icon.rect()));
    }

    painter.setFont(captionFont(this));
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.8f));
    const QRectF captionRect(kPadding, area.bottom() + kSpacing, width() - 2 * kPadding,
        QFontMetrics(captionFont(this)).height());
    const QString text = QFontMetrics(captionFont(this))
                             .elidedText(caption(m_thumbnail->window), Qt::ElideRight,
                                 static_cast<int>(captionRect.width()));
    painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignVCenter, text);
}

} // namespace qv::ui
