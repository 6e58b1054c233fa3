/*
 * Draws a recording as a horizontal track and turns mouse input on it into scrubs, seeks and zoom
 * segment selections. The clock reader stores the playback time and asks for a repaint, while
 * model and selection signals ask for one too, so painting reads the current state. Painting and
 * hit testing share one track rectangle and opposite mappings between x and time. A press only
 * records its position; movement decides whether the release ends a scrub or counts as a click.
 */
#include "ui/trimmer/TimelineStandIn.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/trimmer/PlaybackClockReader.h"
#include "ui/trimmer/TrimmerSelection.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::ui {

TimelineStandIn::TimelineStandIn(VideoTrimmerViewModel& model, TrimmerSelection& selection,
    std::function<void()> onPlaybackPausedByScrub, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_selection(selection)
    , m_onPausedByScrub(std::move(onPlaybackPausedByScrub))
{
    setObjectName(QStringLiteral("trimmerTimeline"));
    setAccessibleName(QStringLiteral("Timeline"));
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new PlaybackClockReader(
        model.playbackClock(),
        [this](double seconds) {
            m_time = seconds;
            update();
        },
        this);
    // update() is overloaded, so the argument-less form has to be picked for connect.
    auto repaint = qOverload<>(&QWidget::update);
    connect(&model, &VideoTrimmerViewModel::zoomSegmentsChanged, this, repaint);
    connect(&selection, &TrimmerSelection::changed, this, repaint);
}

double TimelineStandIn::duration() const
{
    const auto& item = m_model.playerItem();
    // With no item or no valid duration this is 0, which makes the mouse handlers ignore input and
    // xAt() return the left edge.
    return item && item->duration().isValid() ? item->duration().seconds() : 0;
}

QRectF TimelineStandIn::track() const
{
    return QRectF(rect()).adjusted(6, 6, -6, -6);
}

double TimelineStandIn::xAt(double time) const
{
    const QRectF t = track();
    const double d = duration();
    // In a 600 wide widget the track starts at 6 and is 588 wide, so second 5 of 20 lands at 6 +
    // 0.25 * 588 = 153.
    return t.left() + (d > 0 ? std::clamp(time / d, 0.0, 1.0) : 0) * t.width();
}

double TimelineStandIn::timeAt(double x) const
{
    const QRectF t = track();
    // Positions outside the track clamp to the start or end, so a drag past the edge still gives a
    // valid time.
    return std::clamp((x - t.left()) / std::max(1.0, t.width()), 0.0, 1.0) * duration();
}

void TimelineStandIn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF t = track();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Mid).lighter(120));
    painter.drawRoundedRect(t, 6, 6);
    const auto& selected = m_selection.selectedZoomSegmentId();
    for (const ZoomSegment& segment : m_model.zoomSegmentList()) {
        // Bands fill the lower half of the track, the same half in which a release looks for a
        // segment.
        const QRectF band(QPointF(xAt(segment.startTime), t.center().y()),
            QPointF(xAt(segment.endTime), t.bottom() - 3));
        QColor colour = palette().color(QPalette::Highlight);
        colour.setAlphaF(selected == segment.id ? 0.95f : 0.55f);
        painter.setBrush(colour);
        painter.drawRoundedRect(band, 3, 3);
    }
    const double x = xAt(m_time);
    painter.setBrush(QColor(230, 40, 40));
    painter.drawRoundedRect(QRectF(x - 6, 0, 12, 10), 3, 3);
    painter.fillRect(QRectF(x - 1, 0, 2, height()), QColor(230, 40, 40));
}

void TimelineStandIn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || duration() <= 0)
        return;
    m_pressX = event->position().x();
    m_moved = false;
    m_scrubbing = false;
}

void TimelineStandIn::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || duration() <= 0)
        return;
    const double t = timeAt(event->position().x());
    if (!m_scrubbing) {
        // Under 3 pixels it is still a click: from a press at 100, 102 is ignored and 103 begins
        // the scrub. Later moves update it.
        if (std::abs(event->position().x() - m_pressX) < 3)
            return;
        m_scrubbing = m_moved = true;
        if (m_model.beginScrubbing(t) && m_onPausedByScrub)
            m_onPausedByScrub();
        return;
    }
    m_model.updateScrubbing(t);
}

void TimelineStandIn::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || duration() <= 0)
        return;
    const double t = timeAt(event->position().x());
    if (m_scrubbing) {
        m_scrubbing = false;
        m_model.endScrubbing(t);
        return;
    }
    // Segment ends are inclusive and the first match wins; a click in the upper half seeks even
    // above a band.
    if (event->position().y() >= track().center().y()) {
        for (const ZoomSegment& segment : m_model.zoomSegmentList()) {
            if (segment.startTime <= t && t <= segment.endTime) {
                m_selection.setSelectedZoomSegmentId(segment.id);
                return;
            }
        }
    }
    m_model.timelineClickSeek(t);
    if (m_onPausedByScrub)
        m_onPausedByScrub();
}

} // namespace qv::ui
