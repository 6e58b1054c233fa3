#pragma once
// The two small arrows of a stepper, up over down, 16 points high: a click on the upper half
// calls `onStep(+1)`, on the lower half `onStep(-1)`. It has no bounds of its own.
// Thread: main.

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace qv::ui
