#pragma once
// One opened video encoder with its BGRA converter (FrameConverter: scales frames to the track
// size, converts with the BT.709 matrix into limited range), uploads to VA-API surfaces when
// the encoder is a hardware one, and hands encoded packets to a sink. Used by AssetWriter's
// encoding thread and by EncoderProbe's trial open; internal to the platform layer.
//
// Threads: one caller at a time. Software encoders keep worker threads of their own from the
// open (x264's frame threads go on encoding between calls); the converter's band workers run
// only inside encode().

#include "platform/core/PixelBuffer.h"
#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/media/AssetWriterSettings.h"
#include "platform/media/EncoderProbe.h"
#include "platform/media/FrameConverter.h"

#include <functional>
#include <memory>

namespace qv::platform {

class VideoTrackEncoder {
public:
    using PacketSink = std::function<void(AVPacket*)>;
    static constexpr AVRational kTimeBase { 1, 90000 };

    // Opens the encoder; throws AssetWriterError (EncoderFailed) with FFmpeg's text.
    VideoTrackEncoder(
        const VideoTrackSettings& settings, const VideoEncoderChoice& choice, bool globalHeader);

    // The libx264 preset for these settings: one that keeps up with live capture when real time.
    static const char* x264Preset(const VideoTrackSettings& settings);

    const AVCodecContext* context() const { return m_codec.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // pts in kTimeBase units. Throws AssetWriterError on an encoder failure.
    void encode(const PixelBuffer& frame, int64_t pts, const PacketSink& sink);
    void flush(const PacketSink& sink);

private:
    void drain(const PacketSink& sink);

    VideoTrackSettings m_settings;
    int m_width = 0;
    int m_height = 0;
    int64_t m_frameDuration = 0;
    AVPixelFormat m_softwareFormat = AV_PIX_FMT_YUV420P;
    ff::CodecContextPtr m_codec;
    ff::BufferRefPtr m_hwDevice;
    std::unique_ptr<FrameConverter> m_converter;
    ff::PacketPtr m_packet;
};

} // namespace qv::platform
