/*
 * Builds the timed media units that pass from capture to writer. The factories fill a private
 * object and return it as pointer to const, so later changes go through withTiming(), which makes
 * a new object.
 */
#include "platform/core/SampleBuffer.h"

#include <cmath>

namespace qv::platform {

std::shared_ptr<const SampleBuffer> SampleBuffer::video(
    PixelBufferRef pixels, MediaTime pts, MediaTime duration, std::optional<ScreenFrameInfo> info)
{
    auto buffer = std::shared_ptr<SampleBuffer>(new SampleBuffer());
    buffer->m_kind = Kind::video;
    buffer->m_pixels = std::move(pixels);
    buffer->m_pts = pts;
    buffer->m_duration = duration;
    buffer->m_info = info;
    return buffer;
}

std::shared_ptr<const SampleBuffer> SampleBuffer::audio(
    AudioPCMBufferRef pcm, MediaTime pts, MediaTime duration)
{
    auto buffer = std::shared_ptr<SampleBuffer>(new SampleBuffer());
    buffer->m_kind = Kind::audio;
    // Derived only from a rate that is positive, finite and within int32_t, which the cast below
    // needs: 1024 frames at 48000 Hz give 1024/48000, about 21 ms. Must run before pcm is moved
    // away.
    if (!duration.isValid() && pcm && pcm->sampleRate > 0 && std::isfinite(pcm->sampleRate)
        && pcm->sampleRate < 2147483647.0) {
        duration = MediaTime(pcm->frameLength, static_cast<int32_t>(pcm->sampleRate));
    }
    buffer->m_pcm = std::move(pcm);
    buffer->m_pts = pts;
    buffer->m_duration = duration;
    return buffer;
}

int64_t SampleBuffer::sampleCount() const
{
    if (m_kind == Kind::audio)
        return m_pcm ? m_pcm->frameLength : 0;
    return m_pixels ? 1 : 0;
}

std::shared_ptr<const SampleBuffer> SampleBuffer::withTiming(
    MediaTime pts, MediaTime duration) const
{
    // Copies the references, not the media; an invalid duration stays invalid here, even for
    // audio.
    auto copy = std::shared_ptr<SampleBuffer>(new SampleBuffer(*this));
    copy->m_pts = pts;
    copy->m_duration = duration;
    return copy;
}

} // namespace qv::platform
