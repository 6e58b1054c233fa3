#pragma once
// The zoomable timeline under the trimmer's preview: the navigation strip, the time ruler and
// the track area (static layer and playhead). It owns the viewport (fitted to the recording when
// it first shows, kept where it is when the duration changes later), turns the strip's buttons,
// the wheel (Ctrl zooms around the pointer, otherwise horizontal scrolling or Shift pans), a drag
// of the playhead (scrubbing) and a click (seek) into changes of the viewport or calls of the
// model, and hands the tracks' edits to the model and the window's selection. It grows to fit
// its rows, 200 points at least.
//
// It follows the model's published changes and the selection; the playback clock moves only the
// playhead, never the rest of the timeline.
// Thread: main.

#include "ui/timeline/TimelineViewport.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class TimelineTrackArea;
class TrimmerSelection;
class TrimmerTimeRulerView;
class TrimmerTimelineNavigationBar;
struct TimelineScrollEvent;

class TrimmerTimelineView : public QWidget {
public:
    static constexpr int kNavigationHeight = 30;
    static constexpr int kRulerHeight = 28;
    static constexpr int kMinimumHeight = 200;
    static constexpr double kZoomStep = 1.6;

    TrimmerTimelineView(VideoTrimmerViewModel& model, TrimmerSelection& selection,
        std::function<void()> onPlaybackPausedByScrub = {}, QWidget* parent = nullptr);

    // The stored viewport and the one drawn (the stored one made consistent with the duration).
    const TimelineViewport& viewport() const { return m_viewport; }
    const TimelineViewport& displayedViewport() const { return m_displayed; }
    double totalDuration() const;
    bool isDragging() const { return m_isDragging; }
    const std::optional<double>& dragPreviewTime() const { return m_dragPreviewTime; }

    TrimmerTimelineNavigationBar& navigationBar() const { return *m_navigation; }
    TrimmerTimeRulerView& ruler() const { return *m_ruler; }
    TimelineTrackArea& trackArea() const { return *m_tracks; }

    // The scroll handler: true when the event was used.
    bool handleTimelineScroll(const TimelineScrollEvent& event);

    // Draws what the model, the selection and the viewport say now.
    void evaluate();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void appear();
    void changeViewport(const std::function<void(TimelineViewport&)>& change);
    void playheadDragChanged(double x);
    void playheadDragEnded(double x);
    void click(double x);
    void addZoomSegment(double time);
    double trackWidth() const;

    VideoTrimmerViewModel& m_model;
    TrimmerSelection& m_selection;
    std::function<void()> m_onPausedByScrub;
    TrimmerTimelineNavigationBar* m_navigation;
    TrimmerTimeRulerView* m_ruler;
    TimelineTrackArea* m_tracks;

    bool m_isDragging = false;
    TimelineViewport m_viewport;
    std::optional<double> m_dragPreviewTime;
    TimelineViewport m_displayed;
    double m_lastDuration = 0;
    bool m_appeared = false;
};

} // namespace qv::ui
