/*
 * Reacts to hovering and dragging. Enter and leave events both go through setHovering, which runs
 * one shared fade from the current opacity to the new target. Each value the fade reports reaches
 * showButtons, which updates both buttons together and remembers the opacity, so the next reversal
 * can start from it. Dragging is independent of this: a press stores where the window was gripped,
 * and later moves place the top-level window from that offset.
 */
#include "ui/overlays/FloatingCameraOverlayView.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/overlays/CircleButton.h"
#include "ui/overlays/OverlayColors.h"
#include "ui/style/Symbol.h"

#include <QMouseEvent>
#include <QVariantAnimation>

namespace qv::ui {

FloatingCameraOverlayView::FloatingCameraOverlayView(
    double size, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_onClose(std::move(onClose))
    , m_flip(new CircleButton("arrow.left.and.right.righttriangle.left.righttriangle.right.fill",
          kButtonDiameter, 9, "Flip camera", this))
    , m_turnOff(new CircleButton("xmark", kButtonDiameter, 9, "Turn off camera", this))
    , m_fade(new QVariantAnimation(this))
{
    const int side = static_cast<int>(size);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    m_flip->setFill(OverlayColors::withOpacity(Qt::black, 0.6));
    m_turnOff->setFill(OverlayColors::withOpacity(OverlayColors::red(), 0.7));
    m_turnOff->setSymbolWeight(Symbol::Weight::bold);
    // The row of 22 + 6 + 22 points sits centred, 8 points above the bottom edge.
    const int rowWidth = 2 * kButtonDiameter + kButtonSpacing;
    // With a side of 100 the row is 50 wide, so x is 25, y is 70 and the second button starts at
    // 25 + 22 + 6 = 53.
    const int x = (side - rowWidth) / 2;
    const int y = side - kBottomPadding - kButtonDiameter;
    m_flip->move(x, y);
    m_turnOff->move(x + kButtonDiameter + kButtonSpacing, y);
    m_flip->hide();
    m_turnOff->hide();
    m_fade->setDuration(kHoverFadeMilliseconds);
    m_fade->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { showButtons(value.toDouble()); });
    connect(m_flip, &QAbstractButton::clicked, this, [] {
        auto& settings = platform::SettingsStore::shared();
        settings.setValue("cameraFlipped", !settings.boolValue("cameraFlipped", false));
    });
    connect(m_turnOff, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
}

void FloatingCameraOverlayView::setHovering(bool hovering)
{
    m_isHovering = hovering;
    // From wherever a fade has got to, so a quick leave and return does not jump.
    m_fade->stop();
    const double target = hovering ? 1.0 : 0.0;
    // Applies the new hover flag before the early return and before any fade step: on entering,
    // the buttons become visible while still at opacity 0.
    showButtons(m_buttonOpacity);
    if (m_buttonOpacity == target)
        return;
    // The duration is fixed, so leaving at opacity 0.4 still takes the full 120 ms to reach 0.
    m_fade->setStartValue(m_buttonOpacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

void FloatingCameraOverlayView::showButtons(double opacity)
{
    m_buttonOpacity = opacity;
    // Faded out after the pointer left, the buttons are gone: not there to be clicked.
    const bool shown = m_isHovering || opacity > 0;
    for (CircleButton* button : { m_flip, m_turnOff }) {
        button->setOpacity(opacity);
        button->setVisible(shown);
    }
}

void FloatingCameraOverlayView::enterEvent(QEnterEvent*)
{
    setHovering(true);
}

void FloatingCameraOverlayView::leaveEvent(QEvent*)
{
    setHovering(false);
}

void FloatingCameraOverlayView::mousePressEvent(QMouseEvent* event)
{
    // Keeps the gripped spot under the pointer: a window at (100, 100) pressed at (130, 110)
    // stores (30, 10), and a move to (150, 115) puts it at (120, 105).
    m_dragOffset = event->globalPosition().toPoint() - window()->pos();
}

void FloatingCameraOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
}

} // namespace qv::ui
