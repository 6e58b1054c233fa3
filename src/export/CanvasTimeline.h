#pragma once
// An edited export's frames for times asked in any order, as the trimmer's preview asks for them:
// the layout of the export's frame that shows a time (the last frame at or before it), from the
// look the export takes, the zoom as its frames step it (ExportZoomTimeline), the recorded
// cursor and the camera picture's shrink at that frame's time. The preview draws what the
// export writes, scaled.
//
// A timeline made after another takes over the other's zoom and cursor renderer where they
// serve it unchanged: changing the padding, the shadows or the camera does not replay the zoom
// or build the cursor again. A change of zoom segments replays only from where the changed
// segments act, and past them only until it meets the replay from before (ExportZoomTimeline).
//
// Thread: one consumer.

#include "editing/CursorOverlayRenderer.h"
#include "export/CanvasLayout.h"
#include "export/ExportZoomTimeline.h"
#include "export/RoundedCameraCompositorSettings.h"
#include "platform/core/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace qv {

class CanvasTimeline {
public:
    struct Source {
        RoundedCameraCompositorSettings look;
        platform::Size renderSize;
        platform::Size screenSize;
        std::optional<platform::Size> cameraSize; // the camera is drawn when present
        bool composited = true; // false: the export's plain path, without the compositor
        // The camera movie's end: from there on frames have no camera picture, as the export's.
        std::optional<double> cameraEnd;
    };

    explicit CanvasTimeline(Source source, const CanvasTimeline* previous = nullptr);
    ~CanvasTimeline();

    const Source& source() const { return *m_source; }
    // The output frame that shows `time`.
    static std::int64_t frameAt(double time);
    CanvasLayout at(double time);
    const ExportZoomTimeline& zoom() const { return *m_zoom; }

private:
    const CursorOverlayRenderer& cursor();

    std::shared_ptr<const Source> m_source;
    std::shared_ptr<ExportZoomTimeline> m_zoom;
    // Made at the first frame that draws the cursor, with the look it was made for.
    std::shared_ptr<const CursorOverlayRenderer> m_cursor;
    std::shared_ptr<const Source> m_cursorSource;
};

} // namespace qv
