#pragma once
// One cut segment in cut mode's list: a coloured stripe and state symbol, "Segment N" with its
// state ("(Selected)", "(Will be deleted)"), its time range and duration, and a button that marks
// it for deletion or restores it. A click elsewhere on the row selects the segment (the player
// goes to its start); the button leaves the selection alone. A marked row is faded to 0.6, its
// button with it, and struck through; the button's mark and restore fade it there and back
// (ease-in-out, 0.2 s).
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "model/Uuid.h"
#endif

#include <QWidget>

class QGraphicsOpacityEffect;
class QToolButton;
class QVariantAnimation;

namespace qv {
class VideoTrimmerViewModel;
struct VideoSegment;
} // namespace qv

namespace qv::ui {

class CutModeSegmentRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDeletedOpacity = 0.6;
    static constexpr int kFadeMilliseconds = 200;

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
    // The row's opacity as drawn (its button's too): 1 kept, 0.6 marked, between while fading.
    double rowOpacity() const { return m_opacity; }
    QVariantAnimation& deletionFade() const { return *m_fade; }

    QSize sizeHint() const override { return { 360, 48 }; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const VideoSegment* segment() const;
    QColor stateColor() const;
    void refresh();
    void setRowOpacity(double opacity);

    VideoTrimmerViewModel& m_model;
    Uuid m_id;
    QToolButton* m_button;
    QGraphicsOpacityEffect* m_buttonDim;
    QVariantAnimation* m_fade;
    double m_opacity = 1.0;
    // The mark the row shows, and whether its next change is the button's, which fades.
    bool m_shownDeleted = false;
    bool m_fadeNextChange = false;
};

} // namespace qv::ui
