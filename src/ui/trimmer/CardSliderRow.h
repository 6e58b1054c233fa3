#pragma once
// An inspector row: the name in a fixed-width frame, a continuous slider over a closed range
// (its ends write exactly the range's ends), and the value as text in a fixed-width frame. The
// wheel moves the slider only while it has keyboard focus; otherwise it scrolls the pane.
// Thread: main.

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace qv::ui {

class CardSliderRow : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(double)>;
    static constexpr int kSteps = 10000;

    CardSliderRow(const QString& name, int nameWidth, double minimum, double maximum,
        int valueWidth, Format format, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Shows `value` without telling anybody.
    void setValue(double value);
    QSlider* slider() const { return m_slider; }
    QString valueText() const;

    // The trimmer's value texts.
    static QString whole(double value); // truncated toward zero
    static QString percent(double fraction); // "%.0f%%" of fraction × 100
    static QString oneDecimal(double value);
    static QString twoDecimals(double value);

signals:
    void valueChanged(double value);

private:
    void sliderMoved(int position);

    double m_minimum, m_maximum, m_value;
    Format m_format;
    QSlider* m_slider;
    QLabel* m_valueLabel;
};

} // namespace qv::ui
