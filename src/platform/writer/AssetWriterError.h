#pragma once
// The error of the platform's movie writer: a code the caller can act on and the system's
// own message (the C library's text, e.g. "No space left on device").

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qv::platform {

class AssetWriterError : public std::runtime_error {
public:
    enum class Code {
        fileExists, // the output file is already there; we never overwrite
        fileSystem, // creating, writing or renaming the file failed (errno text)
        diskFull, // ENOSPC, EDQUOT or EFBIG while writing
        cannotAddInput, // the container or encoder refuses the track
        encoderFailed, // an encoder could not open or failed while encoding
        invalidState, // an operation in the wrong writer status
    };

    AssetWriterError(Code code, const std::string& message)
        : std::runtime_error(message)
        , m_code(code)
    {
    }

    // "<what> "<path>": <the C library's text>"; diskFull for ENOSPC, EDQUOT and EFBIG.
    static AssetWriterError fromErrno(
        const std::string& what, int err, const std::filesystem::path& path);
    // The same from an FFmpeg return code.
    static AssetWriterError fromAVError(
        const std::string& what, int rc, const std::filesystem::path& path);

    Code code() const { return m_code; }
    std::string description() const { return what(); }

private:
    Code m_code;
};

} // namespace qv::platform
