#include "ui/overlays/CameraOverlayView.h"

#include "ui/overlays/CameraPreviewView.h"
#include "ui/overlays/CircleButton.h"
#include "ui/overlays/OverlayColors.h"
#include "ui/style/SystemColors.h"

#include <QPainterPath>
#include <QRegion>
#include <QVariantAnimation>

namespace qv::ui {

namespace {

constexpr int kButton = 30;
constexpr int kSpacing = 8;
constexpr int kPadding = 10;
constexpr double kCornerRadius = 8;

} // namespace

CameraOverlayView::CameraOverlayView(std::shared_ptr<CameraPreviewLayer> previewLayer,
    FlipBinding isFlipped, std::function<void()> onClose, std::function<void(bool)> hideOverlays,
    QWidget* parent)
    : QWidget(parent)
    , m_isFlipped(std::move(isFlipped))
    , m_onClose(std::move(onClose))
    , m_hideOverlays(std::move(hideOverlays))
    , m_preview(new CameraPreviewView(std::move(previewLayer), m_isFlipped.get, this))
    , m_flip(new CircleButton("arrow.left.and.right.righttriangle.left.righttriangle.right.fill",
          kButton, 12, "Flip camera horizontally", this))
    , m_close(new CircleButton("xmark", kButton, 12, "Close camera overlay", this))
    , m_flipTurn(new QVariantAnimation(this))
{
    setMinimumSize(100, 100);
    setAttribute(Qt::WA_Hover);
    restyleButtons();
    m_flipTurn->setDuration(kFlipMilliseconds);
    m_flipTurn->setEasingCurve(QEasingCurve::InOutCubic);
    m_flipTurn->setEndValue(0.0);
    connect(m_flipTurn, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& degrees) { m_preview->preview().setTurn(degrees.toDouble()); });
    connect(m_flip, &QAbstractButton::clicked, this, &CameraOverlayView::flip);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
}

void CameraOverlayView::flip()
{
    // The picture is mirrored once, by the preview itself, whatever the flag.
    if (m_isFlipped.set && m_isFlipped.get)
        m_isFlipped.set(!m_isFlipped.get());
    m_preview->refresh();
    // Now showing its new side, the picture starts turned so that it looks as it did (half a
    // turn is a mirror) and turns into place; a flip during a turn carries on from where the
    // picture stands.
    const double standing = m_preview->preview().turn();
    const bool turning = m_flipTurn->state() == QAbstractAnimation::Running;
    m_flipTurn->stop();
    m_flipTurn->setStartValue(turning ? standing - 180.0 : 180.0);
    m_flipTurn->start();
}

void CameraOverlayView::restyleButtons()
{
    // The row's opacity dims each button whole, its icon with its circle.
    const QColor rest = SystemColors::gray(palette());
    m_flip->setFill(m_isHovering ? SystemColors::blue(palette()) : rest);
    m_close->setFill(m_isHovering ? OverlayColors::red() : rest);
    m_flip->setOpacity(buttonOpacity());
    m_close->setOpacity(buttonOpacity());
}

void CameraOverlayView::setHovering(bool hovering)
{
    m_isHovering = hovering;
    restyleButtons();
    if (m_hideOverlays)
        m_hideOverlays(hovering);
}

void CameraOverlayView::enterEvent(QEnterEvent*)
{
    setHovering(true);
}

void CameraOverlayView::leaveEvent(QEvent*)
{
    setHovering(false);
}

void CameraOverlayView::resizeEvent(QResizeEvent*)
{
    m_preview->setGeometry(rect());
    // The content, picture and buttons, clipped to corners of radius 8.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
    // Flip, then close, 10 points from the right and bottom edges.
    const int y = height() - kPadding - kButton;
    m_close->move(width() - kPadding - kButton, y);
    m_flip->move(width() - kPadding - 2 * kButton - kSpacing, y);
    m_flip->raise();
    m_close->raise();
}

} // namespace qv::ui
