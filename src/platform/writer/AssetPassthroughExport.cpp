#include "platform/writer/AssetPassthroughExport.h"

#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/ffmpeg/MediaDemuxer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qv::platform {

namespace {

std::string described(const std::string& what, const std::filesystem::path& file, int rc)
{
    return what + " \"" + file.string() + "\": " + ff::errorText(rc);
}

} // namespace

std::optional<std::string> AssetPassthroughExport::copy(const std::filesystem::path& source,
    const std::filesystem::path& target, ContainerType container, double inPoint, double outPoint,
    const std::atomic<bool>* cancel, std::atomic<double>* progress)
{
    if (!std::isfinite(inPoint) || !std::isfinite(outPoint) || inPoint < 0 || outPoint <= inPoint)
        return std::string("The range to copy is not valid");
    std::unique_ptr<MediaDemuxer> demuxer;
    try {
        demuxer = std::make_unique<MediaDemuxer>(source, cancel);
    } catch (const MediaFailure& failure) {
        return "Cannot open \"" + source.string() + "\": " + failure.error().message;
    }
    AVFormatContext* rawIn = demuxer->context();
    const int video = demuxer->videoStream() ? demuxer->videoStream()->index : -1;
    int rc = 0;

    AVFormatContext* rawOut = nullptr;
    rc = avformat_alloc_output_context2(
        &rawOut, nullptr, container == ContainerType::mpeg4 ? "mp4" : "mov", target.c_str());
    if (rc < 0 || !rawOut)
        return described("Cannot create", target, rc);
    ff::OutputFormatPtr out(rawOut);
    out->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Times before the in point stay negative: the muxer turns them into an edit list.
    out->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    std::vector<int> map(rawIn->nb_streams, -1);
    for (unsigned i = 0; i < rawIn->nb_streams; ++i) {
        AVStream* is = rawIn->streams[i];
        const auto type = is->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
            is->discard = AVDISCARD_ALL;
            continue;
        }
        AVStream* os = avformat_new_stream(rawOut, nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0)
            return std::string("Out of memory");
        os->codecpar->codec_tag = 0;
        os->time_base = is->time_base;
        os->disposition = is->disposition;
        av_dict_copy(&os->metadata, is->metadata, 0);
        map[i] = os->index;
    }

    // Exclusively created: never over an existing file.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST)
            return "The file \"" + target.string() + "\" already exists";
        return "Cannot create \"" + target.string() + "\": " + std::strerror(err);
    }
    ::close(fd);
    bool finished = false;
    struct Remover {
        const std::filesystem::path& file;
        bool& keep;
        ~Remover()
        {
            if (!keep) {
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
            }
        }
    } remover { target, finished };

    if ((rc = avio_open(&out->pb, target.c_str(), AVIO_FLAG_WRITE)) < 0)
        return described("Cannot open", target, rc);
    struct Closer {
        AVFormatContext* format;
        ~Closer() { avio_closep(&format->pb); }
    } closer { rawOut };
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(rawOut, &options);
    av_dict_free(&options);
    if (rc < 0)
        return described("Cannot write", target, rc);

    // From the key frame at or before the in point.
    if (video >= 0) {
        const AVStream* vs = rawIn->streams[video];
        const auto at = static_cast<int64_t>(std::floor(inPoint / av_q2d(vs->time_base)));
        av_seek_frame(rawIn, video, at, AVSEEK_FLAG_BACKWARD);
    } else {
        av_seek_frame(
            rawIn, -1, static_cast<int64_t>(inPoint * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    }
    const double span = outPoint - inPoint;
    ff::PacketPtr packet(av_packet_alloc());
    std::vector<bool> started(rawIn->nb_streams, false);
    while ((rc = av_read_frame(rawIn, packet.get())) >= 0) {
        const unsigned index = static_cast<unsigned>(packet->stream_index);
        if (cancel && cancel->load()) {
            av_packet_unref(packet.get());
            return std::string("Cancelled");
        }
        if (index >= map.size() || map[index] < 0 || packet->pts == AV_NOPTS_VALUE) {
            av_packet_unref(packet.get());
            continue;
        }
        AVStream* is = rawIn->streams[index];
        const double tb = av_q2d(is->time_base);
        const double pts = double(packet->pts) * tb;
        const bool isVideo = static_cast<int>(index) == video;
        if (pts >= outPoint) {
            // In decoding order a later packet may still show before the out point; once the
            // video's decoding time passes it, nothing more does.
            const double dts = packet->dts != AV_NOPTS_VALUE ? double(packet->dts) * tb : pts;
            av_packet_unref(packet.get());
            if ((isVideo && dts >= outPoint) || video < 0)
                break;
            continue;
        }
        // Audio from the in point on; video from the key frame before it.
        const double end = pts + double(packet->duration) * tb;
        if (!isVideo && end <= inPoint) {
            av_packet_unref(packet.get());
            continue;
        }
        if (isVideo && !started[index] && !(packet->flags & AV_PKT_FLAG_KEY)) {
            av_packet_unref(packet.get());
            continue;
        }
        started[index] = true;
        const auto shift = static_cast<int64_t>(std::llround(inPoint / tb));
        packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= shift;
        AVStream* os = rawOut->streams[map[index]];
        av_packet_rescale_ts(packet.get(), is->time_base, os->time_base);
        packet->stream_index = os->index;
        packet->pos = -1;
        if ((rc = av_interleaved_write_frame(rawOut, packet.get())) < 0)
            return described("Cannot write", target, rc);
        if (progress && isVideo && span > 0)
            progress->store(std::clamp((pts - inPoint) / span, 0.0, 1.0));
    }
    if (rc < 0 && rc != AVERROR_EOF && rc != AVERROR_EXIT)
        return described("Cannot read", source, rc);
    if (cancel && cancel->load())
        return std::string("Cancelled");
    if ((rc = av_write_trailer(rawOut)) < 0 || rawOut->pb->error < 0)
        return described("Cannot write", target, rc < 0 ? rc : rawOut->pb->error);
    if ((rc = avio_closep(&rawOut->pb)) < 0)
        return described("Cannot write", target, rc);
    if (progress)
        progress->store(1.0);
    finished = true;
    return std::nullopt;
}

} // namespace qv::platform
