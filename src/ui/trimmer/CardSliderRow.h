#pragma once
// An inspector row: the name in a fixed-width frame, a continuous slider over a closed range
// (its ends write exactly the range's ends), and the value as text in a fixed-width frame. The
// wheel moves the slider only while it has keyboard focus, which a ring round its handle shows
// (otherwise the wheel scrolls the pane), a notch by one step of the text shown.
// Thread: main.

#include <QWidget>

class QLabel;
class QSlider;

namespace qv::ui {

class CardSliderRow : public QWidget {
    Q_OBJECT
public:
    // How the row shows its value, and the smallest change the text shows (a wheel's notch).
    struct Format {
        QString (*text)(double);
        double step;
        bool truncates = false; // the text drops the fraction; else it rounds
    };
    static constexpr int kSteps = 10000;

    CardSliderRow(const QString& name, int nameWidth, double minimum, double maximum,
        int valueWidth, Format format, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Shows `value` without telling anybody.
    void setValue(double value);
    QSlider* slider() const { return m_slider; }
    QString valueText() const;

    // The trimmer's value texts, and the formats that show them.
    static QString whole(double value); // truncated toward zero
    static QString percent(double fraction); // "%.0f%%" of fraction × 100
    static QString oneDecimal(double value);
    static QString twoDecimals(double value);
    static const Format kWhole, kPercent, kOneDecimal, kTwoDecimals;

signals:
    void valueChanged(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sliderMoved(int position);
    // Moves the value by whole steps from the one shown; false at the range's end.
    bool stepBy(int steps);

    double m_minimum, m_maximum, m_value;
    Format m_format;
    QSlider* m_slider;
    QLabel* m_valueLabel;
    int m_wheelRemainder = 0; // eighths of a degree short of a notch
};

} // namespace qv::ui
