#pragma once
// PCM audio as 32-bit float, one plane per channel (non-interleaved): the one format that
// microphone, system audio and the writers exchange. Captures convert into it on ingest.

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::platform {

struct AudioPCMBuffer {
    double sampleRate = 0.0;
    int channelCount = 0;
    int64_t frameLength = 0;
    std::vector<std::vector<float>> planes; // channelCount planes of frameLength samples

    AudioPCMBuffer() = default;
    AudioPCMBuffer(double rate, int channels, int64_t frames);

    float* channel(int c) { return planes[static_cast<size_t>(c)].data(); }
    const float* channel(int c) const { return planes[static_cast<size_t>(c)].data(); }
    bool isValid() const;
};

using AudioPCMBufferRef = std::shared_ptr<AudioPCMBuffer>;

} // namespace qv::platform
