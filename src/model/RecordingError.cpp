/*
 * Turns each failure case of a recording into its user-facing texts. A factory creates the error
 * for a code, fills in the payload that code carries and calls describe(), which stores the
 * finished description. The order matters because describe() reads the payload and is not run
 * again later. The failure reason and the recovery suggestion are instead built on each call from
 * the code and, for a denied permission, the permission type.
 */
#include "model/RecordingError.h"

#include "model/Constants.h"

namespace qv {

std::string describeException(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so null is answered with the empty
    // text first.
    if (!error)
        return {};
    // An exception_ptr can't be inspected directly; rethrowing it lets the handlers sort it by
    // type. The text is returned as a copy, so it doesn't depend on how long the exception object
    // lives.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // A thrown value that is not a std::exception, such as an int, has no what() to ask.
        return {};
    }
}

RecordingError::RecordingError(Code code)
    : m_code(code)
{
}

// The text is stored because what() is noexcept and returns a pointer into it, which has to stay
// valid after the call. The switch has no default, so a code without a case here would leave the
// description empty.
void RecordingError::describe()
{
    switch (m_code) {
    case Code::permissionDenied:
        // The other types put their label into a shared sentence: camera gives "Permission denied
        // for Camera." and the advice. The dereference relies on permissionDenied() setting the
        // type before it calls describe().
        if (m_permissionType == PermissionType::screenRecording)
            m_description
                = "Screen Recording permission is required. If you just granted it, quit and "
                  "reopen quorvantelis so the desktop applies the permission.";
        else
            m_description = "Permission denied for " + std::string(displayName(*m_permissionType))
                + ". Please grant access in your desktop's privacy settings.";
        break;
    case Code::fileWriteError:
        m_description = "Failed to write recording file: " + m_underlyingDescription;
        break;
    case Code::invalidConfiguration:
        m_description = "Invalid recording configuration: " + m_reason;
        break;
    case Code::unknown:
        m_description = "An unknown error occurred: " + m_underlyingDescription;
        break;
    case Code::captureDeviceUnavailable:
        m_description
            = "The selected capture device is unavailable. Please select a different device.";
        // The underlying text is optional here: "timeout" would be appended as " (timeout)", while
        // an empty one adds no empty brackets.
        if (!m_underlyingDescription.empty())
            m_description += " (" + m_underlyingDescription + ")";
        break;
    case Code::encoderInitializationFailed:
        m_description
            = "Failed to initialize video encoder. The selected resolution may not be supported.";
        break;
    case Code::streamInterrupted:
        m_description = "Recording stream was interrupted. The recording has been stopped.";
        break;
    case Code::insufficientDiskSpace:
        m_description
            = "Insufficient disk space to continue recording. Please free up space and try again.";
        break;
    case Code::outputDirectoryNotWritable:
        m_description
            = "Cannot write to the selected output directory. Please choose a different location.";
        break;
    }
}

RecordingError RecordingError::permissionDenied(PermissionType type)
{
    RecordingError e(Code::permissionDenied);
    e.m_permissionType = type;
    e.describe();
    return e;
}

RecordingError RecordingError::fileWriteError(std::exception_ptr underlying)
{
    // The text overload does the describing. The pointer can be attached afterwards because
    // describe() reads only the copied text, never m_underlying.
    RecordingError e = fileWriteError(describeException(underlying));
    e.m_underlying = underlying;
    return e;
}

RecordingError RecordingError::fileWriteError(std::string_view underlyingDescription)
{
    RecordingError e(Code::fileWriteError);
    e.m_underlyingDescription = underlyingDescription;
    e.describe();
    return e;
}

RecordingError RecordingError::invalidConfiguration(std::string reason)
{
    RecordingError e(Code::invalidConfiguration);
    // Has to precede describe(), which copies the reason into the description.
    e.m_reason = std::move(reason);
    e.describe();
    return e;
}

RecordingError RecordingError::unknown(std::exception_ptr underlying)
{
    // Built like fileWriteError(): the description comes from the text, and the pointer is kept so
    // that a caller can still rethrow the original.
    RecordingError e = unknown(describeException(underlying));
    e.m_underlying = underlying;
    return e;
}

RecordingError RecordingError::unknown(std::string_view underlyingDescription)
{
    RecordingError e(Code::unknown);
    e.m_underlyingDescription = underlyingDescription;
    e.describe();
    return e;
}

RecordingError RecordingError::captureDeviceUnavailable(std::exception_ptr underlying)
{
    RecordingError e(Code::captureDeviceUnavailable);
    e.m_underlying = underlying;
    // Must be set before describe(), which appends it. A null pointer or a non-standard exception
    // leaves it empty, and the description then equals that of the overload without arguments.
    e.m_underlyingDescription = describeException(underlying);
    e.describe();
    return e;
}

// Defines a factory for a case without payload. The one name serves as both the enumerator and the
// function, so the two must be spelled alike.
#define QV_PLAIN_CASE(name)                                                                        \
    RecordingError RecordingError::name()                                                          \
    {                                                                                              \
        RecordingError e(Code::name);                                                              \
        e.describe();                                                                              \
        return e;                                                                                  \
    }
// This is the overload without arguments; the one that takes an underlying exception is written
// out above.
QV_PLAIN_CASE(captureDeviceUnavailable)
QV_PLAIN_CASE(encoderInitializationFailed)
QV_PLAIN_CASE(streamInterrupted)
QV_PLAIN_CASE(insufficientDiskSpace)
QV_PLAIN_CASE(outputDirectoryNotWritable)
#undef QV_PLAIN_CASE

std::string RecordingError::failureReason() const
{
    switch (m_code) {
    case Code::permissionDenied:
        // The type is present because permissionDenied() is the only factory that uses this code.
        // Microphone gives "Missing Microphone permission".
        return "Missing " + std::string(displayName(*m_permissionType)) + " permission";
    case Code::fileWriteError:
        return "File write failed";
    case Code::invalidConfiguration:
        return "Invalid configuration";
    case Code::unknown:
        return "Unknown error";
    case Code::captureDeviceUnavailable:
        return "Device unavailable";
    case Code::encoderInitializationFailed:
        return "Encoder initialization failed";
    case Code::streamInterrupted:
        return "Stream interrupted";
    case Code::insufficientDiskSpace:
        return "Insufficient disk space";
    case Code::outputDirectoryNotWritable:
        return "Output directory not writable";
    }
    // Reached only when the code matches no case above.
    return {};
}

std::string RecordingError::recoverySuggestion() const
{
    switch (m_code) {
    case Code::permissionDenied:
        if (m_permissionType == PermissionType::screenRecording)
            return "Allow screen recording for quorvantelis in your desktop's privacy settings, "
                   "then quit "
                   "and reopen the app.";
        // settingsPath() yields the permission's display name, so for the camera the path ends in
        // " > Camera".
        return "Open " + std::string(Constants::privacySettingsPath) + " > "
            + std::string(settingsPath(*m_permissionType))
            + " and grant permission to quorvantelis.";
    case Code::fileWriteError:
        return "Check that you have write permissions to the output directory and sufficient disk "
               "space.";
    case Code::invalidConfiguration:
        return "Review your recording settings and ensure all required fields are properly "
               "configured.";
    case Code::unknown:
        return "Try restarting the application or your computer.";
    case Code::captureDeviceUnavailable:
        return "Try selecting a different capture device or reconnecting the device.";
    case Code::encoderInitializationFailed:
        return "Try using a different encoder (H.265 instead of H.264) or lower resolution.";
    case Code::streamInterrupted:
        return "The partial recording has been saved. Try starting a new recording.";
    case Code::insufficientDiskSpace:
        return "Free up at least 1GB of disk space before starting a new recording.";
    case Code::outputDirectoryNotWritable:
        return "Select a different output directory in Settings.";
    }
    return {};
}

} // namespace qv
