#pragma once
// Where the trimmer's preview puts its canvas, in the preview's points: fitted to the output's
// aspect. What the canvas shows is the export's frame (CanvasLayout).
// Pure: any thread.

#include "editing/OutputRatio.h"
#include "platform/core/Geometry.h"

#include <QSizeF>

namespace qv::ui {

struct TrimmerSettings;

namespace previewGeometry {

// Width over height, the height taken as at least 1.
double aspectOf(platform::Size natural);
// The output's ratio, as the edited export takes it: 9:16 for the vertical stack (with or
// without its camera panel), else the chosen one.
OutputAspectRatio outputAspect(const TrimmerSettings& settings);
// The canvas aspect: the output's ratio, or the movie's for the original.
double targetAspect(const TrimmerSettings& settings, platform::Size natural);
// The largest rectangle of `aspect` that fits `area`, touching it on two sides.
QSizeF previewSize(QSizeF area, double aspect);

} // namespace previewGeometry
} // namespace qv::ui
