#pragma once
// One timed unit of media as it travels from a capture to a writer: a video frame (a pixel
// buffer) or a run of audio (PCM). Immutable once built; shared between threads by
// SampleBufferRef. The audio view shares the samples (no copy); `withTiming` makes a re-timed
// copy that shares the same payload.

#include "platform/core/AudioPCMBuffer.h"
#include "platform/core/Geometry.h"
#include "platform/core/MediaTime.h"
#include "platform/core/PixelBuffer.h"

#include <memory>
#include <optional>

namespace qv::platform {

// What a screen capture knows about a frame besides its pixels.
enum class FrameStatus { complete, idle, blank, suspended, started, stopped };

struct ScreenFrameInfo {
    FrameStatus status = FrameStatus::complete;
    Rect contentRect; // where the content lies in the frame, in points
    double contentScale = 1.0; // content size against the stream size (window captures)
    double scaleFactor = 1.0; // pixels per point
    Size contentSize; // the content's own size before scaling (a window's size), in points
    bool operator==(const ScreenFrameInfo&) const = default;
};

class SampleBuffer {
public:
    enum class Kind { video, audio };

    static std::shared_ptr<const SampleBuffer> video(PixelBufferRef pixels, MediaTime pts,
        MediaTime duration = MediaTime::invalid(),
        std::optional<ScreenFrameInfo> info = std::nullopt);
    // Audio duration defaults to frameLength / sampleRate.
    static std::shared_ptr<const SampleBuffer> audio(
        AudioPCMBufferRef pcm, MediaTime pts, MediaTime duration = MediaTime::invalid());

    Kind kind() const { return m_kind; }
    bool isVideo() const { return m_kind == Kind::video; }
    bool isAudio() const { return m_kind == Kind::audio; }

    MediaTime presentationTime() const { return m_pts; }
    MediaTime duration() const { return m_duration; }

    const PixelBufferRef& pixelBuffer() const { return m_pixels; }
    // The PCM samples of an audio buffer, shared with this buffer (writes show through).
    const AudioPCMBufferRef& pcm() const { return m_pcm; }
    const std::optional<ScreenFrameInfo>& frameInfo() const { return m_info; }
    int64_t sampleCount() const;

    // A copy with other timing that shares the payload.
    std::shared_ptr<const SampleBuffer> withTiming(MediaTime pts, MediaTime duration) const;

private:
    SampleBuffer() = default;
    Kind m_kind = Kind::video;
    MediaTime m_pts;
    MediaTime m_duration;
    PixelBufferRef m_pixels;
    AudioPCMBufferRef m_pcm;
    std::optional<ScreenFrameInfo> m_info;
};

using SampleBufferRef = std::shared_ptr<const SampleBuffer>;

} // namespace qv::platform
