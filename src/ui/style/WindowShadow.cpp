#include "ui/style/WindowShadow.h"

#include "platform/x11/Compositing.h"

#include <QGuiApplication>
#include <QPainter>

namespace qv::ui {

namespace {

constexpr double kOpacity = 0.3;
constexpr double kRadius = 10;
constexpr int kOffsetY = 5;
// How far the blurred shadow reaches past the shape.
constexpr int kReach = 15;

} // namespace

bool WindowShadow::available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
        && platform::hasCompositingManager();
}

QMargins WindowShadow::margins()
{
    return { kReach, kReach - kOffsetY, kReach, kReach + kOffsetY };
}

void WindowShadow::paint(
    QPainter& painter, const QRect& window, const QRect& shape, double cornerRadius)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(window, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QImage& shadow = m_sprite.image(QSizeF(shape.size()), cornerRadius, kRadius, kOpacity);
    painter.drawImage(
        shape.topLeft() + QPoint(-m_sprite.margin(), kOffsetY - m_sprite.margin()), shadow);
}

QRect WindowShadow::setCast(bool cast, const QRect& geometry)
{
    const QRect shape = geometry.marginsRemoved(castMargins());
    m_cast = cast;
    return shape.marginsAdded(castMargins());
}

} // namespace qv::ui
