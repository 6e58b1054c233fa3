#pragma once
// A labelled slider row: the label in the caption font in 90 points, the slider over the
// rest, and the stored value's text in 35 points at the trailing edge. The slider moves in
// `step`s from `min` to `max` and writes every position it reaches; the text always shows the
// stored value (2.37 reads "2.4x" and stays stored until the slider moves). A stored value
// out of range or not a number puts the slider at the nearest end (or its start) without
// writing anything. A wheel turned over a slider that does not have keyboard focus scrolls
// the page and leaves the value alone: scrolling a long tab passes over many sliders.
// Thread: main.

#include "ui/settings/Binding.h"

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace qv::ui {

class SliderRow : public QWidget {
    Q_OBJECT
public:
    SliderRow(const QString& label, Binding<double> value, double min, double max, double step,
        std::function<QString(double)> valueText, QWidget* parent = nullptr);

    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_text; }
    // The value at a slider position, and the position showing a value.
    double valueAt(int position) const;
    int positionOf(double value) const;
    void refresh();

private:
    Binding<double> m_value;
    double m_min;
    double m_step;
    int m_positions;
    std::function<QString(double)> m_valueText;
    QSlider* m_slider;
    QLabel* m_text;
};

} // namespace qv::ui
