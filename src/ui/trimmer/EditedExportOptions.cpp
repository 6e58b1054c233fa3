/*
 * Copies the trimmer's settings one by one into the export's options, and itself neither scales
 * nor checks them. A new setting has to be added here to travel with these options.
 */
#include "ui/trimmer/EditedExportOptions.h"

#include "ui/trimmer/TrimmerSettings.h"

namespace qv::ui {

VideoTrimmerExports::EditedOptions editedExportOptions(const TrimmerSettings& s)
{
    // Options not assigned below keep what EditedOptions starts with.
    VideoTrimmerExports::EditedOptions options;
    options.cameraSettings = s.cameraSettings();
    options.includeCamera = s.includeCameraInExport;
    options.videoPadding = s.paddingPixels;
    options.videoCornerRadius = s.backgroundCornerRadius;
    options.outputAspectRatio = s.selectedAspect;
    options.verticalStack = s.verticalStack;
    options.screenShadowOpacity = s.screenShadowOpacity;
    options.screenShadowRadius = s.screenShadowRadius;
    options.cameraShadowOpacity = s.cameraShadowOpacity;
    options.cameraShadowRadius = s.cameraShadowRadius;
    return options;
}

} // namespace qv::ui
