#pragma once
// Reads every audio track of an asset (system audio and microphone may be separate tracks) as
// one mix: each track decoded and resampled to 48 kHz stereo float, placed by its timestamps
// (gaps become silence, overlaps are dropped), the tracks summed and limited to ±1. A stretch
// of the movie's timeline is read from its own start, so merged exports read each part.
//
// Thread: one owner at a time; `cancel` may be set from any thread.

#include "platform/core/AudioPCMBuffer.h"
#include "platform/playback/Asset.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

class AssetAudioMixReader {
public:
    static constexpr int kSampleRate = 48000;
    using Sink = std::function<bool(AudioPCMBufferRef chunk)>;

    // Opens every audio track of the asset's file; throws MediaFailure with FFmpeg's message.
    // A movie without audio has no tracks.
    explicit AssetAudioMixReader(const Asset& asset, const std::atomic<bool>* cancel = nullptr);
    ~AssetAudioMixReader();
    AssetAudioMixReader(const AssetAudioMixReader&) = delete;
    AssetAudioMixReader& operator=(const AssetAudioMixReader&) = delete;

    int trackCount() const;
    // `samples` samples of the mix from `start` seconds, in chunks through `sink` (which may
    // stop the reading by answering false). False on a failure (error() says which), a stop
    // or a cancel.
    bool read(double start, std::int64_t samples, const Sink& sink);
    const std::optional<std::string>& error() const { return m_error; }

private:
    struct Track;
    std::vector<std::unique_ptr<Track>> m_tracks;
    const std::atomic<bool>* m_cancel = nullptr;
    std::optional<std::string> m_error;
};

} // namespace qv::platform
