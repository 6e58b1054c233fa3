#pragma once
// What one recording captures: a display, an area of it, windows, applications, an iOS device,
// or the system audio alone. Holds the capture handles by value; two modes are equal when they
// are the same case over the same displays, windows, applications or devices by identity
// (displayID, windowID, bundleIdentifier, uniqueID), whatever else the handles say.
// A plain value; any thread.

#include "platform/core/CaptureDevice.h"
#include "platform/core/Geometry.h"
#include "platform/core/ShareableContent.h"

#include <string_view>
#include <variant>
#include <vector>

namespace qv {

class RecordingMode {
public:
    struct Screen {
        platform::ShareableDisplay display;
    };
    struct ScreenArea {
        platform::ShareableDisplay display;
        platform::Rect rect;
    };
    struct Window {
        platform::ShareableWindow window;
    };
    struct Windows {
        std::vector<platform::ShareableWindow> windows;
    };
    struct Application {
        std::vector<platform::ShareableApplication> apps;
    };
    struct SystemAudio { };
    struct IOSDevice {
        platform::CaptureDevice device;
    };

    // The cases in the order of Value's alternatives.
    enum class Kind { screen, screenArea, window, windows, application, systemAudio, iOSDevice };
    using Value
        = std::variant<Screen, ScreenArea, Window, Windows, Application, SystemAudio, IOSDevice>;

    static RecordingMode screen(platform::ShareableDisplay display);
    static RecordingMode screenArea(platform::ShareableDisplay display, platform::Rect rect);
    static RecordingMode window(platform::ShareableWindow window);
    static RecordingMode windows(std::vector<platform::ShareableWindow> windows);
    static RecordingMode application(std::vector<platform::ShareableApplication> apps);
    static RecordingMode systemAudio();
    static RecordingMode iOSDevice(platform::CaptureDevice device);

    RecordingMode(Value value)
        : m_value(std::move(value))
    {
    }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    const Value& value() const { return m_value; }
    // The payload of one case, or null when the mode is another case.
    template <class Case> const Case* as() const { return std::get_if<Case>(&m_value); }

    std::string_view displayName() const;
    bool isAudioOnly() const { return kind() == Kind::systemAudio; }
    bool hasVideo() const { return !isAudioOnly(); }

    friend bool operator==(const RecordingMode& a, const RecordingMode& b);

private:
    Value m_value;
};

} // namespace qv
