#pragma once
// The time scale under the timeline's navigation strip: major ticks with labels and minor ticks
// for the visible window, their spacing chosen anew for the visible duration and the width at
// every paint from a fixed list of steps (1 s … 10 h) so that about one label fits in 50 points.
// Thread: main.

#include "ui/timeline/TimelineViewport.h"

#include <QPointF>
#include <QString>
#include <QWidget>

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

    // One label: its text and the point its text is centred on.
    struct Label {
        QString text;
        QPointF center;
    };
    struct Ticks {
        std::vector<double> minorX;
        std::vector<double> majorX;
        std::vector<Label> labels;
    };
    // What a ruler `width` by `height` draws.
    static Ticks ticks(double duration, const TimelineViewport& viewport, double width);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_duration = 0;
    TimelineViewport m_viewport;
};

} // namespace qv::ui
