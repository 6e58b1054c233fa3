#pragma once
// A plain timeline standing in for the trimmer's full one: the recording as one track with its
// zoom segments, the selected one marked, and the playhead. A drag scrubs through the model's
// scrub calls; a click on a zoom segment selects it, elsewhere seeks there.
// Thread: main.

#include <QWidget>

#include <functional>
#include <optional>

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class TrimmerSelection;

class TimelineStandIn : public QWidget {
public:
    TimelineStandIn(VideoTrimmerViewModel& model, TrimmerSelection& selection,
        std::function<void()> onPlaybackPausedByScrub, QWidget* parent = nullptr);

    QSize sizeHint() const override { return { 600, 44 }; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double duration() const;
    double timeAt(double x) const;
    double xAt(double time) const;
    QRectF track() const;

    VideoTrimmerViewModel& m_model;
    TrimmerSelection& m_selection;
    std::function<void()> m_onPausedByScrub;
    double m_time = 0;
    bool m_scrubbing = false;
    bool m_moved = false;
    double m_pressX = 0;
};

} // namespace qv::ui
