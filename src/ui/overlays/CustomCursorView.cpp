/*
 * Paints a cursor mark centred in its bounds and lets it pulse. setAnimating() starts the pulse,
 * each animation tick stores a new factor and asks for a redraw, and paint() reads that factor
 * back through scale(). The event chooses the colour, and the colour in turn decides whether a
 * button counts as held and how opaque the fill is. drawsSameAs() compares the values that
 * painting depends on, so a new input to painting belongs there too.
 */
#include "ui/overlays/CustomCursorView.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/overlays/CursorShapes.h"
#include "ui/overlays/OverlayColors.h"

#include <QPainter>
#include <QRadialGradient>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

namespace qv::ui {

using namespace OverlayColors;

// The setting is read once, here; a later change of it does not reach a view that already exists.
CustomCursorView::CustomCursorView(std::optional<MouseEventType> event, CursorStyle style,
    double size, bool isAnimating, bool enableScaleAnimation)
    : CustomCursorView(event, style, size, isAnimating, enableScaleAnimation,
        platform::SettingsStore::shared().boolValue("showMouse", true))
{
}

CustomCursorView::CustomCursorView(std::optional<MouseEventType> event, CursorStyle style,
    double size, bool isAnimating, bool enableScaleAnimation, bool showMouse)
    : m_event(event)
    , m_style(style)
    , m_size(size)
    , m_isAnimating(isAnimating)
    , m_enableScaleAnimation(enableScaleAnimation)
    , m_showMouse(showMouse)
{
}

// Defined here because destroying the unique_ptr needs the complete QSequentialAnimationGroup,
// which the header only declares.
CustomCursorView::~CustomCursorView() = default;

void CustomCursorView::setAnimating(bool isAnimating)
{
    // A repeated true stops here, so it does not restart a running pulse.
    if (isAnimating == m_isAnimating)
        return;
    // Taken before the flag changes: switching off in mid-pulse drops the scale from, say, 1.2 to
    // 1.0 and needs a redraw, while switching off at rest does not.
    const double before = scale();
    m_isAnimating = isAnimating;
    if (isAnimating && m_enableScaleAnimation)
        performScaleAnimation();
    else if (scale() != before)
        requestRedraw();
}

double CustomCursorView::scale() const
{
    return m_enableScaleAnimation && m_isAnimating ? m_animationScale : 1.0;
}

void CustomCursorView::performScaleAnimation()
{
    // The group is built once and reused. Its steps are its children and the view owns the group,
    // so the callbacks that capture the view end with it.
    if (!m_pulse) {
        m_pulse = std::make_unique<QSequentialAnimationGroup>();
        const auto half = [this](double from, double to, QEasingCurve::Type curve) {
            auto* step = new QVariantAnimation(m_pulse.get());
            step->setStartValue(from);
            step->setEndValue(to);
            step->setDuration(kPulseHalfMilliseconds);
            step->setEasingCurve(curve);
            QObject::connect(step, &QVariantAnimation::valueChanged, m_pulse.get(),
                [this](const QVariant& value) {
                    m_animationScale = value.toDouble();
                    requestRedraw();
                });
            m_pulse->addAnimation(step);
        };
        half(1.0, kPulseScale, QEasingCurve::OutCubic);
        half(kPulseScale, 1.0, QEasingCurve::InCubic);
    }
    // A pulse that starts again begins at 1.0.
    m_pulse->stop();
    m_animationScale = 1.0;
    m_pulse->start();
    requestRedraw();
}

QColor CustomCursorView::cursorColor(std::optional<MouseEventType> event)
{
    if (!event)
        return gray();
    switch (*event) {
    case MouseEventType::leftMouseDown:
    case MouseEventType::leftMouseDragged:
        return blue();
    case MouseEventType::rightMouseDown:
    case MouseEventType::rightMouseDragged:
        return purple();
    case MouseEventType::otherMouseDown:
    case MouseEventType::otherMouseDragged:
        return orange();
    default:
        return gray();
    }
}

bool CustomCursorView::isMouseDown(std::optional<MouseEventType> event)
{
    // Relies on the three button colours differing from gray: a left drag gives blue and counts as
    // down, while no event or a plain move gives gray and does not.
    return cursorColor(event) != gray();
}

double CustomCursorView::fillOpacity() const
{
    const bool down = isMouseDown(m_event);
    if (m_style == CursorStyle::arrow || m_style == CursorStyle::pointer)
        return down ? 0.9 : 0.7;
    return down ? 0.8 : 0.6;
}

bool CustomCursorView::drawsSameAs(const OverlayView& other) const
{
    // The event counts only through the colour it gives.
    const auto* view = dynamic_cast<const CustomCursorView*>(&other);
    // The cast gives null for another kind of overlay, which makes the answer false. A left press
    // and a left drag are both blue and so compare equal.
    return view && scale() == view->scale() && m_style == view->m_style && m_size == view->m_size
        && m_showMouse == view->m_showMouse && cursorColor(m_event) == cursorColor(view->m_event);
}

void CustomCursorView::paint(QPainter& painter, const QRectF& bounds, double) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = bounds.center();
    painter.save();
    const double s = scale();
    if (s != 1.0) {
        // The painter applies these in reverse: centre to origin, scale, and back. With the centre
        // at (50, 50) and a scale of 1.3, the point (60, 50) lands on (63, 50) and the centre
        // stays put.
        painter.translate(centre);
        painter.scale(s, s);
        painter.translate(-centre);
    }
    if (m_style == CursorStyle::arrow || m_style == CursorStyle::pointer)
        paintShape(painter, centre);
    else
        paintCircle(painter, centre);
    painter.restore();
}

void CustomCursorView::paintCircle(QPainter& painter, const QPointF& centre) const
{
    const QColor color = cursorColor(m_event);
    painter.setPen(Qt::NoPen);
    // Glow: the circle blurred by 4 points, its edge fading out.
    const double glow = 0.75 * m_size;
    // For a size of 40 the glow is 30 and the gradient's radius 34: the colour holds to 26 / 34,
    // about 0.76, and then fades to nothing at the rim.
    QRadialGradient fade(centre, glow + 4);
    fade.setColorAt(0, withOpacity(color, 0.2));
    // Gradient stops must lie between 0 and 1; a size of 4 gives a glow of 3 and would put this
    // stop below zero without the lower limit.
    fade.setColorAt(std::max(0.0, (glow - 4) / (glow + 4)), withOpacity(color, 0.2));
    fade.setColorAt(1, withOpacity(color, 0));
    painter.setBrush(fade);
    painter.drawEllipse(centre, glow + 4, glow + 4);
    painter.setBrush(withOpacity(color, fillOpacity()));
    painter.drawEllipse(centre, m_size / 2, m_size / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(Qt::white, 0.8), 2));
    // The ring lies inside the disc: at a size of 40 its radius is 14 against the disc's 20.
    painter.drawEllipse(centre, 0.35 * m_size, 0.35 * m_size);
    if (!m_showMouse) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, 2.0, 2.0);
    }
}

void CustomCursorView::paintShape(QPainter& painter, const QPointF& centre) const
{
    // The shape is built in a square at the origin and then shifted so the square's middle falls
    // on the centre. At a size of 40 and a centre of (50, 50), the arrow's tip lands on (38, 38),
    // not on the centre.
    const QRectF square(0, 0, m_size, m_size);
    const QPainterPath outline
        = (m_style == CursorStyle::arrow ? ArrowShape::path(square) : PointerShape::path(square))
              .translated(centre - square.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(cursorColor(m_event), fillOpacity()));
    painter.drawPath(outline);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(Qt::white, 0.8), 2));
    painter.drawPath(outline);
    // The shadow comes last, over fill and outline: 1 point right and up, softened by a wider
    // faint edge in place of a 2-point blur.
    const QPainterPath shadow = outline.translated(1, -1);
    painter.setPen(QPen(withOpacity(Qt::black, 0.1), 2));
    painter.setBrush(withOpacity(Qt::black, 0.3));
    painter.drawPath(shadow);
}

} // namespace qv::ui
