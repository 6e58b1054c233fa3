#pragma once
// The gate in front of every enumeration or capture of screen content. An X server lets every
// client read the screen, so on X11 the permission is always granted; the asking steps keep
// their shape so that a portal-based backend can fill them in.
// Thread: any; ensureAuthorized hops to the main thread for the steps that would show UI.

#include <QCoro/QCoroTask>

namespace qv {

class ScreenRecordingPermission {
public:
    ScreenRecordingPermission() = delete;

    // Never prompts.
    static bool isAuthorized();
    // Returns when the permission is granted; otherwise asks (when `prompt`), and throws
    // RecordingError::permissionDenied(screenRecording) when it is still not granted.
    static QCoro::Task<> ensureAuthorized(bool prompt = true);
    // Asks the display server for its displays once, so it knows the application; the answer
    // is dropped and a failure only printed.
    static QCoro::Task<> registerWithScreenCaptureKit();
    // The desktop's screen-sharing privacy settings, where the desktop has them.
    static void openSettings();
};

} // namespace qv
