#pragma once
// A slider of the zoom inspectors over a range of real numbers: continuous (its ends give
// exactly the range's ends) or stepped (lower + k × step, and the upper end). Setting it from a
// value tells nobody; a value off the slider's grid stays as it was until the slider is moved.
// Each move the user makes reaches onEdited with the slider's value. The wheel moves it only
// while it has keyboard focus, which it shows; otherwise it scrolls the pane.
// Thread: main.

#include "ui/style/PaneSlider.h"

#include <functional>
#include <optional>

namespace qv::ui {

class ZoomEditorSlider : public PaneSlider {
public:
    static constexpr int kContinuousPositions = 10000;

    ZoomEditorSlider(double lower, double upper, std::optional<double> step, QWidget* parent);

    // A new range for a continuous slider; the value stays.
    void setBounds(double lower, double upper);
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    // Shows `value` (the nearest position) without telling anybody.
    void showValue(double value);
    // The value of a position.
    double valueAt(int position) const;

    std::function<void(double)> onEdited;

    // The inspectors' bound: with lower above upper, lower wins.
    static double clampLowerWins(double value, double lower, double upper);
    // Doubles to positions: saturating, a value that is no number gives 0.
    static int saturatingInt(double value);

private:
    void configure();
    int positionOf(double value) const;

    double m_lower;
    double m_upper;
    std::optional<double> m_step;
    int m_steps = 0; // whole steps from lower that stay within upper
    bool m_showing = false;
};

} // namespace qv::ui
