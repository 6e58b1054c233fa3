/*
 * Copies the model's edits and the given settings into one value; the initializers must follow the
 * struct's field order.
 */
#include "ui/trimmer/TrimmerExportInputs.h"

#include "editing/VideoTrimmerViewModel.h"

namespace qv::ui {

TrimmerExportInputs TrimmerExportInputs::of(
    const VideoTrimmerViewModel& model, const TrimmerSettings& settings)
{
    return { model.segments(), model.zoomSegmentList(), model.zoomKeyframes(),
        model.cursorOverlaySettings(), model.backgroundEnabled(), model.backgroundSettings(),
        settings };
}

} // namespace qv::ui
