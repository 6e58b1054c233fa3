#pragma once
// Fills the parts of a recording configuration that come from the user's settings, so that the
// configuration itself stays a plain value. Thread: any (the settings store serialises access).

#include "model/RecordingConfiguration.h"
#include "platform/desktop/SettingsStore.h"

namespace qv {

class RecordingConfigurationLoader {
public:
    explicit RecordingConfigurationLoader(
        const platform::SettingsStore& store = platform::SettingsStore::shared())
        : m_store(store)
    {
    }

    // Replaces configuration.studioConfig from "enableClickToZoom", "enableSeparateLayers" and
    // "enableAlphaChannel"; with click-to-zoom on also "zoomLevel", "zoomDuration" and
    // "clickThreshold", where a value not above 0 keeps the default. Prints what it loaded;
    // never fails.
    void loadStudioConfiguration(RecordingConfiguration& configuration) const;

private:
    const platform::SettingsStore& m_store;
};

} // namespace qv
