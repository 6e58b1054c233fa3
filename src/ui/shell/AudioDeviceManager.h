#pragma once
// The microphones the main window's menu offers: the sound server's sources that are not
// monitors, in the server's order, without the system's hidden aggregate devices. Refreshed
// when the main window comes on screen; holds no choice (the menu stores it in
// "microphoneDevice").
// Thread: main (the refresh asks the sound server synchronously).

#include "platform/core/CaptureDevice.h"

#include <QObject>

#include <vector>

namespace qv::ui {

class AudioDeviceManager : public QObject {
    Q_OBJECT
public:
    explicit AudioDeviceManager(QObject* parent = nullptr);

    const std::vector<platform::CaptureDevice>& availableDevices() const
    {
        return m_availableDevices;
    }
    // Replaces the list with the server's current microphones (empty when it can't be reached).
    void refreshDevices();

    // The devices a list keeps: every one whose shown name lacks "CADefaultDeviceAggregate".
    static std::vector<platform::CaptureDevice> listed(std::vector<platform::CaptureDevice> found);

signals:
    void availableDevicesChanged();

private:
    std::vector<platform::CaptureDevice> m_availableDevices;
};

} // namespace qv::ui
