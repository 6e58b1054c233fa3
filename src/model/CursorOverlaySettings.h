#pragma once
// Look and motion of the cursor rendered from recorded positions into the editor preview and
// the edited export. The constructor limits the six numeric values to their ranges; assigning a
// field afterwards, or reading JSON, stores any value unchanged. A plain value: any thread.

#include "model/CursorAnimationSpeed.h"

#include <nlohmann/json_fwd.hpp>

namespace qv {

struct CursorOverlaySettings {
    bool enabled = true;
    double scale = 1.5; // 1.0 to 3.0
    double smoothing = 0.5; // 0.0 to 1.0; 0 draws the recorded positions unsmoothed
    double clickScale = 1.3; // 1.0 to 2.0
    double clickDuration = 0.15; // 0.05 to 0.5 seconds
    bool hideSystemCursor = false;
    bool motionBlurEnabled = true;
    double motionBlurIntensity = 0.25; // 0.0 to 1.0
    double motionBlurThreshold = 0.49; // 0.1 to 3.0
    CursorAnimationSpeed animationSpeed = CursorAnimationSpeed::quick;

    CursorOverlaySettings(bool enabled = true, double scale = 1.5, double smoothing = 0.5,
        double clickScale = 1.3, double clickDuration = 0.15, bool hideSystemCursor = false,
        bool motionBlurEnabled = true, double motionBlurIntensity = 0.25,
        double motionBlurThreshold = 0.49,
        CursorAnimationSpeed animationSpeed = CursorAnimationSpeed::quick);

    // The settings with every value at its default.
    static const CursorOverlaySettings& defaultSettings();

    bool operator==(const CursorOverlaySettings&) const = default;
};

// All ten keys are written and required; reading does not limit the values.
void to_json(nlohmann::json& json, const CursorOverlaySettings& settings);
void from_json(const nlohmann::json& json, CursorOverlaySettings& settings);

} // namespace qv
