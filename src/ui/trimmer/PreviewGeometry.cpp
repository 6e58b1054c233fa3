/*
 * Works out the output's aspect and fits a canvas of that aspect into the preview area.
 */
#include "ui/trimmer/PreviewGeometry.h"

#include "ui/trimmer/TrimmerSettings.h"

#include <algorithm>

namespace qv::ui::previewGeometry {

double aspectOf(platform::Size natural)
{
    return natural.width / std::max(1.0, natural.height);
}

OutputAspectRatio outputAspect(const TrimmerSettings& settings)
{
    return settings.verticalStack ? OutputAspectRatio::ratio9x16 : settings.selectedAspect;
}

double targetAspect(const TrimmerSettings& settings, platform::Size natural)
{
    return outputAspectRatio::ratio(outputAspect(settings)).value_or(aspectOf(natural));
}

QSizeF previewSize(QSizeF area, double aspect)
{
    const double w = area.width(), h = area.height();
    // Also true for NaN; the whole area is then used.
    if (!(aspect > 0))
        return { w, h };
    // For aspect 1, an area of 1600 by 900 gives 900 by 900.
    if (w / std::max(1.0, h) < aspect)
        return { w, w / aspect };
    return { h * aspect, h };
}

} // namespace qv::ui::previewGeometry
