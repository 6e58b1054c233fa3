#pragma once
// The trimmer window's own settings, which its previews draw and its exports take: output aspect,
// vertical stack, camera switch and picture-in-picture, padding, corners, shadows and the marked
// gradient preset. Every new window starts from these values; nothing is stored. A plain value.

#include "editing/OutputRatio.h"
#include "model/CameraExportSettings.h"
#include "model/CameraShape.h"
#include "model/GradientPreset.h"
#include "platform/core/Geometry.h"

namespace qv::ui {

struct TrimmerSettings {
    OutputAspectRatio selectedAspect = OutputAspectRatio::original;
    bool verticalStack = false;
    bool includeCameraInExport = false;
    double paddingPixels = 120; // 40 to 320
    double backgroundCornerRadius = 28; // 0 to 80
    double screenShadowOpacity = 0.4; // 0 to 1
    double screenShadowRadius = 30; // 0 to 60
    double cameraShadowOpacity = 0.4; // 0 to 1
    double cameraShadowRadius = 12; // 0 to 30
    double pipWidthFraction = 0.22; // 0.1 to 0.5 of the canvas width
    platform::Point pipCenterNormalized { 0.85, 0.18 };
    CameraShape cameraShape = CameraShape::squircle;
    double shrinkFactor = 0.66; // 0.4 to 0.95
    double easeDuration = 0.22; // 0.05 to 0.5 s
    GradientPreset selectedGradientPreset = GradientPreset::purple;

    CameraExportSettings cameraSettings() const
    {
        return CameraExportSettings(
            pipCenterNormalized, pipWidthFraction, shrinkFactor, easeDuration, cameraShape);
    }

    bool operator==(const TrimmerSettings&) const = default;
};

} // namespace qv::ui
