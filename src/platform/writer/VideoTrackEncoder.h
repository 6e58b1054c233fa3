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
#include "platform/ffmpeg/YuvFrame.h"
#include "platform/writer/AssetWriterSettings.h"
#include "platform/writer/EncoderProbe.h"
#include "platform/writer/FrameConverter.h"

#include <functional>
#include <memory>

namespace qv::platform {

class VideoTrackEncoder {
public:
    using PacketSink = std::function<void(AVPacket*)>;
    static constexpr AVRational kTimeBase { 1, 90000 };

    // Opens the encoder; throws AssetWriterError (encoderFailed) with FFmpeg's text.
    VideoTrackEncoder(
        const VideoTrackSettings& settings, const VideoEncoderChoice& choice, bool globalHeader);

    const AVCodecContext* context() const { return m_codec.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Whether the encoder takes frames converted elsewhere (encode(YuvFrame)): a software
    // encoder of planar 4:2:0.
    bool takesConvertedFrames() const;

    // pts in kTimeBase units. Throws AssetWriterError on an encoder failure.
    void encode(const PixelBuffer& frame, int64_t pts, const PacketSink& sink);
    // A frame already converted to the track's size and planar format (YuvFrameConverter).
    void encode(const YuvFrame& frame, int64_t pts, const PacketSink& sink);
    void flush(const PacketSink& sink);
    // Encodes blank pictures at times before 0 and drops their packets, so that the encoder's
    // threads and buffers are set up before the first real picture: one per frame thread and one
    // more for x264 (which takes 100 to 300 ms for each of its first frames at 4K, more than the
    // writer's queue holds), enough to fill x265's look-ahead, its B-frames and its frame
    // threads (which took 0.1 to 0.3 s for each of its first frames at 1080p on a loaded
    // machine). The next picture is a key frame (an IDR frame: decodable alone); every real
    // picture's time must be 0 or later. Through the encoder's own converter, or as `blank`, a
    // converted picture of the track's size, when given. Before the first encode.
    void warmUp(const YuvFrame* blank = nullptr);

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
    bool m_forceKeyFrame = false;
    bool m_dropWarmUpPackets = false;
};

} // namespace qv::platform
