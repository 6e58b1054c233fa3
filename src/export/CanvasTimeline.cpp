/*
 * Answers what the output shows at a given time by snapping the time to a frame, reading the zoom
 * at that frame and passing both to CanvasLayout. The source is fixed at construction; an edit
 * means making a new timeline from the previous one, which shares the zoom and cursor objects that
 * still fit. The cursor renderer is otherwise built on first use.
 */
#include "export/CanvasTimeline.h"

#include "export/ExportZoom.h"

#include <cmath>
#include <limits>

namespace qv {

namespace {

// The look's part that a zoom timeline reads, kept alive with it.
std::shared_ptr<const RoundedCameraCompositorSettings> lookOf(
    const std::shared_ptr<const CanvasTimeline::Source>& source)
{
    // Shares ownership of the whole source while pointing at its look, so no copy is made and the
    // source lives as long as this pointer.
    return { source, &source->look };
}

} // namespace

CanvasTimeline::CanvasTimeline(Source source, const CanvasTimeline* previous)
    : m_source(std::make_shared<const Source>(std::move(source)))
{
    const RoundedCameraCompositorSettings& look = m_source->look;
    // The same zoom object then belongs to both timelines, so they must not be used from different
    // threads.
    if (previous && previous->m_zoom->serves(look, m_source->renderSize))
        m_zoom = previous->m_zoom;
    else if (previous)
        m_zoom = std::make_shared<ExportZoomTimeline>(
            lookOf(m_source), m_source->renderSize, *previous->m_zoom);
    else
        m_zoom = std::make_shared<ExportZoomTimeline>(lookOf(m_source), m_source->renderSize);
    if (previous && previous->m_cursor) {
        const RoundedCameraCompositorSettings& before = previous->m_cursorSource->look;
        // These three are all that the renderer is built from. Its source moves along with it, so
        // the next timeline compares against the look it was really made with.
        if (before.cursorOverlaySettings == look.cursorOverlaySettings
            && before.cursorPositions == look.cursorPositions
            && before.clickEvents == look.clickEvents) {
            m_cursor = previous->m_cursor;
            m_cursorSource = previous->m_cursorSource;
        }
    }
}

const CursorOverlayRenderer& CanvasTimeline::cursor()
{
    if (!m_cursor) {
        const RoundedCameraCompositorSettings& look = m_source->look;
        m_cursor = std::make_shared<const CursorOverlayRenderer>(
            look.cursorOverlaySettings, look.cursorPositions, look.clickEvents);
        m_cursorSource = m_source;
    }
    return *m_cursor;
}

CanvasTimeline::~CanvasTimeline() = default;

std::int64_t CanvasTimeline::frameAt(double time)
{
    // A millionth of a frame of slack: a time given as a frame's own (8.1 s) stays in it.
    const double frame = std::floor(time / ExportZoom::kFrameStep + 1e-6);
    // Written so that NaN, as well as zero and negative times, gives frame 0.
    if (!(frame > 0))
        return 0;
    // Converting a double beyond the range of int64 is undefined, so huge and infinite times get a
    // fixed large frame.
    return frame < 9.0e18 ? static_cast<std::int64_t>(frame)
                          : std::numeric_limits<std::int64_t>::max() / 2;
}

CanvasLayout CanvasTimeline::at(double time)
{
    const std::int64_t frame = frameAt(time);
    const double t = ExportZoom::frameTime(frame);
    const Source& source = *m_source;
    const ZoomState zoom = m_zoom->at(frame);
    if (!source.composited) {
        CanvasLayout::Moment moment;
        moment.screenSize = source.screenSize;
        moment.zoom = zoom;
        return CanvasLayout::plain(source.renderSize, moment);
    }
    // A frame exactly at the camera's end already has no camera picture, and a stacked look then
    // changes to the standard layout.
    const bool cameraEnded = source.cameraEnd && !(t < *source.cameraEnd);
    return CanvasLayout::of(source.look, source.renderSize,
        CanvasLayout::Moment::at(source.look, t, source.screenSize,
            cameraEnded ? std::nullopt : source.cameraSize, zoom,
            [this]() -> const CursorOverlayRenderer& { return cursor(); }));
}

} // namespace qv
