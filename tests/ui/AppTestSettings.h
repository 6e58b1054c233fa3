#pragma once
// The settings a test recording through the whole application sets in the shared store: its
// movies go to `out`, in H.264 at 30 frames a second (quick to encode on a loaded machine),
// without the system's sound (the picture is what these tests look at).

#include "platform/desktop/SettingsStore.h"

#include <QString>

#include <filesystem>

namespace qv::test {

inline void useAppTestRecordingSettings(const std::filesystem::path& out)
{
    auto& settings = platform::SettingsStore::shared();
    settings.setValue(QStringLiteral("outputDirectory"), QString::fromStdString(out.string()));
    settings.setValue(QStringLiteral("videoEncoder"), QStringLiteral("h264"));
    settings.setValue(QStringLiteral("frameRate"), 30);
    settings.setValue(QStringLiteral("recordSystemAudio"), false);
}

} // namespace qv::test
