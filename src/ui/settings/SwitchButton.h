#pragma once
// An on/off switch: a rounded track with a round knob, drawn at 70 % of its natural size
// (38 by 22 points) about the centre of a 32 by 16 point slot. Checkable; Space flips it.
// Thread: main.

#include <QAbstractButton>

namespace qv::ui {

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize kNaturalSize { 38, 22 };
    static constexpr double kScale = 0.7;
    static constexpr int kSlotWidth = 32;

    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The track as drawn, in the button's coordinates.
    QRectF trackRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
