#pragma once
// Where the camera picture sits in an edited export, how wide it is, how far it shrinks while
// the screen is zoomed, its ease duration and its shape. Stored unchanged, never validated; no
// JSON form. A plain value: any thread.

#include "model/CameraShape.h"
#include "platform/core/Geometry.h"

namespace qv {

struct CameraExportSettings {
    platform::Point centerNormalized; // 0 to 1 of the output frame, origin top left
    double widthFraction = 0; // of the output frame's width
    double shrinkFactor = 1; // 1 leaves the size unchanged while zoomed
    double easeDuration = 0; // seconds
    CameraShape shape = CameraShape::squircle;

    CameraExportSettings() = default;
    CameraExportSettings(platform::Point centerNormalized_, double widthFraction_,
        double shrinkFactor_, double easeDuration_, CameraShape shape_)
        : centerNormalized(centerNormalized_)
        , widthFraction(widthFraction_)
        , shrinkFactor(shrinkFactor_)
        , easeDuration(easeDuration_)
        , shape(shape_)
    {
    }

    // Right of centre near the top, 22 % wide, shrinking to 66 % while zoomed, squircle.
    static const CameraExportSettings& defaultSettings()
    {
        static const CameraExportSettings settings(
            { 0.85, 0.18 }, 0.22, 0.66, 0.22, CameraShape::squircle);
        return settings;
    }
};

} // namespace qv
