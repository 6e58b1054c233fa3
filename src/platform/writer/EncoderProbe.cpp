/*
 * Answers which encoder a video track would get by really trying encoders, not just looking them
 * up. A VA-API candidate has to survive the opening of its render node and of a whole trial
 * VideoTrackEncoder, while a software encoder is returned once FFmpeg knows its name. canEncode()
 * closes that gap by opening whatever was chosen. The only state kept between calls is the atomic
 * override, which hasHEVCWithAlphaEncoder() reads and the encoder choice ignores.
 */
#include "platform/writer/EncoderProbe.h"

#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/writer/AssetWriterError.h"
#include "platform/writer/VideoTrackEncoder.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace qv::platform {

namespace {

// -1: ask FFmpeg; 0 or 1: the overriding answer.
std::atomic<int> g_hevcWithAlphaAnswer { -1 };

// Looks for a YUV format with alpha: yuva420p counts, bgra does not, because its RGB flag rules it
// out. The list ends at AV_PIX_FMT_NONE, and an encoder that publishes no list counts as having no
// alpha.
bool hasAlphaFormat(const AVCodec* codec)
{
    if (!codec || !codec->pix_fmts)
        return false;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*p);
        if (d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) && !(d->flags & AV_PIX_FMT_FLAG_RGB))
            return true;
    }
    return false;
}

std::optional<std::string> alphaHEVCEncoderName()
{
    void* it = nullptr;
    // FFmpeg keeps its place in `it`, which must start as null. The first match in its
    // registration order wins.
    while (const AVCodec* codec = av_codec_iterate(&it)) {
        if (av_codec_is_encoder(codec) && codec->id == AV_CODEC_ID_HEVC && hasAlphaFormat(codec))
            return std::string(codec->name);
    }
    return std::nullopt;
}

// The encoder's constructor refuses settings by throwing, so the exception is the answer. The
// trial is destroyed before returning, so a real track has to open its own encoder.
bool opens(const VideoTrackSettings& settings, const VideoEncoderChoice& choice)
{
    try {
        VideoTrackEncoder trial(settings, choice, true);
        return true;
    } catch (const AssetWriterError&) {
        return false;
    }
}

} // namespace

std::vector<std::filesystem::path> EncoderProbe::defaultRenderNodes()
{
    std::vector<std::filesystem::path> nodes;
    // Eight candidates, renderD128 to renderD135, listed without checking that they exist;
    // chooseVideoEncoder() skips those that don't open.
    for (int i = 128; i < 136; ++i)
        nodes.emplace_back("/dev/dri/renderD" + std::to_string(i));
    return nodes;
}

std::optional<VideoEncoderChoice> EncoderProbe::chooseVideoEncoder(
    const VideoTrackSettings& settings, const std::vector<std::filesystem::path>& renderNodes)
{
    // Stays null for ProRes, which therefore goes straight past the render nodes to the software
    // lookup.
    const char* hardwareName = nullptr;
    const char* softwareName = nullptr;
    switch (settings.codec) {
    case VideoCodecType::h264:
        hardwareName = "h264_vaapi";
        softwareName = "libx264";
        break;
    case VideoCodecType::hevc:
        hardwareName = "hevc_vaapi";
        softwareName = "libx265";
        break;
    case VideoCodecType::proRes4444:
        softwareName = "prores_ks";
        break;
    case VideoCodecType::hevcWithAlpha: {
        auto name = alphaHEVCEncoderName();
        if (!name)
            return std::nullopt;
        return VideoEncoderChoice { *name, std::nullopt };
    }
    }

    if (hardwareName && avcodec_find_encoder_by_name(hardwareName)) {
        for (const auto& node : renderNodes) {
            // Cheap check first: most machines without a GPU have no node at all.
            int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                continue;
            ::close(fd);
            VideoEncoderChoice choice { hardwareName, node };
            // A node can open and its GPU still refuse this codec or size, so a failed trial moves
            // on to the next node.
            if (opens(settings, choice))
                return choice;
        }
    }
    if (!avcodec_find_encoder_by_name(softwareName))
        return std::nullopt;
    return VideoEncoderChoice { softwareName, std::nullopt };
}

bool EncoderProbe::canEncode(VideoCodecType codec, int width, int height, int frameRate,
    const std::vector<std::filesystem::path>& renderNodes)
{
    if (width <= 0 || height <= 0)
        return false;
    VideoTrackSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRate = frameRate;
    settings.codec = codec;
    auto choice = chooseVideoEncoder(settings, renderNodes);
    // Needed because a software choice comes back without having been opened at this size.
    return choice && opens(settings, *choice);
}

bool EncoderProbe::hasHEVCWithAlphaEncoder()
{
    if (const int answer = g_hevcWithAlphaAnswer.load(); answer >= 0)
        return answer == 1;
    return alphaHEVCEncoderName().has_value();
}

void EncoderProbe::overrideHEVCWithAlphaAnswer(std::optional<bool> answer)
{
    // No answer is stored as -1, which the reader's `>= 0` test takes as not overridden.
    g_hevcWithAlphaAnswer = answer ? int(*answer) : -1;
}

bool EncoderProbe::hasAudioEncoder(AudioCodecType codec)
{
    switch (codec) {
    case AudioCodecType::aac:
        return avcodec_find_encoder_by_name("aac") != nullptr;
    case AudioCodecType::alac:
        return avcodec_find_encoder_by_name("alac") != nullptr;
    case AudioCodecType::flac:
        return avcodec_find_encoder_by_name("flac") != nullptr;
    case AudioCodecType::opus:
        return avcodec_find_encoder_by_name("libopus") != nullptr;
    }
    return false;
}

} // namespace qv::platform
