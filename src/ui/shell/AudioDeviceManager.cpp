/*
 * A refresh queries the sound server, filters the answer through listed() and replaces the stored
 * list before signalling, so slots connected directly read the new devices.
 */
#include "ui/shell/AudioDeviceManager.h"

#include "platform/audio/AudioSourceDirectory.h"
#include "ui/shell/ShellLogging.h"

#include <algorithm>

namespace qv::ui {

AudioDeviceManager::AudioDeviceManager(QObject* parent)
    : QObject(parent)
{
}

std::vector<platform::CaptureDevice> AudioDeviceManager::listed(
    std::vector<platform::CaptureDevice> found)
{
    std::erase_if(found, [](const platform::CaptureDevice& device) {
        return device.localizedName.find("CADefaultDeviceAggregate") != std::string::npos;
    });
    return found;
}

void AudioDeviceManager::refreshDevices()
{
    std::vector<platform::CaptureDevice> found;
    try {
        found = platform::AudioSourceDirectory::microphones();
    } catch (const std::exception& error) {
        // The failure stops here: found stays empty, so the old list is cleared and the signal
        // still goes out.
        qCWarning(lcShell) << "No microphones listed:" << error.what();
    }
    m_availableDevices = listed(std::move(found));
    emit availableDevicesChanged();
}

} // namespace qv::ui
