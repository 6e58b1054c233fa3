#pragma once
// Reads the first audio track of an asset as the mono mix of its channels in signed 16-bit
// samples at the track's own rate, sample 0 being time 0 of the movie (priming and anything
// before the edit's start left out, as a player leaves them out). Any stretch can be read on
// its own, so several readers can share one track between threads.
// Thread: one reader per thread.

#include "platform/playback/Asset.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv::platform {

class MediaDemuxer;

class AssetAudioReader {
public:
    // Hands over `count` samples starting at sample `first`, in order.
    using Sink = std::function<void(const int16_t* samples, size_t count, int64_t first)>;

    // Opens the file; throws MediaFailure with FFmpeg's message. While `cancel` (when given) is
    // true, reading stops.
    explicit AssetAudioReader(const Asset& asset, const std::atomic<bool>* cancel = nullptr);
    ~AssetAudioReader();
    AssetAudioReader(const AssetAudioReader&) = delete;
    AssetAudioReader& operator=(const AssetAudioReader&) = delete;

    bool hasAudio() const;
    int sampleRate() const { return m_rate; }

    // The samples [first, last) through `sink`. False when decoding stopped early (a read or
    // decoder failure, or the cancel flag); what came before was handed over.
    bool read(int64_t first, int64_t last, const Sink& sink);

private:
    struct Decoder;
    std::unique_ptr<MediaDemuxer> m_demuxer;
    std::unique_ptr<Decoder> m_decoder;
    const std::atomic<bool>* m_cancel = nullptr;
    int m_rate = 0;
    bool m_fresh = true; // nothing read since the file was opened
};

} // namespace qv::platform
