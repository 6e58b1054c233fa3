#pragma once
// The studio editor's segment bar: 50 points high, the model's segments side by side (each as
// wide as its share of the movie) over a grey track, active ones blue, switched-off ones red,
// and a white playhead at the current time. It keeps no state of its own: it draws the model
// and calls back seek(to:) and toggleSegment(id:).
//
// Pointer: every press seeks where it is released, and a click on a segment also switches it
// (a press that moves before its release, or one on the playhead, switches nothing). Dragging
// the playhead seeks on every move once it has gone 10 points. A segment's context menu offers
// "Disable Segment" or "Enable Segment".
// Thread: main.

#include <QWidget>

#include <optional>

namespace qv::ui {

class StudioEditorViewModel;
struct TimelineSegment;

class TimelineView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kTrackHeight = 40;
    static constexpr int kPlayheadWidth = 2;
    static constexpr double kPlayheadDragThreshold = 10;

    explicit TimelineView(StudioEditorViewModel& model, QWidget* parent = nullptr);

    // Geometry in the bar's own points, from its leading edge.
    double segmentWidth(const TimelineSegment& segment, double totalWidth) const;
    double playheadOffset(double totalWidth) const;
    double time(double x, double totalWidth) const;
    // The segment drawn at x (its index), if any.
    std::optional<int> segmentAt(double x) const;

    QSize sizeHint() const override;

    static QColor activeColor();
    static QColor inactiveColor();
    static QColor trackColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool isOnPlayhead(double x) const;

    StudioEditorViewModel& m_model;
    // The press being followed: where it began, whether it began on the playhead, whether it
    // has moved, and whether the playhead drag has started.
    struct Press {
        QPointF origin;
        bool onPlayhead = false;
        bool moved = false;
        bool dragging = false;
    };
    std::optional<Press> m_press;
};

} // namespace qv::ui
