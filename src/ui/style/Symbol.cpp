/*
 * Turns a named icon resource into a tinted pixmap. The SVG is read as text, its stroke widths are
 * rewritten first when the bold weight is asked for, and the drawing is rendered at device
 * resolution and then recoloured through its alpha. Nothing is cached, so every call reads and
 * renders again.
 */
#include "ui/style/Symbol.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace qv::ui {
namespace {

QString pathOf(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

// The drawing with every stroke `factor` times as wide.
QByteArray widenedStrokes(const QByteArray& svg, double factor)
{
    // Only plain numbers in double quotes match; a width with a unit, or one set inside a style
    // attribute, stays as drawn.
    static const QRegularExpression width(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    const QString text = QString::fromUtf8(svg);
    QString result;
    qsizetype last = 0;
    for (auto it = width.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).sliced(last, match.capturedStart() - last);
        // At factor 1.5 a width of 2 becomes 3.
        result += QStringLiteral("stroke-width=\"%1\"").arg(match.captured(1).toDouble() * factor);
        last = match.capturedEnd();
    }
    result += QStringView(text).sliced(last);
    return result.toUtf8();
}

} // namespace

bool Symbol::exists(const QString& name)
{
    return QFile::exists(pathOf(name));
}

QPixmap Symbol::pixmap(const QString& name, int side, const QColor& color, Weight weight)
{
    QFile file(pathOf(name));
    if (side <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    if (weight == Weight::bold)
        svg = widenedStrokes(svg, 1.5);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Sized in device pixels: side 18 at ratio 1.5 gives 27. Setting the ratio on the pixmap lets
    // the painting below keep using 0 to side.
    QPixmap result(QSize(side, side) * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // The drawing is black; keep its coverage and paint the colour through it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, side, side), color);
    return result;
}

} // namespace qv::ui
