#include "ui/timeline/TimelineStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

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

void paintLaneFrame(
    QPainter& painter, const QRectF& lane, const QString& name, const QPalette& palette)
{
    painter.fillRect(lane, controlBackground(palette, 0.3));
    painter.setFont(font(10));
    painter.setPen(secondary(palette));
    painter.drawText(lane.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
}

} // namespace qv::ui::timelineStyle
