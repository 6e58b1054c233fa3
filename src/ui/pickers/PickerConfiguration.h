#pragma once
// The recording configuration a picker builds from the stored settings: the window selector,
// the area control panel and the display picker share one rule set. The display picker fixes
// its start options (no countdown, no cursor highlight, sleep prevented) and takes its
// auto-stop minutes from its own popover; the others read them from the settings.
// Thread: main (reads the settings store, may create the output folder).

#include "model/RecordingConfiguration.h"
#include "platform/desktop/SettingsStore.h"

#include <filesystem>
#include <optional>

namespace qv::ui {

class PickerConfiguration {
public:
    struct FixedStartOptions {
        int autoStopMinutes = 0; // the picker's own value, passed on unchanged
    };

    // Reads the settings once each; loads the studio switches last. Never fails.
    static RecordingConfiguration build(RecordingMode mode,
        const std::optional<FixedStartOptions>& fixedStart = std::nullopt,
        const platform::SettingsStore& settings = platform::SettingsStore::shared());

    // "outputDirectory" as stored, or "Recordings" in the Documents folder, created when
    // missing (a failure to create it is left to the coordinator's checks).
    static std::filesystem::path outputFolder(const platform::SettingsStore& settings);
};

} // namespace qv::ui
