#pragma once
// The playhead on the timeline's tracks: the only part of the timeline that follows the editor's
// playback clock. It stands at the x of the clock's time, or of the dragged time while the
// playhead is dragged, and moves itself, so a clock tick repaints its old and new strips only.
// A press on its handle or line starts a scrub: the changes and the end are told in the track
// area's x. Presses beside them, with the moves and the release that follow, go on to the tracks.
// Thread: main.

#include "ui/timeline/TimelineViewport.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace qv {
class EditorPlaybackClock;
}

namespace qv::ui {

class ClockedTrimmerPlayheadView : public QWidget {
public:
    ClockedTrimmerPlayheadView(EditorPlaybackClock& clock, QWidget* parent);

    void setState(
        const TimelineViewport& viewport, double totalWidth, std::optional<double> dragPreviewTime);
    // The time shown: the dragged one, else the clock's.
    double shownTime() const;
    // x of the playhead's centre in the track area.
    double playheadX() const;

    std::function<void(double x)> onDragChanged;
    std::function<void(double x)> onDragEnded;
    bool isDragging() const { return m_dragging; }
    // Ends a drag whose release will not come (the grab was lost).
    void endDrag();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The strip's width: the handle and a point of antialiasing on each side.
    static constexpr int kStrip = 14;

    void place();
    double xInParent(const QMouseEvent* event) const;

    EditorPlaybackClock& m_clock;
    TimelineViewport m_viewport;
    double m_totalWidth = 0;
    std::optional<double> m_preview;
    double m_x = 0;
    bool m_dragging = false;
    double m_lastDragX = 0;
};

} // namespace qv::ui
