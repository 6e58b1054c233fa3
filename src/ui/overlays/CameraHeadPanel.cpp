#include "ui/overlays/CameraHeadPanel.h"

#include "platform/x11/Compositing.h"
#include "ui/overlays/CameraPreviewNSViewDirect.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace qv::ui {
namespace {

bool compositedDesktop()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
        && platform::hasCompositingManager();
}

} // namespace

CameraHeadPanel::CameraHeadPanel(double side, std::optional<bool> shadowed)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::WindowDoesNotAcceptFocus)
    , m_cornerRadius(side * CameraPreviewNSViewDirect::kCornerFraction)
    , m_shadowed(shadowed.value_or(compositedDesktop()))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    const int whole = static_cast<int>(side);
    setFixedSize(QSize(whole, whole).grownBy(shadowMargins()));
    if (!m_shadowed) {
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(square()), m_cornerRadius, m_cornerRadius);
        setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    }
}

QMargins CameraHeadPanel::shadowMargins() const
{
    return m_shadowed ? WindowShadow::margins() : QMargins();
}

QRect CameraHeadPanel::square() const
{
    return rect().marginsRemoved(shadowMargins());
}

void CameraHeadPanel::moveSquareTo(QPoint topLeft)
{
    move(topLeft - square().topLeft());
}

void CameraHeadPanel::paintEvent(QPaintEvent*)
{
    if (!m_shadowed)
        return;
    QPainter painter(this);
    m_shadow.paint(painter, rect(), square(), m_cornerRadius);
}

} // namespace qv::ui
