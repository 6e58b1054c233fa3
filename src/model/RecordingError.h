#pragma once
// The application-wide error of preparing, capturing and writing a recording. Thrown by the
// permission check, the capture engines, the writers and the coordinator; kept in
// RecordingState::failed and shown by alerts and the error notification. A plain copyable
// value; any thread.

#include "model/PermissionType.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class RecordingError : public std::exception {
public:
    enum class Code {
        permissionDenied,
        fileWriteError,
        invalidConfiguration,
        unknown,
        captureDeviceUnavailable,
        encoderInitializationFailed,
        streamInterrupted,
        insufficientDiskSpace,
        outputDirectoryNotWritable,
    };

    static RecordingError permissionDenied(PermissionType type);
    // The underlying error of fileWriteError and unknown: any exception (its what() is the
    // description that travels inside), or just the description when there is no exception.
    static RecordingError fileWriteError(std::exception_ptr underlying);
    static RecordingError fileWriteError(std::string_view underlyingDescription);
    static RecordingError invalidConfiguration(std::string reason);
    static RecordingError unknown(std::exception_ptr underlying);
    static RecordingError unknown(std::string_view underlyingDescription);
    static RecordingError captureDeviceUnavailable();
    // The device's own error (a sound server that can't be reached) follows the description.
    static RecordingError captureDeviceUnavailable(std::exception_ptr underlying);
    static RecordingError encoderInitializationFailed();
    static RecordingError streamInterrupted();
    static RecordingError insufficientDiskSpace();
    static RecordingError outputDirectoryNotWritable();

    Code code() const { return m_code; }
    // Payloads; each is empty for the cases that do not carry it (the underlying error is
    // optional for captureDeviceUnavailable).
    std::optional<PermissionType> permissionType() const { return m_permissionType; }
    const std::string& reason() const { return m_reason; }
    std::exception_ptr underlying() const { return m_underlying; }
    const std::string& underlyingDescription() const { return m_underlyingDescription; }

    // The user-facing texts; every case has all three.
    const std::string& errorDescription() const { return m_description; }
    const std::string& localizedDescription() const { return m_description; }
    std::string failureReason() const;
    std::string recoverySuggestion() const;

    const char* what() const noexcept override { return m_description.c_str(); }

private:
    explicit RecordingError(Code code);
    void describe();

    Code m_code;
    std::optional<PermissionType> m_permissionType;
    std::string m_reason;
    std::exception_ptr m_underlying;
    std::string m_underlyingDescription;
    std::string m_description;
};

// The description of any thrown error: what() of a standard exception, else the empty text.
std::string describeException(std::exception_ptr error);

} // namespace qv
