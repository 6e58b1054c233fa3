/*
 * Keeps the timeline's slow-changing rows as one picture and routes presses to the segment or lane
 * under the pointer. setView() only stores a new view; prepare() makes it the drawn one and hands
 * it to the lanes, when a picture or a hit test next needs it. picture() then redraws only if
 * something changed. A press is remembered as either a segment or a lane until release() or
 * cancel() ends it.
 */
#include "ui/timeline/TimelineStaticLayer.h"

#include "ui/timeline/TimelineStyle.h"
#include "ui/timeline/TrimmerCameraKeyframesTrackView.h"
#include "ui/timeline/TrimmerWaveformShape.h"
#include "ui/timeline/TrimmerZoomEventsTrackView.h"
#include "ui/timeline/TrimmerZoomKeyframesTrackView.h"
#include "ui/timeline/TrimmerZoomSegmentsTrackView.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <utility>

namespace qv::ui {

using View = TrimmerTimelineStaticView;

TimelineStaticLayer::TimelineStaticLayer()
    : m_zoomSegments(std::make_unique<TrimmerZoomSegmentsTrackView>())
    , m_zoomKeyframes(std::make_unique<TrimmerZoomKeyframesTrackView>())
    , m_zoomEvents(std::make_unique<TrimmerZoomEventsTrackView>())
    , m_camera(std::make_unique<TrimmerCameraKeyframesTrackView>())
{
}

TimelineStaticLayer::~TimelineStaticLayer() = default;

// The newest view, drawn or not, so the row rectangles are right as soon as setView() returns.
const TrimmerTimelineStaticView& TimelineStaticLayer::view() const
{
    return m_pending ? *m_pending : m_drawn;
}

bool TimelineStaticLayer::setView(TrimmerTimelineStaticView view)
{
    if (view == this->view())
        return false;
    m_pending = std::move(view);
    m_dirty = true;
    return true;
}

// Does nothing without a waiting view. m_dirty stays set, so a hit test that prepares the view
// first does not cost picture() its redraw.
void TimelineStaticLayer::prepare()
{
    if (!m_pending)
        return;
    // Read before the move below overwrites the old view: the resets compare old rows with new
    // ones.
    const View::ZoomRow before = m_drawn.zoomRow();
    const bool hadCamera = m_drawn.showsCameraRow();
    m_drawn = std::move(*m_pending);
    m_pending.reset();
    // A lane that leaves the layer forgets its highlight, as a lane shown anew starts without.
    if (before == View::ZoomRow::events && m_drawn.zoomRow() != View::ZoomRow::events)
        m_zoomEvents->reset();
    if (hadCamera && !m_drawn.showsCameraRow())
        m_camera->reset();
    const double w = m_drawn.totalWidth;
    // Lanes without a row are prepared too. A marker lane keeps positions into the view's lists,
    // and those have to be found again whenever m_drawn changes.
    m_zoomSegments->prepare(m_drawn, QSizeF(w, View::kZoomRowHeight));
    m_zoomKeyframes->prepare(m_drawn, QSizeF(w, View::kZoomRowHeight));
    m_zoomEvents->prepare(m_drawn, QSizeF(w, View::kZoomEventsRowHeight));
    m_camera->prepare(m_drawn, QSizeF(w, View::kCameraRowHeight));
}

TimelineLane* TimelineStaticLayer::zoomLane() const
{
    switch (m_drawn.zoomRow()) {
    case View::ZoomRow::segments:
        return m_zoomSegments.get();
    case View::ZoomRow::keyframes:
        return m_zoomKeyframes.get();
    case View::ZoomRow::events:
        return m_zoomEvents.get();
    case View::ZoomRow::none:
        break;
    }
    return nullptr;
}

QRectF TimelineStaticLayer::segmentRow() const
{
    return { 0, 0, view().totalWidth, double(View::kSegmentRowHeight) };
}

std::optional<QRectF> TimelineStaticLayer::zoomRow() const
{
    const View& v = view();
    const double top = View::kSegmentRowHeight + View::kDivider;
    switch (v.zoomRow()) {
    case View::ZoomRow::segments:
    case View::ZoomRow::keyframes:
        return QRectF(0, top, v.totalWidth, View::kZoomRowHeight);
    case View::ZoomRow::events:
        return QRectF(0, top, v.totalWidth, View::kZoomEventsRowHeight);
    case View::ZoomRow::none:
        break;
    }
    return std::nullopt;
}

std::optional<QRectF> TimelineStaticLayer::cameraRow() const
{
    if (!view().showsCameraRow())
        return std::nullopt;
    const auto zoom = zoomRow();
    // Without a zoom row the camera row moves up into its place, right below the segment row's
    // divider.
    const double top
        = zoom ? zoom->bottom() + View::kDivider : View::kSegmentRowHeight + View::kDivider;
    return QRectF(0, top, view().totalWidth, View::kCameraRowHeight);
}

std::optional<QRectF> TimelineStaticLayer::progressIndicator() const
{
    const View& v = view();
    // Shows only while samples are being made and none have arrived; the first samples replace it.
    if (!v.waveformSamples.empty() || !v.isGeneratingWaveform)
        return std::nullopt;
    // The desktop's 32-point indicator at half size, at the row's leading edge.
    const double side = 16;
    return QRectF(0, (View::kSegmentRowHeight - side) / 2, side, side);
}

const QPixmap& TimelineStaticLayer::picture(const QPalette& palette, qreal devicePixelRatio)
{
    prepare();
    // Rounded up so that a fractional size keeps its last pixels: 100.5 points at a ratio of 1.5
    // are 150.75, hence 151 pixels. A negative width counts as 0.
    const QSize size(int(std::ceil(std::max(0.0, m_drawn.totalWidth) * devicePixelRatio)),
        int(std::ceil(m_drawn.height() * devicePixelRatio)));
    if (!m_dirty && m_picture.size() == size && m_picture.devicePixelRatio() == devicePixelRatio)
        return m_picture;
    m_dirty = false;
    ++m_drawCount;
    if (m_picture.size() != size)
        m_picture = QPixmap(size);
    // Set before painting, so that draw() can work in points whatever the screen's ratio.
    m_picture.setDevicePixelRatio(devicePixelRatio);
    // The pixmap is reused when its size stays the same, so the previous drawing has to be wiped.
    m_picture.fill(Qt::transparent);
    // A width of 0 gives a null pixmap, which a QPainter cannot paint on.
    if (!m_picture.isNull()) {
        QPainter painter(&m_picture);
        draw(painter, palette);
    }
    return m_picture;
}

// Needs prepare() to have run, as picture() does: with no view waiting, the row rectangles, which
// go by view(), and m_drawn describe the same view.
void TimelineStaticLayer::draw(QPainter& painter, const QPalette& palette)
{
    const View& v = m_drawn;
    const double w = v.totalWidth;
    const QColor ground = timelineStyle::controlBackground(palette);
    painter.fillRect(QRectF(0, 0, w, v.height()), ground);

    // The segment row: gray, the waveform, a bar per visible keep or cut segment.
    const QRectF row = segmentRow();
    painter.fillRect(
        row, timelineStyle::blendedOver(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.1f), ground));
    if (!v.waveformSamples.empty()) {
        const QRectF wave = row.adjusted(0, 4, 0, -4);
        const TrimmerWaveformShape shape { v.waveformSamples, v.totalDuration, v.viewport };
        painter.drawImage(QPointF(0, 0),
            shape.picture(wave, painter.device()->devicePixelRatio(),
                timelineStyle::withOpacity(timelineStyle::blue(), 0.6)));
    }
    for (const VideoSegment& segment : v.segments) {
        const auto span = v.viewport.visibleIntersection(
            segment.startTimeInSeconds(), segment.endTimeInSeconds(), w);
        if (!span)
            continue;
        const QRectF bar(span->x, 0, span->width, row.height());
        painter.fillRect(bar,
            segment.isActive() ? timelineStyle::withOpacity(timelineStyle::blue(), 0.1)
                               : timelineStyle::withOpacity(timelineStyle::red(), 0.3));
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.1f), 1));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the pen's width, so the line stays inside the bar: for a bar from 10 to
        // 30 it runs along 10.5 and 29.5 and covers 10–11 and 29–30.
        painter.drawRect(bar.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QColor divider = palette.color(QPalette::Mid);
    painter.fillRect(QRectF(0, row.bottom(), w, View::kDivider), divider);

    // Shifts the painter so the lane paints from its own top left corner. The restore also drops
    // the clip and the shift, which the divider needs, as it lies below the lane in the layer's
    // coordinates.
    auto drawLane = [&](TimelineLane& lane, const QRectF& rect) {
        painter.save();
        painter.translate(rect.topLeft());
        const QRectF local(QPointF(0, 0), rect.size());
        timelineStyle::paintLaneFrame(painter, local, lane.name(), palette);
        if (lane.clipsItems())
            painter.setClipRect(local);
        painter.setRenderHint(QPainter::Antialiasing);
        lane.paintItems(painter);
        painter.restore();
        painter.fillRect(QRectF(0, rect.bottom(), w, View::kDivider), divider);
    };
    // zoomLane() is null in the same case in which zoomRow() is empty, so the rectangle is there
    // whenever a lane is.
    if (auto* lane = zoomLane())
        drawLane(*lane, *zoomRow());
    if (const auto camera = cameraRow())
        drawLane(*m_camera, *camera);
}

// The first segment in the list that covers the point wins; a point in a gap or outside the
// segment row gives none.
std::optional<Uuid> TimelineStaticLayer::segmentAt(QPointF point)
{
    prepare();
    if (!segmentRow().contains(point))
        return std::nullopt;
    for (const VideoSegment& segment : m_drawn.segments) {
        const auto span = m_drawn.viewport.visibleIntersection(
            segment.startTimeInSeconds(), segment.endTimeInSeconds(), m_drawn.totalWidth);
        // The right edge is left out, so of two bars at 0–50 and 50–100, x = 50 belongs to the
        // second alone.
        if (span && point.x() >= span->x && point.x() < span->x + span->width)
            return segment.id();
    }
    return std::nullopt;
}

// Ends any earlier press first, so at most one is under way. segmentAt() comes before the lanes
// also because it runs prepare(), which zoomLane() and the lanes' hit tests depend on.
bool TimelineStaticLayer::press(QPointF point)
{
    cancel();
    if ((m_pressedSegment = segmentAt(point)))
        return true;
    const auto route = [&](TimelineLane* lane, const std::optional<QRectF>& rect) {
        if (!lane || !rect || !rect->contains(point) || !lane->press(point - rect->topLeft()))
            return false;
        // Stored only once the lane has taken the press. The origin is kept with it, so moves and
        // the release are converted with the same offset even if the rows shift meanwhile.
        m_pressedLane = lane;
        m_laneOrigin = rect->topLeft();
        return true;
    };
    return route(zoomLane(), zoomRow())
        || route(m_drawn.showsCameraRow() ? m_camera.get() : nullptr, cameraRow());
}

void TimelineStaticLayer::move(QPointF point)
{
    if (m_pressedLane)
        m_pressedLane->move(point - m_laneOrigin);
}

void TimelineStaticLayer::release(QPointF point, bool click)
{
    if (const auto segment = m_pressedSegment) {
        // Cleared before the callback, so a call back into the layer finds no press under way.
        m_pressedSegment.reset();
        if (click && m_drawn.onToggleSegment)
            m_drawn.onToggleSegment(*segment);
        return;
    }
    if (TimelineLane* lane = std::exchange(m_pressedLane, nullptr)) {
        // A selection the lane keeps to itself is not part of the view, so setView() cannot notice
        // it; the flag forces the redraw.
        if (lane->release(point - m_laneOrigin, click))
            m_dirty = true;
    }
}

void TimelineStaticLayer::cancel()
{
    m_pressedSegment.reset();
    if (TimelineLane* lane = std::exchange(m_pressedLane, nullptr))
        lane->cancel();
}

} // namespace qv::ui
