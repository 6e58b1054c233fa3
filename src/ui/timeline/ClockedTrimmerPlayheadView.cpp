#include "ui/timeline/ClockedTrimmerPlayheadView.h"

#include "editing/EditorPlaybackClock.h"
#include "ui/timeline/TrimmerPlayheadView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::ui {

ClockedTrimmerPlayheadView::ClockedTrimmerPlayheadView(EditorPlaybackClock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("timelinePlayhead"));
    setAccessibleName(QStringLiteral("Playhead"));
    connect(&m_clock, &EditorPlaybackClock::currentTimeChanged, this, [this] {
        if (!m_preview)
            place();
    });
    place();
}

void ClockedTrimmerPlayheadView::setState(
    const TimelineViewport& viewport, double totalWidth, std::optional<double> dragPreviewTime)
{
    m_viewport = viewport;
    m_totalWidth = totalWidth;
    m_preview = dragPreviewTime;
    place();
}

double ClockedTrimmerPlayheadView::shownTime() const
{
    return m_preview ? *m_preview : m_clock.currentTime();
}

double ClockedTrimmerPlayheadView::playheadX() const
{
    return m_x;
}

void ClockedTrimmerPlayheadView::place()
{
    m_x = m_viewport.timeToX(shownTime(), m_totalWidth);
    // Far off either side it stays just outside the track, where it cannot be seen.
    const double x = std::clamp(m_x, -double(kStrip), m_totalWidth + kStrip);
    const int left = int(std::floor(x)) - kStrip / 2;
    const int h = parentWidget() ? parentWidget()->height() : height();
    const QRect strip(left, 0, kStrip, h);
    if (geometry() != strip)
        setGeometry(strip);
    else
        update();
}

void ClockedTrimmerPlayheadView::resizeEvent(QResizeEvent*)
{
    update();
}

void ClockedTrimmerPlayheadView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TrimmerPlayheadView::paint(painter, m_x - x(), height());
}

double ClockedTrimmerPlayheadView::xInParent(const QMouseEvent* event) const
{
    return mapToParent(event->position()).x();
}

void ClockedTrimmerPlayheadView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton
        || !TrimmerPlayheadView::hits(event->position(), m_x - x(), height())) {
        event->ignore();
        return;
    }
    // The drag needs no movement: a press is its first change.
    m_dragging = true;
    m_lastDragX = xInParent(event);
    if (onDragChanged)
        onDragChanged(m_lastDragX);
}

void ClockedTrimmerPlayheadView::mouseMoveEvent(QMouseEvent* event)
{
    // Qt sends the moves and the release of a press to the widget under it, also when that
    // press went on to the tracks: those go on to the tracks the same way.
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_lastDragX = xInParent(event);
    if (onDragChanged)
        onDragChanged(m_lastDragX);
}

void ClockedTrimmerPlayheadView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_lastDragX = xInParent(event);
    endDrag();
}

void ClockedTrimmerPlayheadView::endDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    if (onDragEnded)
        onDragEnded(m_lastDragX);
}

} // namespace qv::ui
