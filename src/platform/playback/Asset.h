#pragma once
// A movie file as media: where it is, and, once loaded, how long it runs and what its first
// video and first audio track hold. Making one never touches the file; load() reads the
// container's header (on the calling thread: call it from a worker) and keeps the answer.
// Readers and players open the file again for themselves. An asset made from an AudioMix is
// its files heard as one sound: its facts are the first file's, and players and the audio mix
// reader play and read the mix.
// Thread: any; load() may be called from several threads at once.

#include "platform/core/Geometry.h"
#include "platform/core/MediaTime.h"
#include "platform/ffmpeg/MediaError.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace qv::platform {

class AudioMix;

struct AssetInfo {
    MediaTime duration; // invalid when the file does not say
    // The first video track's picture as shown: pixel aspect and a quarter turn applied.
    std::optional<Size> naturalSize;
    double nominalFrameRate = 0; // frames per second of the first video track; 0 without one
    int audioSampleRate = 0; // of the first audio track; 0 without one
    int audioChannels = 0;

    bool hasVideo() const { return naturalSize.has_value(); }
    bool hasAudio() const { return audioSampleRate > 0; }
};

class Asset {
public:
    using LoadResult = std::variant<AssetInfo, MediaError>;

    // Nothing for an empty location.
    static std::shared_ptr<Asset> make(std::filesystem::path url);
    // Nothing for a mix without files.
    static std::shared_ptr<Asset> make(std::shared_ptr<AudioMix> mix);

    const std::filesystem::path& url() const { return m_url; }
    // The mix the asset stands for; nothing for a plain movie file.
    const std::shared_ptr<AudioMix>& audioMix() const { return m_audioMix; }

    // The header's facts, read once; a failure carries FFmpeg's message and is kept too.
    LoadResult load() const;

private:
    explicit Asset(std::filesystem::path url);

    std::filesystem::path m_url;
    std::shared_ptr<AudioMix> m_audioMix;
    mutable std::mutex m_mutex;
    mutable std::optional<LoadResult> m_loaded;
};

} // namespace qv::platform
