#pragma once
// One cut segment in cut mode's list: a coloured stripe and state symbol, "Segment N" with its
// state ("(Selected)", "(Will be deleted)"), its time range and duration, and a button that marks
// it for deletion or restores it. A click elsewhere on the row selects the segment (the player
// goes to its start); the button leaves the selection alone. A marked row is faded to 0.6, its
// button with it, and struck through.
// What the row's two actions change, on this row and on every other row of the same model (the
// selection leaving another row), changes within one ease-in-out animation of 0.2 s: colours,
// border, opacity and strike line move between the two looks, symbols and texts cross-fade.
// Changes from anywhere else show at once.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "model/Uuid.h"
#endif

#include <QColor>
#include <QWidget>

#include <array>
#include <cstddef>

class QGraphicsOpacityEffect;
class QPainter;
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
    static constexpr int kAnimationMilliseconds = 200;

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
    // The row's opacity as drawn (its button's too): 1 kept, 0.6 marked, between while animated.
    double rowOpacity() const;
    // The animation of the last change an action made (stopped when none runs).
    QVariantAnimation& transition() const { return *m_transition; }

    QSize sizeHint() const override { return { 360, 48 }; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct State {
        bool selected = false;
        bool deleted = false;
        bool operator==(const State&) const = default;
    };
    // What of the row moves between two states rather than cross-fading.
    struct Look {
        QColor state; // the stripe and the state symbol
        QColor fill;
        QColor border;
        double borderWidth = 1;
        double opacity = 1;
        double strike = 0; // how much of the strike line shows
        QColor buttonInk;
    };
    // The parts that cross-fade, and each one's share of the row's opacity.
    enum class Piece { symbol, title, status, details, badge };
    static constexpr std::size_t kPieces = 5;
    using Fade = std::array<double, kPieces>;

    static Look lookOf(State state);
    static QString symbolOf(State state);
    static QString statusOf(State state);
    const VideoSegment* segment() const;
    Look currentLook() const;
    // Runs one of the model's segment actions on this row's segment, animated.
    void act(void (VideoTrimmerViewModel::*action)(const VideoSegment&));
    void refresh();
    void applyLook();
    // The parts of the row as `state` shows them, each at its share of `look`'s opacity.
    void paintContent(QPainter& painter, State state, const Look& look, const Fade& share) const;

    VideoTrimmerViewModel& m_model;
    Uuid m_id;
    QToolButton* m_button;
    QGraphicsOpacityEffect* m_buttonDim;
    QVariantAnimation* m_transition;
    // The state shown, the one before it and the look the change started from; m_progress runs
    // from 0 (that look) to 1 (the state shown), eased.
    State m_to;
    State m_from;
    Look m_fromLook;
    double m_progress = 1.0;
};

} // namespace qv::ui
