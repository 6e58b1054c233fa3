/*
 * Paints a preview's backdrop into a rectangle. paint() takes image backgrounds from the cache and
 * hands other types to BackgroundImage, while paintGradient() draws a gradient directly with Qt.
 * Black also stands in while a picture is being decoded, so the caller has to repaint on the
 * cache's ready().
 */
#include "ui/trimmer/BackgroundPainter.h"

#include "export/BackgroundImage.h"
#include "ui/trimmer/BackgroundImageCache.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace qv::ui::backgroundPainter {

// The ends are in unit coordinates with y downwards: 0 degrees runs from (0.5, 1) up to (0.5, 0),
// 90 degrees from (0, 0.5) to (1, 0.5).
std::pair<QPointF, QPointF> gradientLine(double angleDegrees)
{
    const double theta = angleDegrees * std::numbers::pi / 180;
    const double s = std::sin(theta), c = std::cos(theta);
    return { QPointF(0.5 - 0.5 * s, 0.5 + 0.5 * c), QPointF(0.5 + 0.5 * s, 0.5 - 0.5 * c) };
}

void paintGradient(QPainter& painter, const QRectF& rect, const GradientSettings& gradient)
{
    if (gradient.colors.empty()) {
        painter.fillRect(rect, Qt::black);
        return;
    }
    const auto [start, end] = gradientLine(gradient.angle);
    auto at = [&](QPointF unit) {
        return QPointF(rect.x() + unit.x() * rect.width(), rect.y() + unit.y() * rect.height());
    };
    QLinearGradient linear(at(start), at(end));
    const auto count = gradient.colors.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Three colours fall at 0, 0.5 and 1; a single one sits at 0, which avoids dividing by
        // zero.
        const double position = count == 1 ? 0.0 : double(i) / double(count - 1);
        linear.setColorAt(position, gradient.colors[i].qColor());
    }
    painter.fillRect(rect, linear);
}

void paint(QPainter& painter, const QRectF& rect, const BackgroundSettings& settings,
    BackgroundImageCache* images)
{
    if (settings.type != StudioBackgroundType::image) {
        painter.drawImage(rect, BackgroundImage::create(settings, { rect.width(), rect.height() }));
        return;
    }
    // Only a local file is drawn; any other URL leaves the backdrop black.
    if (const auto file = settings.imageURL ? settings.imageURL->localFile() : std::nullopt;
        file && images) {
        // Rounded to whole pixels for the cache key; drawImage() stretches the picture to the
        // exact rectangle.
        const QSize size = rect.size().toSize();
        if (const auto image = images->image(*file, size); image && !image->isNull()) {
            painter.drawImage(rect, *image);
            return;
        }
    }
    painter.fillRect(rect, Qt::black);
}

} // namespace qv::ui::backgroundPainter
