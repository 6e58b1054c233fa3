#include "ui/style/Symbol.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace qv::ui {
namespace {

QString pathOf(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

} // namespace

bool Symbol::exists(const QString& name)
{
    return QFile::exists(pathOf(name));
}

QPixmap Symbol::pixmap(const QString& name, int side, const QColor& color)
{
    QSvgRenderer renderer(pathOf(name));
    if (!renderer.isValid() || side <= 0)
        return {};
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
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
