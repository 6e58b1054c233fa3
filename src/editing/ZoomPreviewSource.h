#pragma once
// What the editor preview's zoom state reads of its trimmer model: the zoom segments and the
// metadata (read only while the cache is built) and whether the user scrubs (read only while
// the video plays). Implemented by the model that owns the zoom state; main thread.

#include "model/RecordingMetadata.h"
#include "model/ZoomSegment.h"

#include <span>

namespace qv {

class ZoomPreviewSource {
public:
    virtual std::span<const ZoomSegment> zoomSegments() const = 0;
    // Nothing when no metadata is loaded.
    virtual const RecordingMetadata* metadata() const = 0;
    virtual bool isScrubbing() const = 0;

protected:
    ~ZoomPreviewSource() = default;
};

} // namespace qv
