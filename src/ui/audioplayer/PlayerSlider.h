#pragma once
// The player's position bar: the elapsed time at the left and the total length at the right
// above a thin bar with a handle, both in the secondary colour. The bar shows the bound
// fraction; while the user drags it follows the pointer instead and writes the fraction back
// once, when the drag ends (percentageEdited, then editingChanged(false)). editingChanged(true)
// comes with every change of a drag. Hovering or dragging shows the handle with a clear gap
// on each side.
// Thread: main.

#include "ui/audioplayer/BarSlider.h"

namespace qv::ui {

class PlayerSlider : public BarSlider {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kBarHeight = 12;

    explicit PlayerSlider(QWidget* parent = nullptr);

    double percentage() const { return m_percentage; }
    void setPercentage(double percentage);
    double audioLength() const { return m_audioLength; }
    void setAudioLength(double seconds);
    // The fraction drawn: the drag's while dragging, else the bound one; at most 1, 1 when it
    // is not a number.
    double shownFraction() const;
    // Where the bar lies in the widget: below the time row.
    QRect barRect() const override;

    // Seconds as "HH:MM:SS" from the whole seconds (truncated); nothing is clamped, so -65
    // reads "00:-1:-5". A time that is not a number, or beyond what 64 bits hold, reads
    // "--:--:--".
    static QString formatTime(double seconds);

signals:
    // The binding's write: the fraction at the end of a drag.
    void percentageEdited(double percentage);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitsDrawnPart(QPointF point) const override;
    void dragChanged(double x) override;
    void dragEnded(double x) override;

private:
    double m_percentage = 0;
    double m_audioLength = 0;
    double m_temporaryPercentage = 0;
};

} // namespace qv::ui
