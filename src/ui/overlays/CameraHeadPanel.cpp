/*
 * Sets up a frameless tool window around a square, either with margins for a painted shadow or cut
 * to the rounded square by a mask. The choice is made once in the constructor, and
 * shadowMargins(), square() and paintEvent() all follow it.
 */
#include "ui/overlays/CameraHeadPanel.h"

#include "ui/overlays/CameraPreviewNSViewDirect.h"
#include "ui/style/FloatingWindow.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace qv::ui {

CameraHeadPanel::CameraHeadPanel(double side, std::optional<bool> shadowed)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::WindowDoesNotAcceptFocus)
    , m_cornerRadius(side * CameraPreviewNSViewDirect::kCornerFraction)
    , m_shadowed(shadowed.value_or(WindowShadow::available()))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    FloatingWindow::showOnEveryWorkspace(*this);
    FloatingWindow::keepBeneathOrdinaryWindows(*this);
    WindowShadow::refuseCompositorShadow(*this);
    const int whole = static_cast<int>(side);
    // The size must be fixed before the mask is built, because square() is derived from rect().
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
    // Subtracts the square's offset inside the window: with margins of 10 at the left and top, a
    // square wanted at (100, 100) puts the window at (90, 90).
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
