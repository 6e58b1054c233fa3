#pragma once
// How a media operation failed: the error's domain ("FFmpeg" for the library's own failures),
// its code (FFmpeg's negative AVERROR value there) and the message shown to the user, which
// carries the library's own text. A plain value: any thread.

#include <string>

namespace qv::platform {

struct MediaError {
    static constexpr const char* kFFmpegDomain = "FFmpeg";

    std::string domain;
    int code = 0;
    std::string message;

    // FFmpeg's failure `code` with its own text ("Invalid data found when processing input").
    static MediaError fromFFmpeg(int code);

    bool operator==(const MediaError&) const = default;
};

} // namespace qv::platform
