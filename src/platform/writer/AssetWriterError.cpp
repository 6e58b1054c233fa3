/*
 * Builds the writer's file errors from a C errno value or an FFmpeg return code, telling lack of
 * space apart from every other file failure.
 */
#include "platform/writer/AssetWriterError.h"

#include "platform/ffmpeg/FFmpegHandles.h"

#include <cerrno>
#include <cstring>

namespace qv::platform {

namespace {

bool isDiskFullErrno(int e)
{
    return e == ENOSPC || e == EDQUOT || e == EFBIG;
}

} // namespace

// The error number comes in as an argument, so the string building here cannot overwrite it before
// strerror reads it.
AssetWriterError AssetWriterError::fromErrno(
    const std::string& what, int err, const std::filesystem::path& path)
{
    const auto code = isDiskFullErrno(err) ? AssetWriterError::Code::diskFull
                                           : AssetWriterError::Code::fileSystem;
    return AssetWriterError(code, what + " \"" + path.string() + "\": " + std::strerror(err));
}

AssetWriterError AssetWriterError::fromAVError(
    const std::string& what, int rc, const std::filesystem::path& path)
{
    // FFmpeg returns errno values negated, so the constants go through AVERROR; a plain ENOSPC
    // would never match.
    if (rc == AVERROR(ENOSPC) || rc == AVERROR(EFBIG) || rc == AVERROR(EDQUOT))
        return AssetWriterError(AssetWriterError::Code::diskFull,
            what + " \"" + path.string() + "\": " + ff::errorText(rc));
    return AssetWriterError(AssetWriterError::Code::fileSystem,
        what + " \"" + path.string() + "\": " + ff::errorText(rc));
}

} // namespace qv::platform
