#pragma once
// Several audio files heard as one sound (an audio package's system and microphone tracks):
// the first audio track of each file, each at a gain of its own, summed and limited to full
// scale. The first file sets the length; a shorter track leaves silence, a longer one is cut.
// An asset made from a mix (Asset::make) plays and reads as that one sound.
//
// Thread: any. The files never change; a gain may change at any time (the sound being played
// follows it at its next chunk).

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

namespace qv::platform {

class AudioMix {
public:
    static constexpr float kMaxGain = 4.0f;

    // Every gain starts at 1.
    explicit AudioMix(std::vector<std::filesystem::path> files);

    const std::vector<std::filesystem::path>& files() const { return m_files; }
    std::size_t trackCount() const { return m_files.size(); }

    // 1 for a track the mix does not have.
    float gain(std::size_t track) const;
    // Stores limitedGain(gain).
    void setGain(std::size_t track, float gain);
    // A gain within 0 … kMaxGain; one that is not a number counts as 1.
    static float limitedGain(float gain);

    // The same files at the gains they have now, unaffected by later changes.
    std::shared_ptr<AudioMix> snapshot() const;

private:
    std::vector<std::filesystem::path> m_files;
    std::unique_ptr<std::atomic<float>[]> m_gains;
};

} // namespace qv::platform
