#pragma once
// The studio switches and cursor looks kept in the user's settings, each under its own
// "studio…" key, with the value to use when a key is missing or unusable; and the studio
// configuration built from the settings.
// Thread: any (the settings store serialises access).

#include "model/StudioRecordingConfiguration.h"
#include "platform/desktop/SettingsStore.h"

#include <string>

namespace qv {

class StudioSettings {
public:
    explicit StudioSettings(platform::SettingsStore& store = platform::SettingsStore::shared())
        : m_store(store)
    {
    }

    bool studioAlphaChannelEnabled() const;
    void setStudioAlphaChannel(bool enabled);
    bool studioSeparateLayersEnabled() const;
    void setStudioSeparateLayers(bool enabled);
    bool studioClickToZoomEnabled() const;
    void setStudioClickToZoom(bool enabled);
    double studioZoomLevel() const;
    void setStudioZoomLevel(double level);
    double studioZoomDuration() const;
    void setStudioZoomDuration(double seconds);
    double studioClickThreshold() const;
    void setStudioClickThreshold(double seconds);
    std::string studioCursorStyle() const;
    void setStudioCursorStyle(const std::string& style);
    double studioCursorSize() const;
    void setStudioCursorSize(double size);
    bool studioCursorAnimationsEnabled() const;
    void setStudioCursorAnimations(bool enabled);
    bool studioScaleAnimationEnabled() const;
    void setStudioScaleAnimation(bool enabled);
    bool studioRippleEffectEnabled() const;
    void setStudioRippleEffect(bool enabled);

    // The switches from "enableAlphaChannel", "enableSeparateLayers" and "enableClickToZoom";
    // the zoom values from "zoomLevel", "zoomDuration" and "clickThreshold" whatever the
    // switches; the cursor from the studio keys above.
    StudioRecordingConfiguration loadStudioConfiguration() const;

private:
    double positiveOr(const char* key, double fallback) const;

    platform::SettingsStore& m_store;
};

} // namespace qv
