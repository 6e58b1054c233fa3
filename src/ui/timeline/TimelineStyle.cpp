/*
 * Builds the fonts and colours shared by the timeline's views and paints the background and name
 * behind each lane. Colours come from the palette passed in on each call, so a palette change
 * needs only a repaint. Painting a lane frame first fills the ground with one premixed colour,
 * then either draws the name as text or copies it from Qt's global pixmap cache, filling that
 * cache on the first use.
 */
#include "ui/timeline/TimelineStyle.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace qv::ui::timelineStyle {

QFont font(int size, QFont::Weight weight)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(size);
    f.setWeight(weight);
    return f;
}

QFont monospacedFont(int size, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(size);
    f.setWeight(weight);
    return f;
}

QColor controlBackground(const QPalette& palette, double opacity)
{
    return withOpacity(palette.color(QPalette::Base), opacity);
}

QColor secondary(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QColor tertiary(const QPalette& palette)
{
    return withOpacity(palette.color(QPalette::PlaceholderText), 0.7);
}

QColor blendedOver(const QColor& top, const QColor& bottom)
{
    // The one-pixel image is filled with the bottom colour, then painted over in the default
    // source-over mode, so rounding matches a real fill. An opaque top comes back unchanged.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(bottom);
    QPainter painter(&pixel);
    painter.fillRect(QRect(0, 0, 1, 1), top);
    painter.end();
    return pixel.pixelColor(0, 0);
}

namespace {

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-6;
}

void drawName(QPainter& painter, const QRectF& lane, const QString& name, const QColor& color)
{
    painter.setFont(font(10));
    painter.setPen(color);
    painter.drawText(lane.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
}

} // namespace

void paintLaneFrame(
    QPainter& painter, const QRectF& lane, const QString& name, const QPalette& palette)
{
    painter.fillRect(
        lane, blendedOver(controlBackground(palette, 0.3), controlBackground(palette)));
    const QColor color = secondary(palette);
    const QTransform device = painter.deviceTransform();
    const QPointF origin = device.map(lane.topLeft());
    const double scale = device.m11();
    // A copied picture fits only a plain, even, positive scale with the lane's corner on whole
    // device pixels. Otherwise it would be resampled and blur, so the name is drawn as text.
    if (device.type() > QTransform::TxScale || device.m22() != scale || !(scale > 0)
        || !isWhole(origin.x()) || !isWhole(origin.y())) {
        drawName(painter, lane, name, color);
        return;
    }
    // The key must hold everything that changes the picture's pixels, or a lane could get a name
    // in an old colour, size or font.
    const QString key = QStringLiteral("qv-timeline-lane-name:%1:%2:%3:%4:%5")
                            .arg(name)
                            .arg(color.rgba())
                            .arg(scale)
                            .arg(lane.height())
                            .arg(font(10).key());
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        const QFontMetricsF metrics(font(10));
        // Four units on each side, the left four matching drawName's inset. A name 50.2 wide gives
        // an area of 59; at scale 1.5 the image is 89 pixels wide.
        const QRectF area(0, 0, std::ceil(4 + metrics.horizontalAdvance(name) + 4), lane.height());
        QImage image(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)),
            QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter namePainter(&image);
        drawName(namePainter, area, name, color);
        namePainter.end();
        picture = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, picture);
    }
    painter.drawPixmap(lane.topLeft(), picture);
}

} // namespace qv::ui::timelineStyle
