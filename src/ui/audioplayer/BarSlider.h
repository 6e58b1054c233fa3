#pragma once
// What the audio player's two bars share: the editing contract and the pointer handling behind
// it, and the round-ended shape they are drawn with. A press on a drawn part of the bar starts a
// drag (a plain click counts as one); every change of the drag, the press included, stores the
// place under the pointer (dragChanged) and then tells editingChanged(true); the release ends
// it (dragEnded writes the value), then editingChanged(false), once. A bar disabled in the
// middle of a drag (as an export starts) drops the drag unfinished. The knob or handle shows
// while the pointer is over the bar or a drag runs.
// Thread: main.

#include <QWidget>

class QPainter;

namespace qv::ui {

class BarSlider : public QWidget {
    Q_OBJECT
public:
    bool isDragging() const { return m_isDragging; }
    bool isHovering() const { return m_isHovering; }
    // Where the bar lies in the widget: the hover area, and the origin of the places a drag
    // gives (the whole widget unless a bar says otherwise).
    virtual QRect barRect() const { return rect(); }

signals:
    void editingChanged(bool editing);

protected:
    // Not 0: a knob or handle drawn this faintly still belongs to the bar, so a press on it
    // starts a drag.
    static constexpr double kHiddenOpacity = 0.00001;

    explicit BarSlider(QWidget* parent);

    // Whether a press at `point` (in the widget) lands on the track, the fill or the knob.
    virtual bool hitsDrawnPart(QPointF point) const = 0;
    // A change of the drag at `x` from the bar's left edge: store what it shows.
    virtual void dragChanged(double x) = 0;
    // The drag's end at `x`: write the value back.
    virtual void dragEnded(double x) = 0;

    // A rectangle whose short sides are half circles.
    static void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setDragging(bool dragging);
    void setHovering(bool hovering);
    void change(double x);

    bool m_isDragging = false;
    bool m_isHovering = false;
};

} // namespace qv::ui
