/*
 * Wraps the content provider for the picker models and turns a failed load into a console line and
 * a false result.
 */
#include "ui/pickers/PickerRefresh.h"

#include "model/PermissionType.h"
#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/X11Connection.h"
#include "services/ScreenRecordingPermission.h"

#include <exception>

namespace qv::ui {

platform::ShareableContentSnapshot PickerRefresh::loadOnScreenContent(
    const std::string& ownBundleIdentifier)
{
    platform::ShareableContentOptions options;
    options.onScreenWindowsOnly = true;
    options.excludeDesktopWindows = false;
    options.ownBundleIdentifier = ownBundleIdentifier;
    return platform::ShareableContentProvider::load(options);
}

std::vector<platform::ShareableDisplay> PickerRefresh::loadDisplays()
{
    // The connection lives only for this call, so each load opens its own and shares none with
    // other threads.
    platform::X11Connection connection;
    return platform::ShareableContentProvider::displays(connection);
}

bool PickerRefresh::loadAuthorized(const char* failure, const std::function<void()>& load)
{
    try {
        // Thrown inside the try so that a missing permission takes the same logging path as a
        // failing load. Exceptions not derived from std::exception still reach the caller.
        if (!ScreenRecordingPermission::isAuthorized())
            throw RecordingError::permissionDenied(PermissionType::screenRecording);
        load();
        return true;
    } catch (const std::exception& error) {
        platform::consoleLine(std::string(failure) + ": " + error.what());
        return false;
    }
}

} // namespace qv::ui
