#pragma once
// Reads every audio track of an asset (system audio and microphone may be separate tracks) as
// one mix: each track decoded and resampled to 48 kHz stereo float, placed by its timestamps
// (gaps become silence, overlaps are dropped), the tracks summed and limited to ±1. A stretch
// of the movie's timeline is read from its own start, so merged exports read each part. An
// asset made from an AudioMix reads the first audio track of each of its files, each at the
// mix's gain for it (looked up for every chunk, so a change is heard from the next one on).
// Reading goes either in one pass (read) or chunk by chunk from a place (seek, then next).
//
// Thread: one owner at a time; `cancel` may be set from any thread.

#include "platform/core/AudioPCMBuffer.h"
#include "platform/core/MediaTime.h"
#include "platform/playback/Asset.h"
#include "platform/playback/AudioMix.h"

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
    // How long the asset's file runs (for a mix: its first file, which sets the mix's length);
    // invalid when the file does not say.
    MediaTime duration() const { return m_duration; }
    // `samples` samples of the mix from `start` seconds, in chunks through `sink` (which may
    // stop the reading by answering false). False on a failure (error() says which), a stop
    // or a cancel.
    bool read(double start, std::int64_t samples, const Sink& sink);
    // Moves to `start` seconds: next() goes on from there.
    void seek(double start);
    // The next `count` samples of the mix (before any seek: from the start); nothing on a
    // failure (error() says which) or a cancel.
    AudioPCMBufferRef next(std::int64_t count);
    const std::optional<std::string>& error() const { return m_error; }

private:
    struct Track;
    // Opens the file's audio track `index` (when it has one); returns how many it has.
    std::size_t openTrack(const std::filesystem::path& file, std::size_t index);

    std::vector<std::unique_ptr<Track>> m_tracks;
    std::shared_ptr<const AudioMix> m_mix; // the gains, for an asset made from a mix
    const std::atomic<bool>* m_cancel = nullptr;
    std::optional<std::string> m_error;
    std::int64_t m_position = 0; // the sample next() hands first
    MediaTime m_duration;
};

} // namespace qv::platform
