#include "platform/writer/VideoTrackEncoder.h"

#include "platform/writer/AssetWriterError.h"
#include "platform/writer/X264Options.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <string>

namespace qv::platform {

namespace {

// Pictures x264's frame threads may hold together: 7 threads at 4K.
constexpr int64_t kX264ThreadPixels = 64'000'000;
// Blank pictures that pass through all of x265 before the first real one: its look-ahead (5
// pictures at ultrafast), its B-frames (3) and its frame threads (2 to 6, by the cores).
constexpr int kX265WarmUpPictures = 16;

AssetWriterError encoderError(const std::string& what, int code)
{
    return AssetWriterError(
        AssetWriterError::Code::encoderFailed, what + ": " + ff::errorText(code));
}

bool isChromaSubsampled(AVPixelFormat format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && (d->log2_chroma_w > 0 || d->log2_chroma_h > 0);
}

AVPixelFormat alphaFormatOf(const AVCodec* codec)
{
    if (!codec->pix_fmts)
        return AV_PIX_FMT_NONE;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*p);
        if (d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) && !(d->flags & AV_PIX_FMT_FLAG_RGB))
            return *p;
    }
    return AV_PIX_FMT_NONE;
}

} // namespace

VideoTrackEncoder::VideoTrackEncoder(
    const VideoTrackSettings& settings, const VideoEncoderChoice& choice, bool globalHeader)
    : m_settings(settings)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.encoderName.c_str());
    if (!codec)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed,
            "Encoder " + choice.encoderName + " is not available");
    const bool hardware = choice.renderNode.has_value();

    switch (settings.codec) {
    case VideoCodecType::proRes4444:
        m_softwareFormat = AV_PIX_FMT_YUVA444P10LE;
        break;
    case VideoCodecType::hevcWithAlpha:
        m_softwareFormat = alphaFormatOf(codec);
        if (m_softwareFormat == AV_PIX_FMT_NONE)
            throw AssetWriterError(AssetWriterError::Code::encoderFailed,
                "Encoder " + choice.encoderName + " has no alpha format");
        break;
    default:
        m_softwareFormat = hardware ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
        break;
    }

    m_width = std::max(settings.width, 2);
    m_height = std::max(settings.height, 2);
    if (isChromaSubsampled(m_softwareFormat)) {
        // 4:2:0 needs even sizes; a window of odd size loses its last column or row.
        m_width &= ~1;
        m_height &= ~1;
    }
    const int fps = std::clamp(settings.frameRate, 1, 240);
    m_frameDuration = kTimeBase.den / fps;

    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    AVCodecContext* c = m_codec.get();
    c->width = m_width;
    c->height = m_height;
    c->time_base = kTimeBase;
    c->framerate = AVRational { fps, 1 };
    c->sample_aspect_ratio = AVRational { 1, 1 };
    const bool exportProfile = settings.constantRateFactor.has_value();
    if (!exportProfile)
        c->gop_size = fps; // a key frame (and a crash-safe fragment) about every second
    if (settings.averageBitRate > 0 && settings.codec != VideoCodecType::proRes4444)
        c->bit_rate = settings.averageBitRate;
    // The converter below always uses BT.709 and limited range; the file says so.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    const std::string name = choice.encoderName;
    if (name == "libx264" && exportProfile) {
        av_dict_set(
            &options, "preset", settings.preset.empty() ? "veryfast" : settings.preset.c_str(), 0);
        av_dict_set(&options, "crf", std::to_string(*settings.constantRateFactor).c_str(), 0);
        av_dict_set(&options, "profile", "high", 0);
    } else if (name == "libx265" && exportProfile) {
        av_dict_set(
            &options, "preset", settings.preset.empty() ? "veryfast" : settings.preset.c_str(), 0);
        av_dict_set(&options, "crf", std::to_string(*settings.constantRateFactor).c_str(), 0);
        av_dict_set(&options, "x265-params", "log-level=error", 0);
        c->codec_tag = MKTAG('h', 'v', 'c', '1');
    } else if (name == "libx264") {
        av_dict_set(&options, "preset", X264Options::preset(settings), 0);
        av_dict_set(&options, "profile", "high", 0);
        // A forced key frame (the first after a warm-up) is an IDR frame: decodable alone.
        av_dict_set(&options, "forced-idr", "1", 0);
        // x264 encodes one frame per thread and keeps pictures for each, about 12 MB a thread
        // at 1080p and 45 MB at 4K. Its own count (1.5 per core) buys little for a live
        // recording: one per core, and fewer on large pictures.
        const int64_t pixels = static_cast<int64_t>(m_width) * m_height;
        const int64_t byMemory = std::max<int64_t>(2, kX264ThreadPixels / pixels);
        c->thread_count = static_cast<int>(std::min<int64_t>(av_cpu_count(), byMemory));
        c->slices = X264Options::slices(m_height);
    } else if (name == "libx265") {
        av_dict_set(&options, "preset", settings.realTime ? "ultrafast" : "medium", 0);
        av_dict_set(&options, "x265-params", "log-level=error", 0);
        // A forced key frame (the first after a warm-up) is an IDR frame: decodable alone.
        av_dict_set(&options, "forced-idr", "1", 0);
        c->codec_tag = MKTAG('h', 'v', 'c', '1');
    } else if (name == "prores_ks") {
        av_dict_set(&options, "profile", "4444", 0);
        av_dict_set(&options, "vendor", "apl0", 0);
        // Slices of each picture on every core (libavcodec's default is one thread). Frame
        // threads would scale further but hold about 43 MB each at 1080p, 170 MB at 4K.
        c->thread_count = 0;
        c->thread_type = FF_THREAD_SLICE;
    }

    // The encoders name their Main profiles "main" (x264's and x265's strings, the hardware
    // encoders' named values alike); the level stays the encoder's choice.
    if (settings.profile == VideoProfile::main)
        av_dict_set(&options, "profile", "main", 0);
    if (!settings.allowsFrameReordering)
        c->max_b_frames = 0;

    if (hardware) {
        AVBufferRef* device = nullptr;
        int rc = av_hwdevice_ctx_create(
            &device, AV_HWDEVICE_TYPE_VAAPI, choice.renderNode->c_str(), nullptr, 0);
        if (rc < 0) {
            av_dict_free(&options);
            throw encoderError("Cannot open VA-API device", rc);
        }
        m_hwDevice.reset(device);
        ff::BufferRefPtr frames(av_hwframe_ctx_alloc(device));
        if (!frames) {
            av_dict_free(&options);
            throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
        }
        auto* fc = reinterpret_cast<AVHWFramesContext*>(frames->data);
        fc->format = AV_PIX_FMT_VAAPI;
        fc->sw_format = m_softwareFormat;
        fc->width = m_width;
        fc->height = m_height;
        fc->initial_pool_size = 8;
        rc = av_hwframe_ctx_init(frames.get());
        if (rc < 0) {
            av_dict_free(&options);
            throw encoderError("Cannot create VA-API surfaces", rc);
        }
        c->pix_fmt = AV_PIX_FMT_VAAPI;
        c->hw_frames_ctx = av_buffer_ref(frames.get());
    } else {
        c->pix_fmt = m_softwareFormat;
    }

    int rc = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    if (rc < 0)
        throw encoderError("Cannot open encoder " + name, rc);

    m_packet.reset(av_packet_alloc());
    if (!m_packet)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    // Its context and band threads come with the first frame, so a trial open starts none.
    m_converter = std::make_unique<FrameConverter>(m_width, m_height, m_softwareFormat);
}

bool VideoTrackEncoder::takesConvertedFrames() const
{
    return !m_codec->hw_frames_ctx && m_softwareFormat == AV_PIX_FMT_YUV420P;
}

void VideoTrackEncoder::encode(const PixelBuffer& source, int64_t pts, const PacketSink& sink)
{
    if (source.isEmpty())
        return;
    AVFrame* frame = m_converter->convert(source);
    AVFrame* toSend = frame;
    ff::FramePtr hwFrame;
    int rc = 0;
    if (m_codec->hw_frames_ctx) {
        hwFrame.reset(av_frame_alloc());
        if (!hwFrame || (rc = av_hwframe_get_buffer(m_codec->hw_frames_ctx, hwFrame.get(), 0)) < 0)
            throw encoderError("Cannot get a VA-API surface", rc);
        if ((rc = av_hwframe_transfer_data(hwFrame.get(), frame, 0)) < 0)
            throw encoderError("Cannot upload a frame to VA-API", rc);
        toSend = hwFrame.get();
    }
    toSend->pts = pts;
    // The converter's frame is reused: its type is set each time.
    toSend->pict_type = m_forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_forceKeyFrame = false;
    rc = avcodec_send_frame(m_codec.get(), toSend);
    if (rc < 0)
        throw encoderError("Encoding a video frame failed", rc);
    drain(sink);
}

void VideoTrackEncoder::encode(const YuvFrame& source, int64_t pts, const PacketSink& sink)
{
    const AVFrame* planes = source.frame();
    if (!planes || m_codec->hw_frames_ctx || planes->format != m_softwareFormat
        || planes->width != m_width || planes->height != m_height)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed,
            "A converted frame does not fit the video track");
    ff::FramePtr frame(av_frame_alloc());
    if (!frame)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    int rc = av_frame_ref(frame.get(), planes);
    if (rc < 0)
        throw encoderError("Cannot pass a frame on", rc);
    frame->pts = pts;
    frame->pict_type = m_forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_forceKeyFrame = false;
    rc = avcodec_send_frame(m_codec.get(), frame.get());
    if (rc < 0)
        throw encoderError("Encoding a video frame failed", rc);
    drain(sink);
}

void VideoTrackEncoder::flush(const PacketSink& sink)
{
    int rc = avcodec_send_frame(m_codec.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF)
        throw encoderError("Flushing the video encoder failed", rc);
    drain(sink);
}

void VideoTrackEncoder::warmUp(const YuvFrame* blank)
{
    const bool x265 = std::string(m_codec->codec->name) == "libx265";
    const int frames = x265 ? kX265WarmUpPictures : std::max(m_codec->thread_count, 1) + 1;
    const PixelBuffer pixels(blank ? 0 : m_width, blank ? 0 : m_height);
    m_dropWarmUpPackets = true;
    const PacketSink none = [](AVPacket*) {};
    for (int i = 0; i < frames; ++i) {
        const int64_t pts = static_cast<int64_t>(i - frames) * m_frameDuration;
        if (blank)
            encode(*blank, pts, none);
        else
            encode(pixels, pts, none);
    }
    m_forceKeyFrame = true;
}

void VideoTrackEncoder::drain(const PacketSink& sink)
{
    for (;;) {
        int rc = avcodec_receive_packet(m_codec.get(), m_packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw encoderError("Encoding a video frame failed", rc);
        if (m_packet->duration <= 0)
            m_packet->duration = m_frameDuration;
        // Warm-up pictures (times before 0) come out while the first real ones go in.
        if (!m_dropWarmUpPackets || m_packet->pts >= 0)
            sink(m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

} // namespace qv::platform
