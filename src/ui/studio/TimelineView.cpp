/*
 * Lays the model's segments end to end across the bar and turns pointer input into seeks and
 * segment switches. Painting and hit testing share the same width and offset calculations, so a
 * click lands on what is drawn there. A press is stored in m_press, moves update its flags, and
 * the release consumes it and decides whether to switch a segment before seeking. Input handlers
 * request no repaint themselves; that comes from the model's signals.
 */
#include "ui/studio/TimelineView.h"

#include "ui/studio/StudioEditorViewModel.h"
#include "ui/style/SystemColors.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// How far the playhead's grab area reaches beyond its 2 points, so it can be taken at all.
constexpr double kPlayheadGrab = 3;

} // namespace

TimelineView::TimelineView(StudioEditorViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("timelineView"));
    setAccessibleName(QStringLiteral("Segments"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // update() only schedules a paint, so several signals arriving together cost one repaint.
    const auto redraw = [this] { update(); };
    connect(&m_model, &StudioEditorViewModel::segmentsChanged, this, redraw);
    connect(&m_model, &StudioEditorViewModel::durationChanged, this, redraw);
    connect(&m_model, &StudioEditorViewModel::currentTimeChanged, this, redraw);
}

QSize TimelineView::sizeHint() const
{
    return { 400, kHeight };
}

QColor TimelineView::activeColor()
{
    return SystemColors::blue(QGuiApplication::palette());
}

QColor TimelineView::inactiveColor()
{
    return QColor::fromRgbF(1.0f, 0.23f, 0.19f, 0.5f);
}

QColor TimelineView::trackColor()
{
    return SystemColors::gray(QGuiApplication::palette(), 0.3);
}

double TimelineView::segmentWidth(const TimelineSegment& segment, double totalWidth) const
{
    // A zero duration yields width 0 instead of a division by zero. A 3-second segment of a
    // 12-second movie in a 400-point bar gets 400 * (3 / 12) = 100 points.
    const double duration = m_model.duration();
    return duration > 0 ? totalWidth * (segment.duration() / duration) : 0;
}

double TimelineView::playheadOffset(double totalWidth) const
{
    const double duration = m_model.duration();
    return duration > 0 ? totalWidth * (m_model.currentTime() / duration) : 0;
}

double TimelineView::time(double x, double totalWidth) const
{
    // Written as a negation so that a NaN width is turned away along with zero and negative ones.
    if (!(totalWidth > 0))
        return 0;
    // Clamping lets a drag run past either end: with 400 points for 12 seconds, x = 100 gives 3, x
    // = -20 gives 0 and x = 500 gives 12.
    return std::max(0.0, std::min(1.0, x / totalWidth)) * m_model.duration();
}

std::optional<int> TimelineView::segmentAt(double x) const
{
    const double totalWidth = width();
    double left = 0;
    const auto& segments = m_model.segments();
    for (int i = 0; i < int(segments.size()); ++i) {
        const double right = left + segmentWidth(segments[i], totalWidth);
        // The right edge is exclusive, so a shared edge belongs to the later segment: with widths
        // 100 and 300, x = 100 gives index 1. A segment of zero width is never hit.
        if (x >= left && x < right)
            return i;
        left = right;
    }
    return std::nullopt;
}

bool TimelineView::isOnPlayhead(double x) const
{
    const double left = playheadOffset(width());
    // With the playhead drawn at 100, positions from 97 to 105 count as on it.
    return x >= left - kPlayheadGrab && x <= left + kPlayheadWidth + kPlayheadGrab;
}

void TimelineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double totalWidth = width();
    // Centres the track vertically: (50 - 40) / 2 = 5, so it runs from 5 to 45.
    const double top = (kHeight - kTrackHeight) / 2.0;
    painter.fillRect(QRectF(0, top, totalWidth, kTrackHeight), trackColor());
    double left = 0;
    for (const TimelineSegment& segment : m_model.segments()) {
        const QRectF rect(left, top, segmentWidth(segment, totalWidth), kTrackHeight);
        painter.fillRect(rect, segment.isActive ? activeColor() : inactiveColor());
        // A 1-point outline centred on the edge: half inside, half outside.
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.2f), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        left += rect.width();
    }
    // Painted last so that it lies over the segments, and taller than the track.
    painter.fillRect(QRectF(playheadOffset(totalWidth), 0, kPlayheadWidth, kHeight), Qt::white);
}

void TimelineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The playhead test is made now, because later seeks can move the playhead away from the
    // origin.
    m_press = Press { event->position(), isOnPlayhead(event->position().x()) };
}

void TimelineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press)
        return;
    const double travelled = (event->position() - m_press->origin).manhattanLength();
    // Once set this stays set, so returning to the origin before the release does not make the
    // press a click again.
    if (travelled >= QApplication::startDragDistance())
        m_press->moved = true;
    // Only horizontal travel starts a playhead drag; after that each move seeks, even back within
    // the threshold.
    if (m_press->onPlayhead
        && std::fabs(event->position().x() - m_press->origin.x()) >= kPlayheadDragThreshold)
        m_press->dragging = true;
    if (m_press->dragging)
        m_model.seek(time(event->position().x(), width()));
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_press)
        return;
    // Copied and cleared before the model is called, so whatever those calls trigger finds no
    // press in progress.
    const Press press = *m_press;
    m_press.reset();
    const QPointF at = event->position();
    const double top = (kHeight - kTrackHeight) / 2.0;
    const bool inTrack = at.y() >= top && at.y() < top + kTrackHeight;
    // A plain click on a segment switches it; the playhead drawn over it takes the click. Every
    // release seeks too, so one click on a segment both switches it and moves there.
    if (!press.moved && !press.dragging && !press.onPlayhead && inTrack) {
        // The press position picks the segment, so a slight slip across an edge still switches the
        // one that was pressed.
        if (const auto index = segmentAt(press.origin.x()))
            m_model.toggleSegment(m_model.segments()[*index].id);
    }
    m_model.seek(time(at.x(), width()));
}

void TimelineView::contextMenuEvent(QContextMenuEvent* event)
{
    const double top = (kHeight - kTrackHeight) / 2.0;
    if (event->pos().y() < top || event->pos().y() >= top + kTrackHeight)
        return;
    const auto index = segmentAt(event->pos().x());
    if (!index)
        return;
    const TimelineSegment segment = m_model.segments()[*index];
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("segmentMenu"));
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* action = menu->addAction(
        segment.isActive ? QStringLiteral("Disable Segment") : QStringLiteral("Enable Segment"));
    // Captures the identifier, not the index, since the segments may change while the menu is
    // open.
    connect(
        action, &QAction::triggered, this, [this, id = segment.id] { m_model.toggleSegment(id); });
    menu->popup(event->globalPos());
}

} // namespace qv::ui
