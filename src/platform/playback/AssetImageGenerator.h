#pragma once
// A still picture of a movie file: its first video frame, turned upright as the track's display
// matrix says (a rotated recording shows upright) and scaled down to fit a maximum size,
// keeping its aspect. Decodes on the calling thread.
// Thread: any.

#include "platform/ffmpeg/MediaError.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <variant>

namespace qv::platform {

class AssetImageGenerator {
public:
    using Result = std::variant<QImage, MediaError>;

    AssetImageGenerator() = delete;

    // The picture at time zero, no larger than `maximumSize` (an empty size: as decoded).
    static Result copyFirstImage(const std::filesystem::path& file, QSize maximumSize);
};

} // namespace qv::platform
