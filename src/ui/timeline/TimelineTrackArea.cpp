/*
 * Shows the static layer's picture in a widget, with a spinner on top while the layer reports a
 * progress indicator, and sorts pointer input between the layer's items and the empty area. A
 * press records which of the two it hit; moves go to the layer only for an item, and the release
 * either finishes the item or reports a click through onClick. That record must be cleared
 * whenever a drag ends, also when the window loses activation or the widget hides.
 */
#include "ui/timeline/TimelineTrackArea.h"

#include "ui/timeline/ClockedTrimmerPlayheadView.h"
#include "ui/timeline/TimelineScrollEvent.h"
#include "ui/timeline/TimelineStyle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace qv::ui {

TimelineTrackArea::TimelineTrackArea(EditorPlaybackClock& clock, QWidget* parent)
    : QWidget(parent)
    , m_playhead(new ClockedTrimmerPlayheadView(clock, this))
    , m_spinner(new QTimer(this))
{
    setObjectName(QStringLiteral("timelineTrackArea"));
    // Qt no longer erases the widget before painting, so paintEvent has to cover each pixel of the
    // region itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in about a second. Only the indicator's rectangle is
        // repainted, not the whole track.
        m_spinnerStep = (m_spinnerStep + 1) % 12;
        if (const auto rect = m_layer.progressIndicator())
            update(rect->toAlignedRect());
    });
}

void TimelineTrackArea::setStaticView(TrimmerTimelineStaticView view)
{
    if (!m_layer.setView(std::move(view)))
        return;
    update();
    updateSpinner();
}

void TimelineTrackArea::updateSpinner()
{
    // The timer runs only while there is an indicator to show and the widget is visible. An active
    // timer is left alone, since starting it again would restart its interval and delay the next
    // step.
    const bool spin = m_layer.progressIndicator().has_value() && isVisible();
    if (spin && !m_spinner->isActive())
        m_spinner->start();
    else if (!spin)
        m_spinner->stop();
}

void TimelineTrackArea::resizeEvent(QResizeEvent*)
{
    if (onResized)
        onResized();
}

void TimelineTrackArea::showEvent(QShowEvent* event)
{
    updateSpinner();
    QWidget::showEvent(event);
}

void TimelineTrackArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QColor ground = timelineStyle::controlBackground(palette());
    const QPixmap& picture = m_layer.picture(palette(), devicePixelRatioF());
    const QRectF covered(QPointF(0, 0), picture.deviceIndependentSize());
    // Rectangle by rectangle: where the timeline's rounded corners make the region uneven, the
    // raster engine would blend every row of the picture through a clip of many pieces.
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        // The picture is opaque where its ground is: the ground is filled only around it.
        if (ground.alpha() == 255) {
            // Two strips that don't overlap: with a 600 by 80 picture in an 800 by 100 widget, the
            // right one is 200 wide over the full height, the lower one 600 by 20.
            painter.fillRect(
                QRectF(covered.right(), 0, width() - covered.right(), height()), ground);
            painter.fillRect(
                QRectF(0, covered.bottom(), covered.width(), height() - covered.bottom()), ground);
        } else {
            // A translucent ground shows through the picture, so it is laid under all of it.
            painter.fillRect(rect(), ground);
        }
        painter.drawPixmap(QPointF(0, 0), picture);
    }
    painter.setClipping(false);
    if (const auto rect = m_layer.progressIndicator()) {
        // The desktop's spinning indicator: twelve spokes fading behind the leading one.
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c = rect->center();
        const double r = rect->width() / 2;
        for (int i = 0; i < 12; ++i) {
            // How many steps ago the spoke led. At step 2, spoke 2 has age 0 and full opacity,
            // spoke 1 age 1 and 0.93, spoke 3 age 11 and 0.23. Adding 12 keeps the remainder from
            // going negative.
            const double age = (m_spinnerStep - i + 12) % 12;
            const double angle = i * M_PI / 6;
            // Spoke 0 points up, as y grows downwards, and the angles run clockwise.
            const QPointF dir(std::sin(angle), -std::cos(angle));
            painter.setPen(QPen(
                timelineStyle::withOpacity(timelineStyle::secondary(palette()), 1.0 - age * 0.07),
                1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(c + dir * r * 0.45, c + dir * r * 0.9);
        }
    }
}

void TimelineTrackArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressAt = event->position();
    // A press on empty area is remembered too, since only the release can tell whether it was a
    // click.
    m_press = m_layer.press(m_pressAt) ? Press::item : Press::area;
    update();
}

void TimelineTrackArea::mouseMoveEvent(QMouseEvent* event)
{
    if (m_press == Press::item)
        m_layer.move(event->position());
}

void TimelineTrackArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_press == Press::none)
        return;
    // The distance is the sum of both axes: 3 across and 4 down count as 7.
    const bool click
        = (event->position() - m_pressAt).manhattanLength() < QApplication::startDragDistance();
    // Cleared before the callbacks run, so that an endDrags they cause finds no press left to
    // cancel.
    const Press press = std::exchange(m_press, Press::none);
    if (press == Press::item) {
        m_layer.release(event->position(), click);
        update();
    } else if (click && onClick) {
        onClick(event->position().x());
    }
}

void TimelineTrackArea::contextMenuEvent(QContextMenuEvent* event)
{
    const auto id = m_layer.segmentAt(event->pos());
    if (!id)
        return;
    bool active = true;
    for (const VideoSegment& segment : m_layer.view().segments)
        if (segment.id() == *id)
            active = segment.isActive();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("segmentMenu"));
    QAction* toggle = menu.addAction(
        active ? QStringLiteral("Disable Segment (Cut)") : QStringLiteral("Enable Segment (Keep)"));
    // The callback is copied because the menu runs its own event loop, during which setStaticView
    // may replace the view. Closing the menu without a choice returns null and toggles nothing.
    const auto toggleSegment = m_layer.view().onToggleSegment;
    if (menu.exec(event->globalPos()) == toggle && toggleSegment)
        toggleSegment(*id);
}

void TimelineTrackArea::wheelEvent(QWheelEvent* event)
{
    const TimelineScrollEvent scroll = TimelineScrollEvent::from(*event);
    // Only inside the track: a point on the right edge belongs to whatever lies beyond.
    const bool inside = scroll.locationX >= 0 && scroll.locationX < width();
    if (inside && onScroll && onScroll(scroll))
        event->accept();
    else
        event->ignore();
}

void TimelineTrackArea::endDrags()
{
    if (m_press == Press::item)
        m_layer.cancel();
    m_press = Press::none;
    m_playhead->endDrag();
}

void TimelineTrackArea::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        m_layer.invalidate();
        update();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // A release may never arrive once another window is active, so the drag ends here.
        endDrags();
    }
    QWidget::changeEvent(event);
}

void TimelineTrackArea::hideEvent(QHideEvent* event)
{
    endDrags();
    // Stopped directly; showEvent starts it again if the indicator is still there.
    m_spinner->stop();
    QWidget::hideEvent(event);
}

} // namespace qv::ui
