#pragma once
// Copies a stretch of a movie into a new file without re-encoding: every video and audio track,
// from the video's key frame at or before the in point up to the last picture that a picture
// shown before the out point refers to, with edit lists so that playback shows exactly the
// range: every picture decodes as in the source and lasts until the source's next one, also
// where the source's packets carry no duration. A range that begins at or after the movie's
// end is refused; one that ends after it is copied to the end. The target is created
// exclusively (an existing file is an error naming it) and removed again when the copy fails or
// is cancelled.
//
// Thread: the caller's (a worker); `cancel` and the progress may be touched from any thread.

#include "platform/writer/AssetWriterSettings.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

namespace qv::platform {

struct AssetPassthroughExport {
    // Nothing on success, else the error. `progress` (0...1, when given) follows the video
    // packets written.
    static std::optional<std::string> copy(const std::filesystem::path& source,
        const std::filesystem::path& target, ContainerType container, double inPoint,
        double outPoint, const std::atomic<bool>* cancel = nullptr,
        std::atomic<double>* progress = nullptr);
};

} // namespace qv::platform
