/*
 * Remuxes with libavformat: packets pass from one demuxer through a one-packet delay per stream
 * into one muxer, and nothing is decoded. The functions share no state; the name from
 * temporaryNameFor() can serve as run()'s target. run() reports failure through its return value
 * and neither renames nor deletes the target, so an error after the file is created leaves it on
 * disk for the caller to deal with.
 */
#include "platform/writer/MovieRewrite.h"

#include "platform/ffmpeg/FFmpegHandles.h"

#include <cerrno>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qv::platform {

namespace {

// The rewrite needs about as much free space again as the movie, and a little for its index.
constexpr uint64_t kRewriteSlackBytes = 1024 * 1024;

} // namespace

std::optional<std::string> MovieRewrite::lackOfRoom(const std::filesystem::path& movie)
{
    struct stat file { };
    struct statvfs volume { };
    // A bare file name has an empty parent path, which statvfs() cannot look up; "." stands for
    // the same folder.
    const auto folder = movie.has_parent_path() ? movie.parent_path() : ".";
    if (::stat(movie.c_str(), &file) != 0 || ::statvfs(folder.c_str(), &volume) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize: 1,000,000
    // blocks of 4096 are 4,096,000,000 bytes.
    const uint64_t available = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
    const uint64_t needed = static_cast<uint64_t>(file.st_size) + kRewriteSlackBytes;
    if (available >= needed)
        return std::nullopt;
    return "rewriting it needs " + std::to_string(needed) + " bytes free, "
        + std::to_string(available) + " are";
}

std::filesystem::path MovieRewrite::temporaryNameFor(const std::filesystem::path& movie)
{
    std::random_device random;
    // The same folder means the same file system, which a rename needs. For "clip.mp4" and the
    // number 42 this gives ".clip.mp4.finishing-42". Names can repeat; run() then fails on its
    // exclusive create.
    return movie.parent_path()
        / ("." + movie.filename().string() + ".finishing-" + std::to_string(random() % 1000000));
}

std::optional<AssetWriterError> MovieRewrite::run(const std::filesystem::path& source,
    const std::filesystem::path& target, ContainerType container, const std::atomic<bool>& stopping)
{
    AVFormatContext* rawIn = nullptr;
    int rc = avformat_open_input(&rawIn, source.c_str(), nullptr, nullptr);
    if (rc < 0)
        return AssetWriterError::fromAVError("Cannot read back", rc, source);
    ff::InputFormatPtr in(rawIn);

    AVFormatContext* rawOut = nullptr;
    // The format is named outright, as a temporary name's ending does not tell it.
    rc = avformat_alloc_output_context2(
        &rawOut, nullptr, containerFormatName(container), target.c_str());
    if (rc < 0 || !rawOut)
        return AssetWriterError::fromAVError("Cannot create", rc, target);
    ff::OutputFormatPtr out(rawOut);
    out->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Keep the tracks' own start times (edit lists) rather than shifting them to zero.
    out->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;

    // Source stream index to target index, -1 for streams left out: video, data, audio gives 0,
    // -1, 1.
    std::vector<int> map(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* is = in->streams[i];
        if (is->codecpar->codec_type != AVMEDIA_TYPE_VIDEO
            && is->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* os = avformat_new_stream(out.get(), nullptr);
        if (!os)
            return AssetWriterError(AssetWriterError::Code::fileSystem, "Out of memory");
        avcodec_parameters_copy(os->codecpar, is->codecpar);
        os->time_base = is->time_base;
        os->disposition = is->disposition;
        av_dict_copy(&os->metadata, is->metadata, 0);
        map[i] = os->index;
    }

    // Created exclusively under a name of our own; avio_open then reopens that empty file.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return AssetWriterError::fromErrno("Cannot create", errno, target);
    ::close(fd);
    rc = avio_open(&out->pb, target.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return AssetWriterError::fromAVError("Cannot open", rc, target);

    // Closes the output before the error is returned; `code` comes by value, so it may be read
    // from out->pb itself.
    auto fail = [&](const std::string& what, int code) {
        avio_closep(&out->pb);
        return AssetWriterError::fromAVError(what, code, target);
    };
    AVDictionary* options = nullptr;
    // The plus sign adds to the muxer's default flags. The index is moved to the front while the
    // trailer is written.
    av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(out.get(), &options);
    av_dict_free(&options);
    if (rc < 0)
        return fail("Cannot write", rc);

    // A fragmented file gives packets without durations; the muxer takes each from the next
    // packet's time, which leaves the last one of a stream without. Hold one packet back per
    // stream and give the last the rest of the stream's length.
    std::vector<ff::PacketPtr> held(in->nb_streams);
    std::vector<int64_t> lastDelta(in->nb_streams, 0);
    // Changes the packet in place, so each goes through once. The interleaving write takes over
    // its data and leaves it blank, ready for reuse.
    auto writeOut = [&](unsigned index, AVPacket* p) {
        const int targetIndex = map[index];
        // The muxer may replace the time base asked for when it writes the header, so the target's
        // is read here: 3000 in 1/90000 becomes 512 in 1/15360.
        av_packet_rescale_ts(
            p, in->streams[index]->time_base, out->streams[targetIndex]->time_base);
        p->stream_index = targetIndex;
        p->pos = -1;
        return av_interleaved_write_frame(out.get(), p);
    };
    ff::PacketPtr packet(av_packet_alloc());
    while ((rc = av_read_frame(in.get(), packet.get())) >= 0) {
        if (stopping.load())
            return fail("Stopped writing", AVERROR_EXIT);
        const auto index = static_cast<unsigned>(packet->stream_index);
        if (map[index] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        if (auto& previous = held[index]) {
            // Decoding times, unlike presentation times, rise from packet to packet even with
            // reordered pictures: 3000 followed by 6000 gives 3000.
            if (previous->duration <= 0 && packet->dts != AV_NOPTS_VALUE
                && previous->dts != AV_NOPTS_VALUE && packet->dts > previous->dts)
                previous->duration = packet->dts - previous->dts;
            if (previous->duration > 0)
                lastDelta[index] = previous->duration;
            if ((rc = writeOut(index, previous.get())) < 0)
                return fail("Cannot write", rc);
        } else {
            previous.reset(av_packet_alloc());
        }
        // The held packet is blank here, either new or just written, so nothing is overwritten.
        av_packet_move_ref(held[index].get(), packet.get());
    }
    // Only the end of the file counts as success; another read error would otherwise pass for a
    // complete, shorter movie.
    if (rc != AVERROR_EOF)
        return fail("Cannot read back", rc);
    for (unsigned index = 0; index < in->nb_streams; ++index) {
        AVPacket* last = held[index].get();
        if (!last)
            continue;
        const AVStream* is = in->streams[index];
        // Still in source units: start 0, length 90000 and a last time of 87000 give 3000. Without
        // a usable end, the stream's last known duration serves, or 0 if there was none.
        if (last->duration <= 0) {
            const int64_t start = is->start_time != AV_NOPTS_VALUE ? is->start_time : 0;
            const int64_t end = is->duration > 0 ? start + is->duration : AV_NOPTS_VALUE;
            last->duration
                = (end != AV_NOPTS_VALUE && last->pts != AV_NOPTS_VALUE && end > last->pts)
                ? end - last->pts
                : lastDelta[index];
        }
        if ((rc = writeOut(index, last)) < 0)
            return fail("Cannot write", rc);
    }
    rc = av_write_trailer(out.get());
    if (rc < 0)
        return fail("Cannot write", rc);
    // Buffered writes can fail without the trailer's result showing it; the I/O context keeps that
    // error.
    if (out->pb->error < 0)
        return fail("Cannot write", out->pb->error);
    // Moves FFmpeg's buffer into the file first; fsync() then covers it through another
    // descriptor, as it works on the file.
    avio_flush(out->pb);
    // The rename below must never expose a file whose data is not on disk yet: a rewrite
    // that cannot be synced is not used.
    const int syncFd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (syncFd < 0) {
        const int err = errno;
        avio_closep(&out->pb);
        return AssetWriterError::fromErrno("Cannot sync", err, target);
    }
    const bool synced = ::fsync(syncFd) == 0;
    // Saved before close() can change errno.
    const int syncErr = errno;
    ::close(syncFd);
    if (!synced) {
        avio_closep(&out->pb);
        return AssetWriterError::fromErrno("Cannot write", syncErr, target);
    }
    rc = avio_closep(&out->pb);
    if (rc < 0)
        return AssetWriterError::fromAVError("Cannot write", rc, target);
    return std::nullopt;
}

} // namespace qv::platform
