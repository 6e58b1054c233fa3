// The checks a preparation runs before anything is built: the configuration, the output
// folder and its free space, and the permissions.

#include "recording/RecordingCoordinator.h"

#include "model/Constants.h"
#include "model/RecordingError.h"
#include "platform/core/FileSystem.h"
#include "platform/core/OffMainJob.h"
#include "services/ScreenRecordingPermission.h"

#include <algorithm>
#include <system_error>

namespace qv {

void RecordingCoordinator::validateConfiguration(const RecordingConfiguration& configuration)
{
    const auto& rates = Constants::availableFrameRates;
    if (std::find(rates.begin(), rates.end(), configuration.frameRate) == rates.end())
        throw RecordingError::invalidConfiguration(
            "Invalid frame rate: " + std::to_string(configuration.frameRate));
    // A folder location is a local path here: an empty one, or one that is not absolute, is
    // no folder we could write to.
    if (configuration.outputDirectory.empty() || !configuration.outputDirectory.is_absolute())
        throw RecordingError::invalidConfiguration("Output directory must be a file URL");
    if (configuration.recordMicrophone && !configuration.microphoneDevice)
        throw RecordingError::invalidConfiguration("Microphone device not specified");
    if (configuration.enableAEC
        && configuration.microphoneDevice != std::optional<std::string>("default"))
        throw RecordingError::invalidConfiguration("AEC only works with default microphone");
}

void RecordingCoordinator::checkAvailableDiskSpace(std::optional<int64_t> availableBytes)
{
    if (!availableBytes)
        throw RecordingError::invalidConfiguration("Cannot determine available disk space");
    if (*availableBytes < Constants::minimumDiskSpaceBytes)
        throw RecordingError::insufficientDiskSpace();
}

void RecordingCoordinator::checkDiskSpace(const std::filesystem::path& folder)
{
    checkAvailableDiskSpace(platform::availableDiskSpace(folder));
}

void RecordingCoordinator::validateOutputDirectory(const std::filesystem::path& folder)
{
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_directory(status) || !platform::isWritable(folder))
            throw RecordingError::outputDirectoryNotWritable();
        return;
    }
    std::filesystem::create_directories(folder, error);
    if (error)
        throw RecordingError::fileWriteError(std::make_exception_ptr(
            std::filesystem::filesystem_error("Cannot create the output folder", folder, error)));
}

QCoro::Task<> RecordingCoordinator::checkPermissions(
    RecordingMode mode, RecordingConfiguration configuration, bool screenPermissionAlreadyResolved)
{
    if (mode.hasVideo() && !screenPermissionAlreadyResolved)
        co_await ScreenRecordingPermission::ensureAuthorized(true);
    if (configuration.recordMicrophone) {
        // The sound server asks nobody: only its refusal denies access. A server out of reach
        // throws the device's unavailability with its message instead.
        const bool granted = co_await platform::runOffMain(
            [] { return AudioCaptureEngine().checkMicrophonePermission(); });
        if (!granted)
            throw RecordingError::permissionDenied(PermissionType::microphone);
    }
}

} // namespace qv
