#pragma once
// A thin volume bar with a round white knob (shown while the pointer is over the bar or a drag
// runs). It draws the bound value as a fraction of maxValue in the accent colour and writes the
// value under the pointer back on every change of a drag and once more at its end
// (percentageEdited), each change followed by editingChanged(true) and the end by
// editingChanged(false). Values are not snapped to steps.
// Thread: main.

#include "ui/audioplayer/BarSlider.h"

namespace qv::ui {

class VolumeSlider : public BarSlider {
    Q_OBJECT
public:
    static constexpr int kHeight = 16;

    explicit VolumeSlider(float maxValue = 1.0f, QWidget* parent = nullptr);

    float percentage() const { return m_percentage; }
    void setPercentage(float percentage);
    float maxValue() const { return m_maxValue; }
    // The fraction drawn: percentage ÷ maxValue, at most 1, 1 when it is not a number.
    double shownFraction() const;
    // The value a pointer at `x` (from the left edge) gives: 0 … maxValue.
    float valueAt(double x) const;

signals:
    // The binding's write.
    void percentageEdited(float percentage);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitsDrawnPart(QPointF point) const override;
    // Both write the value under the pointer.
    void dragChanged(double x) override;
    void dragEnded(double x) override { dragChanged(x); }

private:
    float m_percentage = 0;
    float m_maxValue = 1;
};

} // namespace qv::ui
