#pragma once
// The timeline's track area: the static layer's picture, the playhead above it and the pointer
// and wheel below them. A press goes to the playhead, else to the item under it (segment bar,
// zoom bar, marker); a click (press and release within the desktop's drag distance) that no item
// took is a click-seek. Wheel events go to the timeline's scroll handler: used ones stop here,
// the others go on to the widgets around (a scroll area scrolls). A release, or a grab lost to
// another window or a hidden timeline, ends whatever drag runs.
// Thread: main.

#include "ui/timeline/TimelineStaticLayer.h"

#include <QWidget>

#include <functional>

namespace qv {
class EditorPlaybackClock;
}

class QTimer;

namespace qv::ui {

class ClockedTrimmerPlayheadView;
struct TimelineScrollEvent;

class TimelineTrackArea : public QWidget {
public:
    TimelineTrackArea(EditorPlaybackClock& clock, QWidget* parent = nullptr);

    // Takes a new value for the static layer; the picture is drawn anew only if it differs.
    void setStaticView(TrimmerTimelineStaticView view);
    TimelineStaticLayer& staticLayer() { return m_layer; }
    ClockedTrimmerPlayheadView& playhead() const { return *m_playhead; }

    std::function<void(double x)> onClick;
    std::function<bool(const TimelineScrollEvent&)> onScroll;
    std::function<void()> onResized;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void endDrags();
    void updateSpinner();

    TimelineStaticLayer m_layer;
    ClockedTrimmerPlayheadView* m_playhead;
    QTimer* m_spinner;
    int m_spinnerStep = 0;
    enum class Press { none, item, area } m_press = Press::none;
    QPointF m_pressAt;
};

} // namespace qv::ui
