/*
 * Joins the trimmer's model and selection to the strip, ruler and tracks. Input handlers read
 * times from m_displayed, the viewport on screen, but change the stored m_viewport through
 * changeViewport. That ends in evaluate, which derives m_displayed afresh and pushes everything to
 * the children. Changes signalled by the model, player or selection lead to evaluate as well.
 * Playhead drags go round it: they update the model's scrubbing and the playhead alone.
 */
#include "ui/timeline/TrimmerTimelineView.h"

#include "editing/VideoTrimmerViewModel.h"
#include "ui/timeline/ClockedTrimmerPlayheadView.h"
#include "ui/timeline/TimelineScrollEvent.h"
#include "ui/timeline/TimelineStyle.h"
#include "ui/timeline/TimelineTrackArea.h"
#include "ui/timeline/TrimmerTimeRulerView.h"
#include "ui/timeline/TrimmerTimelineNavigationBar.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerTime.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv::ui {

// Keeps references to the model and the selection, so both must outlive the widget. The callbacks
// are wired before the first appear or evaluate at the end.
TrimmerTimelineView::TrimmerTimelineView(VideoTrimmerViewModel& model, TrimmerSelection& selection,
    std::function<void()> onPlaybackPausedByScrub, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_selection(selection)
    , m_onPausedByScrub(std::move(onPlaybackPausedByScrub))
    , m_navigation(new TrimmerTimelineNavigationBar(this))
    , m_ruler(new TrimmerTimeRulerView(this))
    , m_tracks(new TimelineTrackArea(model.playbackClock(), this))
{
    setObjectName(QStringLiteral("trimmerTimeline"));
    setAccessibleName(QStringLiteral("Timeline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navigation->setFixedHeight(kNavigationHeight);
    m_ruler->setFixedHeight(kRulerHeight);
    layout->addWidget(m_navigation);
    layout->addWidget(m_ruler);
    layout->addWidget(m_tracks, 1);

    connect(m_navigation, &TrimmerTimelineNavigationBar::fitRequested, this, [this] {
        changeViewport([this](TimelineViewport& v) { v.fitToDuration(totalDuration()); });
    });
    // Takes the centre from the viewport on screen: a window of 10 to 30 s zooms around 20.
    // Zooming out uses the inverse factor, 1 / 1.6 = 0.625.
    auto zoomAroundCentre = [this](double factor) {
        const double centre = m_displayed.visibleStart + m_displayed.visibleDuration() / 2;
        changeViewport([&](TimelineViewport& v) { v.zoom(factor, centre); });
    };
    connect(m_navigation, &TrimmerTimelineNavigationBar::zoomInRequested, this,
        [zoomAroundCentre] { zoomAroundCentre(kZoomStep); });
    connect(m_navigation, &TrimmerTimelineNavigationBar::zoomOutRequested, this,
        [zoomAroundCentre] { zoomAroundCentre(1 / kZoomStep); });
    // A quarter of the window per press: 5 s for a window of 20 s.
    auto panByQuarter = [this](double direction) {
        const double shift = direction * 0.25 * m_displayed.visibleDuration();
        changeViewport([&](TimelineViewport& v) { v.pan(shift); });
    };
    connect(m_navigation, &TrimmerTimelineNavigationBar::panLeftRequested, this,
        [panByQuarter] { panByQuarter(-1); });
    connect(m_navigation, &TrimmerTimelineNavigationBar::panRightRequested, this,
        [panByQuarter] { panByQuarter(1); });

    m_tracks->onClick = [this](double x) { click(x); };
    m_tracks->onScroll = [this](const TimelineScrollEvent& e) { return handleTimelineScroll(e); };
    // The track width enters the snapshot and the playhead's state, so a resize needs a new
    // evaluation.
    m_tracks->onResized = [this] { evaluate(); };
    m_tracks->playhead().onDragChanged = [this](double x) { playheadDragChanged(x); };
    m_tracks->playhead().onDragEnded = [this](double x) { playheadDragEnded(x); };

    const auto again = [this] { evaluate(); };
    // The braced list needs signals of one pointer type, so those of other classes are connected
    // separately below.
    for (auto signal :
        { &VideoTrimmerViewModel::waveformSamplesChanged,
            &VideoTrimmerViewModel::isGeneratingWaveformChanged,
            &VideoTrimmerViewModel::segmentsChanged, &VideoTrimmerViewModel::zoomSegmentsChanged,
            &VideoTrimmerViewModel::zoomKeyframesChanged, &VideoTrimmerViewModel::metadataChanged })
        connect(&m_model, signal, this, again);
    connect(&m_model.playerView(), &platform::PlayerView::playerChanged, this, again);
    connect(&m_selection, &TrimmerSelection::changed, this, again);
    // The timeline shows once the recording has loaded, and starts afresh when it loads again.
    connect(&m_model, &VideoTrimmerViewModel::isLoadingChanged, this, [this] {
        // Clearing m_appeared first keeps evaluate from adjusting the fresh viewport to a new
        // duration. The drag is dropped too, so a pointer move after the reload begins scrubbing
        // anew.
        if (m_model.isLoading()) {
            m_appeared = false;
            m_isDragging = false;
            m_dragPreviewTime.reset();
            m_viewport = TimelineViewport();
            evaluate();
        } else {
            appear();
        }
    });
    if (!m_model.isLoading())
        appear();
    else
        evaluate();
}

// Turns NaN, infinite and negative durations into 0. NaN would also differ from itself and make
// evaluate see a changed duration every time.
double TrimmerTimelineView::totalDuration() const
{
    const double d = trimmerTime::totalDuration(m_model);
    return std::isfinite(d) && d > 0 ? d : 0;
}

// Stores the duration before evaluating, so that evaluate finds it unchanged and leaves the fitted
// viewport alone.
void TrimmerTimelineView::appear()
{
    m_appeared = true;
    m_lastDuration = totalDuration();
    m_viewport.fitToDuration(m_lastDuration);
    evaluate();
}

double TrimmerTimelineView::trackWidth() const
{
    return m_tracks->width();
}

// The change runs at once, which is why callers may capture locals by reference. They work out
// anchors and shifts beforehand, because evaluate replaces m_displayed.
void TrimmerTimelineView::changeViewport(const std::function<void(TimelineViewport&)>& change)
{
    change(m_viewport);
    evaluate();
}

// Rebuilds the whole snapshot from the model each time; nothing is patched in place, so it may be
// called at any moment after construction, also while loading.
void TrimmerTimelineView::evaluate()
{
    const double duration = totalDuration();
    // Until the timeline has appeared, the viewport is left for appear to fit.
    if (m_appeared && duration != m_lastDuration)
        m_viewport.setDuration(duration);
    m_lastDuration = duration;
    m_displayed = m_viewport.normalized(duration);
    const double width = trackWidth();

    m_navigation->setState(m_displayed, duration);
    m_ruler->setState(duration, m_displayed);

    TrimmerTimelineStaticView view;
    view.waveformSamples = m_model.waveformSamples();
    view.isGeneratingWaveform = m_model.isGeneratingWaveform();
    view.segments = m_model.segments();
    view.zoomSegments = m_model.zoomSegmentList();
    view.zoomKeyframes = m_model.zoomKeyframes();
    if (const RecordingMetadata* metadata = m_model.metadata()) {
        view.zoomEvents = metadata->zoomEvents;
        view.cameraKeyframes = metadata->cameraPositions;
    }
    // Computed after the vectors are filled, since equality looks at the signatures and not at the
    // events. Without metadata both cover empty vectors.
    view.zoomEventsSignature = TimelineEventSignature(view.zoomEvents);
    view.cameraKeyframesSignature = TimelineEventSignature(view.cameraKeyframes);
    view.totalDuration = duration;
    view.totalWidth = width;
    view.viewport = m_displayed;
    view.selectedZoomSegmentId = m_selection.selectedZoomSegmentId();
    view.selectedZoomKeyframeId = m_selection.selectedZoomKeyframeId();
    // The callbacks hold only this, so those of an older, equal snapshot work just as well. None
    // redraws by itself: the new state comes back through the signals connected in the
    // constructor.
    view.onToggleSegment = [this](const Uuid& id) { m_model.toggleSegment(id); };
    view.onSelectZoomSegment
        = [this](std::optional<Uuid> id) { m_selection.setSelectedZoomSegmentId(id); };
    view.onSelectZoomKeyframe
        = [this](std::optional<Uuid> id) { m_selection.setSelectedZoomKeyframeId(id); };
    view.onAddZoomSegment = [this](double time) { addZoomSegment(time); };
    view.onMoveZoomSegment = [this](const Uuid& id, double t) { m_model.moveSegment(id, t); };
    view.onResizeZoomSegmentStart
        = [this](const Uuid& id, double t) { m_model.resizeSegmentStart(id, t); };
    view.onResizeZoomSegmentEnd
        = [this](const Uuid& id, double t) { m_model.resizeSegmentEnd(id, t); };
    // Read before the move below, which leaves view without its rows.
    const int layerHeight = view.height();
    m_tracks->setStaticView(std::move(view));
    // Passing the preview time along keeps the playhead under the pointer when an evaluation falls
    // within a drag.
    m_tracks->playhead().setState(m_displayed, width, m_dragPreviewTime);

    // The tracks need their rows; the timeline keeps at least its own 200 points.
    const int height = std::max(kMinimumHeight, kNavigationHeight + kRulerHeight + layerHeight);
    // A new height can resize the tracks and lead back here through onResized; the unchanged
    // height then ends the round. Strip, ruler and segment row need 30 + 28 + 81 = 139 and get
    // 200, while zoom segments and a camera row make it 241.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

// Finds the new segment by comparing ids before and after: A, C turning into A, B, C selects B. If
// the model adds none, the selection stays as it was.
void TrimmerTimelineView::addZoomSegment(double time)
{
    std::vector<Uuid> before;
    for (const ZoomSegment& s : m_model.zoomSegmentList())
        before.push_back(s.id);
    m_model.addZoomSegment(time, ZoomSegment::kDefaultDuration, 2.0);
    // The new segment is selected, wherever the model's start-time order put it.
    for (const ZoomSegment& s : m_model.zoomSegmentList()) {
        if (std::find(before.begin(), before.end(), s.id) == before.end()) {
            m_selection.setSelectedZoomSegmentId(s.id);
            return;
        }
    }
}

bool TrimmerTimelineView::handleTimelineScroll(const TimelineScrollEvent& event)
{
    const double duration = totalDuration();
    const double width = trackWidth();
    if (!(duration > 0) || !(width > 0))
        return false;
    const double dx = event.scrollingDeltaX, dy = event.scrollingDeltaY;
    // Tested before Shift, so both keys together zoom.
    if (event.modifierFlags & Qt::ControlModifier) {
        // The larger axis counts, and a horizontal delta is negated.
        const double delta = std::abs(dx) < std::abs(dy) ? dy : -dx;
        // Tiny deltas are used up without moving anything, so they do not reach another handler.
        if (!(std::abs(delta) > 0.1))
            return true;
        // A delta of 10 gives exp(0.1), about 1.105, and -10 its inverse, so equal turns cancel
        // out. The clamp takes hold beyond about 69 either way.
        const double factor = std::clamp(std::exp(0.01 * delta), 0.5, 2.0);
        const double anchor = m_displayed.xToTime(event.locationX, width);
        changeViewport([&](TimelineViewport& v) { v.zoom(factor, anchor); });
        return true;
    }
    double delta = 0;
    if (std::abs(dy) < std::abs(dx))
        delta = dx;
    else if (event.modifierFlags & Qt::ShiftModifier)
        delta = dy;
    else
        return false;
    // A mostly vertical scroll without Shift has already returned false, which leaves it to
    // whoever else handles scrolling.
    if (!(std::abs(delta) > 0.1))
        return true;
    // Scales points to seconds: a delta of 50 on a 500-point track with 60 s visible pans by -6 s.
    const double shift = -(delta / width) * m_displayed.visibleDuration();
    changeViewport([&](TimelineViewport& v) { v.pan(shift); });
    return true;
}

// Drags have no start callback, so the first move after m_isDragging was cleared begins the
// scrubbing. The pause callback runs only if beginScrubbing returns true.
void TrimmerTimelineView::playheadDragChanged(double x)
{
    const double t = m_displayed.xToTime(x, trackWidth());
    if (!m_isDragging) {
        m_isDragging = true;
        if (m_model.beginScrubbing(t) && m_onPausedByScrub)
            m_onPausedByScrub();
    }
    m_dragPreviewTime = t;
    m_model.updateScrubbing(t);
    // Updates the playhead directly, which spares a full snapshot for every pointer move.
    m_tracks->playhead().setState(m_displayed, trackWidth(), m_dragPreviewTime);
}

// The preview is dropped after the model has the final time, so an evaluation set off by
// endScrubbing still shows the playhead where it was released.
void TrimmerTimelineView::playheadDragEnded(double x)
{
    m_isDragging = false;
    const double t = m_displayed.xToTime(x, trackWidth());
    m_model.endScrubbing(t);
    m_dragPreviewTime.reset();
    m_tracks->playhead().setState(m_displayed, trackWidth(), m_dragPreviewTime);
}

// Runs the pause callback on each click before seeking, without asking the model first as a drag
// does.
void TrimmerTimelineView::click(double x)
{
    const double t = m_displayed.xToTime(x, trackWidth());
    if (m_onPausedByScrub)
        m_onPausedByScrub();
    m_model.timelineClickSeek(t);
}

// The mask depends on the size, so it is built anew here. It clips the children to the rounded
// corners too, and toPolygon rounds it to whole pixels.
void TrimmerTimelineView::resizeEvent(QResizeEvent*)
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 6, 6);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

// Fills the ground beneath the children, which Qt paints after their parent.
void TrimmerTimelineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), timelineStyle::controlBackground(palette()));
}

} // namespace qv::ui
