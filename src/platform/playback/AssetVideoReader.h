#pragma once
// Reads an asset's first video track frame by frame for an export: decoded with FFmpeg's frame
// threads, each picture handed over as it came out of the decoder (planar YUV, converted later
// by the export's workers), turned upright as the track asks, with its time in seconds on the
// movie's timeline. What the track
// holds (size, length) is the asset's own answer (Asset::load()); this only decodes.
//
// Thread: one owner at a time; `cancel` may be set from any thread.

#include "platform/ffmpeg/YuvFrame.h"
#include "platform/playback/Asset.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

extern "C" {
struct AVCodecContext;
struct AVPacket;
}

namespace qv::platform {

class MediaDemuxer;

class AssetVideoReader {
public:
    struct Frame {
        std::shared_ptr<const YuvFrame> picture;
        double time = 0;
    };

    // Opens the file and the decoder; throws MediaFailure with FFmpeg's message (also for a
    // movie without video: ask the asset first).
    explicit AssetVideoReader(const Asset& asset, const std::atomic<bool>* cancel = nullptr);
    ~AssetVideoReader();
    AssetVideoReader(const AssetVideoReader&) = delete;
    AssetVideoReader& operator=(const AssetVideoReader&) = delete;

    // Goes back to the key frame at or before `time`; the frames before `time` are still
    // handed over (the caller keeps the one at or before it). False when the file cannot seek.
    bool seek(double time);
    // The next frame in presentation order; none at the end, on a failure (error() says which)
    // or once cancelled.
    std::optional<Frame> next();
    const std::optional<std::string>& error() const { return m_error; }

private:
    struct Decoder;
    std::unique_ptr<MediaDemuxer> m_demuxer;
    std::unique_ptr<Decoder> m_decoder;
    const std::atomic<bool>* m_cancel = nullptr;
    std::optional<std::string> m_error;
};

} // namespace qv::platform
