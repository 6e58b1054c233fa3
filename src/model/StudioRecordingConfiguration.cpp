/*
 * Builds a fixed set of studio options, spelling out most values so that later changes to those
 * defaults leave it alone; rippleColor is not set and follows its default.
 */
#include "model/StudioRecordingConfiguration.h"

namespace qv {

StudioRecordingConfiguration StudioRecordingConfiguration::sample()
{
    StudioRecordingConfiguration config;
    config.enableAlphaChannel = true;
    config.enableSeparateLayers = true;
    config.enableClickToZoom = true;
    config.zoomLevel = 2.0;
    config.zoomDuration = 0.5;
    config.clickThreshold = 0.5;
    config.cursorStyle = CursorStyle::circle;
    config.enableCursorAnimations = true;
    config.cursorSize = 24;
    config.enableScaleAnimation = true;
    config.enableRippleEffect = true;
    return config;
}

} // namespace qv
