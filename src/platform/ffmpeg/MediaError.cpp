/*
 * Builds a MediaError from an FFmpeg code and the library's text.
 */
#include "platform/ffmpeg/MediaError.h"

#include "platform/ffmpeg/FFmpegHandles.h"

namespace qv::platform {

MediaError MediaError::fromFFmpeg(int code)
{
    return { kFFmpegDomain, code, ff::errorText(code) };
}

} // namespace qv::platform
