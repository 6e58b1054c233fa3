/*
 * Keeps a fixed list of files with one atomic gain each, so gains can change while another thread
 * reads them.
 */
#include "platform/playback/AudioMix.h"

#include <algorithm>
#include <cmath>

namespace qv::platform {

// m_gains takes its size from m_files, so m_files must stay declared first.
AudioMix::AudioMix(std::vector<std::filesystem::path> files)
    : m_files(std::move(files))
    , m_gains(std::make_unique<std::atomic<float>[]>(m_files.size()))
{
    for (std::size_t i = 0; i < m_files.size(); ++i)
        m_gains[i] = 1.0f;
}

float AudioMix::gain(std::size_t track) const
{
    return track < m_files.size() ? m_gains[track].load() : 1.0f;
}

void AudioMix::setGain(std::size_t track, float gain)
{
    if (track < m_files.size())
        m_gains[track] = limitedGain(gain);
}

float AudioMix::limitedGain(float gain)
{
    // std::clamp would let NaN through.
    if (std::isnan(gain))
        return 1.0f;
    return std::clamp(gain, 0.0f, kMaxGain);
}

std::shared_ptr<AudioMix> AudioMix::snapshot() const
{
    auto copy = std::make_shared<AudioMix>(m_files);
    for (std::size_t i = 0; i < m_files.size(); ++i)
        copy->m_gains[i] = m_gains[i].load();
    return copy;
}

} // namespace qv::platform
