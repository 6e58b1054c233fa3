#pragma once
// The time scale under the timeline's navigation strip: major ticks with labels and minor ticks
// for the visible window, their spacing chosen anew for the visible duration and the width at
// every paint from a fixed list of steps (1 s … 10 h) so that about one label fits in 50 points.
// Labels show whole: moved inside the ruler at its ends, left out where they would overlap.
// Thread: main.

#include "ui/timeline/TimelineViewport.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace qv::ui {

class TrimmerTimeRulerView : public QWidget {
public:
    explicit TrimmerTimeRulerView(QWidget* parent = nullptr);

    void setState(double duration, const TimelineViewport& viewport);

    struct Intervals {
        double major = 0;
        double minor = 0; // 0: no minor ticks
        bool operator==(const Intervals&) const = default;
    };
    static Intervals calculateIntervals(double visibleDuration, double availableWidth);
    // "5s", "1:05", "1:02:03", "1:30:00" by the size of the interval.
    static QString formatTimeAdaptive(double seconds, double interval);

    // One label: its text, its tick's x and the point its text would be centred on.
    struct Label {
        QString text;
        double tickX = 0;
        QPointF center;
    };
    struct Ticks {
        std::vector<double> minorX;
        std::vector<double> majorX;
        std::vector<Label> labels;
    };
    // The ticks and labels of a ruler `width` wide.
    static Ticks ticks(double duration, const TimelineViewport& viewport, double width);

    // A label as drawn: its text in `box`.
    struct PlacedLabel {
        QString text;
        QRectF box;
    };
    // Where the labels are drawn on a ruler `width` wide, texts `lineHeight` high and as wide as
    // `advance` says: each whole inside the ruler (one wider than the ruler is left out), and
    // none within kLabelGap of another. They are placed by their text's distance from their tick
    // (0 when the text spans it, so a label moved in from a tick left of the ruler comes late),
    // left to right among equals; one that would come too close to a label already placed is
    // left out.
    static constexpr double kLabelGap = 4;
    static std::vector<PlacedLabel> placeLabels(const std::vector<Label>& labels, double width,
        double lineHeight, const std::function<double(const QString&)>& advance);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_duration = 0;
    TimelineViewport m_viewport;
};

} // namespace qv::ui
