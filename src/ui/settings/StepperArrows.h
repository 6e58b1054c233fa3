#pragma once
// The two small arrows of a stepper, up over down, 16 points high: a press on the upper half
// calls `onStep(+1)`, on the lower half `onStep(-1)`. Held, the arrow repeats its step as a
// desktop spin box does (after the style's auto-repeat threshold, then at its rate) while the
// pointer stays on it. It has no bounds of its own.
// Thread: main.

#include <QTimer>
#include <QWidget>

#include <functional>

namespace qv::ui {

class StepperArrows : public QWidget {
    Q_OBJECT
public:
    explicit StepperArrows(QWidget* parent = nullptr);

    std::function<void(int step)> onStep;
    // As a click on that half.
    void stepUp();
    void stepDown();
    // The step a held arrow repeats, 0 while none is held.
    int heldStep() const { return m_held; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int stepAt(QPointF point) const;
    void step(int by);
    void repeat();
    void release();

    int m_held = 0;
    bool m_onHeld = false; // the pointer is on the held arrow
    QTimer m_repeat;
};

} // namespace qv::ui
