#include "services/ScreenRecordingPermission.h"

#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/core/OffMainJob.h"
#include "platform/x11/DisplayIdentity.h"
#include "services/ServicesLogging.h"

namespace qv {

bool ScreenRecordingPermission::isAuthorized()
{
    // X11 grants screen capture to every client of the server.
    return true;
}

QCoro::Task<> ScreenRecordingPermission::ensureAuthorized(bool prompt)
{
    if (isAuthorized())
        co_return;
    if (!prompt)
        throw RecordingError::permissionDenied(PermissionType::screenRecording);
    // No request dialog exists on X11; a portal backend asks here, on the main thread.
    co_await platform::resumeOnMain();
    if (isAuthorized())
        co_return;
    co_await registerWithScreenCaptureKit();
    if (isAuthorized())
        co_return;
    co_await platform::resumeOnMain();
    openSettings();
    throw RecordingError::permissionDenied(PermissionType::screenRecording);
}

QCoro::Task<> ScreenRecordingPermission::registerWithScreenCaptureKit()
{
    const bool answered = co_await platform::runOffMain(
        [] { return !platform::DisplayIdentity::attachedDisplays().empty(); });
    if (!answered)
        platform::consoleLine("⚠️ Screen capture permission registration failed: "
                              "the display server lists no displays");
}

void ScreenRecordingPermission::openSettings()
{
    // An X11 desktop has no screen-recording section in its settings to open.
    qCInfo(lcServices) << "Screen recording needs no permission on this desktop";
}

} // namespace qv
