#pragma once
// The drawn cursor that stands in for the hidden system cursor: a glowing circle, an arrow or a
// pointer at a chosen size, coloured by the held button, in a square of twice that size. While
// scale animation is enabled, a change of isAnimating to true on a view already shown runs a
// pulse: the drawing grows about its centre to 1.3 (ease-out, 0.15 s) and shrinks back to 1.0
// (ease-in, 0.15 s). The value a view is built with is no change, so a view built for a click
// draws at 1.0; the scale applies only while isAnimating stays true.
// Thread: main.

#include "model/CursorStyle.h"
#include "recording/MouseEventType.h"
#include "ui/overlays/OverlayView.h"

#include <QColor>

#include <memory>
#include <optional>

class QSequentialAnimationGroup;

namespace qv::ui {

class CustomCursorView : public OverlayView {
public:
    static constexpr double kPulseScale = 1.3;
    static constexpr int kPulseHalfMilliseconds = 150;

    CustomCursorView(std::optional<MouseEventType> event, CursorStyle style, double size,
        bool isAnimating = false, bool enableScaleAnimation = true);
    // As above with the setting "showMouse" given instead of read.
    CustomCursorView(std::optional<MouseEventType> event, CursorStyle style, double size,
        bool isAnimating, bool enableScaleAnimation, bool showMouse);
    ~CustomCursorView() override;

    // The host's click signal; a change to true starts the pulse while scale animation is on.
    void setAnimating(bool isAnimating);
    bool isAnimating() const { return m_isAnimating; }
    // The pulse's value, and the scale the drawing has (1.0 unless both flags are on).
    double animationScale() const { return m_animationScale; }
    double scale() const;
    // The pulse's two halves, grow then shrink; absent until the first pulse (tests drive its
    // time).
    QSequentialAnimationGroup* scalePulse() const { return m_pulse.get(); }

    static QColor cursorColor(std::optional<MouseEventType> event);
    static bool isMouseDown(std::optional<MouseEventType> event);
    // The fill's opacity of the style for this event.
    double fillOpacity() const;

    void paint(QPainter& painter, const QRectF& bounds, double seconds) const override;
    bool drawsSameAs(const OverlayView& other) const override;

private:
    void paintCircle(QPainter& painter, const QPointF& centre) const;
    void paintShape(QPainter& painter, const QPointF& centre) const;
    void performScaleAnimation();

    std::optional<MouseEventType> m_event;
    CursorStyle m_style;
    double m_size;
    bool m_isAnimating;
    bool m_enableScaleAnimation;
    bool m_showMouse;
    double m_animationScale = 1.0;
    std::unique_ptr<QSequentialAnimationGroup> m_pulse;
};

} // namespace qv::ui
