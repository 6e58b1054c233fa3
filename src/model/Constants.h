#pragma once
// The fixed values the subsystems share: identifiers, settings keys, window titles, file-name
// pieces, disk, audio and timing defaults, and the system applications captures leave out.
// Everything here is immutable; readable from any thread.

#include "platform/core/Geometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::Constants {

inline constexpr std::string_view kDefaultBundleIdentifier = "com.quorvantelis.app";

// The application's identifier: the desktop entry id the application declares
// (QGuiApplication::desktopFileName), or kDefaultBundleIdentifier when it declares none.
// Resolved once, on first use.
const std::string& bundleIdentifier();
// The rule behind bundleIdentifier(), for a given declared identifier.
std::string bundleIdentifierFor(std::string_view declaredIdentifier);

inline constexpr std::string_view dateFormat = "y-MM-dd HH.mm.ss";
inline constexpr std::string_view recordingPrefix = "Recording at ";
inline constexpr std::string_view capturePrefix = "Capturing at ";
inline constexpr std::string_view trimmedSuffix = "(Cropped in ";
inline constexpr std::string_view audioPackageExtension = "qma";
inline constexpr std::string_view audioPackageSystemFile = "sys";
inline constexpr std::string_view audioPackageMicFile = "mic";
inline constexpr std::string_view audioPackageInfoFile = "info.json";

// Where a Linux user grants a permission, named alike in every text that sends them there
// (error suggestions, alerts).
inline constexpr std::string_view privacySettingsPath = "your desktop's Settings > Privacy";

inline constexpr std::array<int, 9> availableFrameRates { 10, 15, 24, 30, 60, 90, 120, 144, 240 };
inline constexpr int64_t minimumDiskSpaceGB = 1;
inline constexpr int64_t minimumDiskSpaceBytes = int64_t { 1 } << 30;
inline constexpr double previewAutoCloseSeconds = 6.0;
inline constexpr int defaultSampleRate = 48000;
inline constexpr int defaultChannelCount = 2;
inline constexpr int frameTimingBufferSize = 60;
inline constexpr double maxFrameInterval = 0.1;
inline constexpr double presenterOverlaySafeDelay = 0.5;
inline constexpr platform::Size defaultCameraSize { 300, 300 };

// Applications whose windows captures leave out, matched by exact, case-sensitive equality of
// the bundle identifier. The empty entry matches every application that reports none.
inline constexpr std::array<std::string_view, 7> systemExcludedApps {
    "",
    "com.apple.dock",
    "com.apple.screencaptureui",
    "com.apple.controlcenter",
    "com.apple.notificationcenterui",
    "com.apple.systemuiserver",
    "com.apple.WindowManager",
};

constexpr bool isSystemExcludedApp(std::string_view bundleIdentifier)
{
    for (std::string_view app : systemExcludedApps)
        if (app == bundleIdentifier)
            return true;
    return false;
}

namespace NotificationID {
inline constexpr std::string_view recordingCompleted = "quorvantelis.notification.completed";
inline constexpr std::string_view recordingFailed = "quorvantelis.notification.failed";
inline constexpr std::string_view permissionRequired = "quorvantelis.notification.permission";
inline constexpr std::string_view diskSpaceWarning = "quorvantelis.notification.diskspace";
} // namespace NotificationID

// Keys of the user settings; each value is its member's own name. (The start flows keep the
// recording's encoder under "videoEncoder", which is deliberately not one of these.)
namespace UserDefaultsKey {
#define QV_SETTINGS_KEY(name) inline constexpr std::string_view name = #name
QV_SETTINGS_KEY(outputDirectory);
QV_SETTINGS_KEY(resolution);
QV_SETTINGS_KEY(frameRate);
QV_SETTINGS_KEY(videoQuality);
QV_SETTINGS_KEY(encoder);
QV_SETTINGS_KEY(outputFormat);
QV_SETTINGS_KEY(showCursor);
QV_SETTINGS_KEY(highlightCursor);
QV_SETTINGS_KEY(recordSystemAudio);
QV_SETTINGS_KEY(recordMicrophone);
QV_SETTINGS_KEY(microphoneDevice);
QV_SETTINGS_KEY(enableAEC);
QV_SETTINGS_KEY(recordCamera);
QV_SETTINGS_KEY(cameraDevice);
QV_SETTINGS_KEY(separateAudioTracks);
QV_SETTINGS_KEY(backgroundColor);
QV_SETTINGS_KEY(countdown);
QV_SETTINGS_KEY(autoStopMinutes);
QV_SETTINGS_KEY(preventSleep);
QV_SETTINGS_KEY(launchAtLogin);
QV_SETTINGS_KEY(showInDock);
QV_SETTINGS_KEY(showInMenuBar);
QV_SETTINGS_KEY(trimAfterRecord);
QV_SETTINGS_KEY(showPreview);
QV_SETTINGS_KEY(hiddenApps);
QV_SETTINGS_KEY(savedArea);
QV_SETTINGS_KEY(enableAlphaChannel);
QV_SETTINGS_KEY(alphaChannelCodec);
QV_SETTINGS_KEY(enableSeparateLayers);
QV_SETTINGS_KEY(enableClickToZoom);
QV_SETTINGS_KEY(enableSmartAutoClickZoom);
QV_SETTINGS_KEY(zoomLevel);
QV_SETTINGS_KEY(zoomDuration);
QV_SETTINGS_KEY(clickThreshold);
#undef QV_SETTINGS_KEY

// Every key above, in the order above.
inline constexpr std::array<std::string_view, 34> kAllKeys {
    outputDirectory,
    resolution,
    frameRate,
    videoQuality,
    encoder,
    outputFormat,
    showCursor,
    highlightCursor,
    recordSystemAudio,
    recordMicrophone,
    microphoneDevice,
    enableAEC,
    recordCamera,
    cameraDevice,
    separateAudioTracks,
    backgroundColor,
    countdown,
    autoStopMinutes,
    preventSleep,
    launchAtLogin,
    showInDock,
    showInMenuBar,
    trimAfterRecord,
    showPreview,
    hiddenApps,
    savedArea,
    enableAlphaChannel,
    alphaChannelCodec,
    enableSeparateLayers,
    enableClickToZoom,
    enableSmartAutoClickZoom,
    zoomLevel,
    zoomDuration,
    clickThreshold,
};
} // namespace UserDefaultsKey

// Titles of the application's windows; the capture engine finds its own overlay windows by
// mousePointer, screenMagnifier and cameraOverlay.
namespace WindowTitle {
inline constexpr std::string_view modeSelection = "quorvantelis";
inline constexpr std::string_view screenSelector = "Select Screen";
inline constexpr std::string_view areaSelector = "Select Area";
inline constexpr std::string_view windowSelector = "Select Window";
inline constexpr std::string_view applicationSelector = "Select Application";
inline constexpr std::string_view settings = "Settings";
inline constexpr std::string_view statusBar = "Recording Controls";
inline constexpr std::string_view preview = "Preview";
inline constexpr std::string_view videoTrimmer = "Video Trimmer";
inline constexpr std::string_view mousePointer = "Mouse Pointer";
inline constexpr std::string_view screenMagnifier = "Screen Magnifier";
inline constexpr std::string_view cameraOverlay = "Camera Overlayer";
inline constexpr std::string_view iDeviceOverlay = "iDevice Overlayer";
inline constexpr std::string_view areaOverlay = "Area Overlayer";
} // namespace WindowTitle

} // namespace qv::Constants
