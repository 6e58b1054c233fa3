#pragma once
// One cut segment in cut mode's list: a coloured stripe and state symbol, "Segment N" with its
// state ("(Selected)", "(Will be deleted)"), its time range and duration, and a button that marks
// it for deletion or restores it. A click elsewhere on the row selects the segment (the player
// goes to its start); the button leaves the selection alone. A marked row is faded and struck
// through.
// Thread: main.

#include "model/Uuid.h"

#include <QWidget>

class QToolButton;

namespace qv {
class VideoTrimmerViewModel;
struct VideoSegment;
} // namespace qv

namespace qv::ui {

class CutModeSegmentRow : public QWidget {
public:
    CutModeSegmentRow(
        VideoTrimmerViewModel& model, const Uuid& segmentId, QWidget* parent = nullptr);

    const Uuid& segmentId() const { return m_id; }
    // What the row says now (for the segment as the model holds it).
    int number() const; // 1-based place in the model's segments; 0 when gone
    bool isSelected() const;
    bool isDeleted() const;
    QString title() const;
    QString statusText() const;
    QString timeRangeText() const;
    QString durationText() const;
    QString stateSymbol() const;
    QToolButton* button() const { return m_button; }

    QSize sizeHint() const override { return { 360, 48 }; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const VideoSegment* segment() const;
    QColor stateColor() const;
    void refresh();

    VideoTrimmerViewModel& m_model;
    Uuid m_id;
    QToolButton* m_button;
};

} // namespace qv::ui
