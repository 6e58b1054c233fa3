#pragma once
// Reads a movie's first video track frame by frame for an export: decoded with FFmpeg's frame
// threads, each picture handed over as it came out of the decoder (planar YUV, converted later
// by the export's workers) with its time in seconds on the movie's timeline (edit lists
// honoured: time 0 at the edit's start, earlier frames never handed over).
//
// Thread: one owner at a time; `cancel` may be set from any thread.

#include "platform/core/Geometry.h"
#include "platform/media/YuvFrame.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace qv::platform {

// A movie that cannot be read, with FFmpeg's own text.
class MediaReadError : public std::runtime_error {
public:
    enum class Kind { unreadable, noVideoTrack };
    explicit MediaReadError(const std::string& message, Kind kind = Kind::unreadable)
        : std::runtime_error(message)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class AssetVideoReader {
public:
    struct Frame {
        std::shared_ptr<const YuvFrame> picture;
        double time = 0;
    };

    // Opens the file and the decoder; throws MediaReadError.
    explicit AssetVideoReader(
        const std::filesystem::path& file, const std::atomic<bool>* cancel = nullptr);
    ~AssetVideoReader();
    AssetVideoReader(const AssetVideoReader&) = delete;
    AssetVideoReader& operator=(const AssetVideoReader&) = delete;

    // The picture's size as decoded (pixel aspect applied to the width).
    Size naturalSize() const;
    // The movie's length in seconds (the container's, else the track's); 0 when unknown.
    double duration() const;

    // Goes back to the key frame at or before `time`; the frames before `time` are still
    // handed over (the caller keeps the one at or before it). False when the file cannot seek.
    bool seek(double time);
    // The next frame in presentation order; none at the end, on a failure (error() says which)
    // or once cancelled.
    std::optional<Frame> next();
    const std::optional<std::string>& error() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::optional<std::string> m_error;
};

} // namespace qv::platform
