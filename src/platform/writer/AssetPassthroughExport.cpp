#include "platform/writer/AssetPassthroughExport.h"

#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/ffmpeg/MediaDemuxer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qv::platform {

namespace {

std::string described(const std::string& what, const std::filesystem::path& file, int rc)
{
    return what + " \"" + file.string() + "\": " + ff::errorText(rc);
}

// --- the presentation's end in the written movie ---------------------------------------------
//
// The muxer makes each track's edit list last until the end of its last picture, pictures kept
// only as references included. The copy's edit lists are cut back to the range here, in the
// finished file: the boxes keep their sizes, only durations change.

uint64_t readBig(const unsigned char* p, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

void writeBig(unsigned char* p, int bytes, uint64_t value)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        p[i] = static_cast<unsigned char>(value & 0xff);
}

// A box inside a buffer: its type and where its content lies.
struct Box {
    std::string type;
    size_t content = 0, end = 0;
};

// The boxes directly inside data[from, to); stops at the first that does not fit.
std::vector<Box> boxesIn(const std::vector<unsigned char>& data, size_t from, size_t to)
{
    std::vector<Box> boxes;
    while (from + 8 <= to) {
        uint64_t size = readBig(&data[from], 4);
        size_t header = 8;
        if (size == 1) {
            if (from + 16 > to)
                break;
            size = readBig(&data[from + 8], 8);
            header = 16;
        } else if (size == 0) {
            size = to - from;
        }
        if (size < header || size > to - from)
            break;
        boxes.push_back({ std::string(reinterpret_cast<const char*>(&data[from + 4]), 4),
            from + header, from + size });
        from += size;
    }
    return boxes;
}

const Box* child(const std::vector<Box>& boxes, const char* type)
{
    for (const auto& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

// A duration field of a full box (version 1: 64 bits, else 32) at `offset` past its version.
struct Field {
    size_t at = 0;
    int bytes = 0;
};

// Shortens every track of the movie box `moov` (its whole content in `data`) to `seconds`.
// False when the boxes are not as the muxer writes them.
bool limitTracks(std::vector<unsigned char>& data, double seconds)
{
    const auto top = boxesIn(data, 0, data.size());
    const Box* header = child(top, "mvhd");
    if (!header || header->end - header->content < 32)
        return false;
    const bool longHeader = data[header->content] == 1;
    const size_t scaleAt = header->content + (longHeader ? 20 : 12);
    const uint64_t timescale = readBig(&data[scaleAt], 4);
    if (timescale == 0)
        return false;
    const Field movieDuration { scaleAt + 4, longHeader ? 8 : 4 };
    const auto limit = static_cast<uint64_t>(std::llround(seconds * double(timescale)));
    uint64_t longest = 0;
    for (const auto& trak : top) {
        if (trak.type != "trak")
            continue;
        const auto parts = boxesIn(data, trak.content, trak.end);
        const Box* track = child(parts, "tkhd");
        if (!track || track->end - track->content < 32)
            return false;
        const bool longTrack = data[track->content] == 1;
        const Field trackDuration { track->content + (longTrack ? 28 : 20), longTrack ? 8 : 4 };
        uint64_t length = readBig(&data[trackDuration.at], trackDuration.bytes);
        if (const Box* edits = child(parts, "edts")) {
            const auto editBoxes = boxesIn(data, edits->content, edits->end);
            const Box* list = child(editBoxes, "elst");
            if (!list || list->end - list->content < 8)
                return false;
            const bool longEntries = data[list->content] == 1;
            const size_t entrySize = longEntries ? 20 : 12;
            const uint64_t count = readBig(&data[list->content + 4], 4);
            const size_t first = list->content + 8;
            if (count > (list->end - first) / entrySize)
                return false;
            const int bytes = longEntries ? 8 : 4;
            uint64_t total = 0;
            for (uint64_t i = 0; i < count; ++i)
                total += readBig(&data[first + i * entrySize], bytes);
            // The excess comes off the last entries (the track's media), never below nothing.
            uint64_t excess = total > limit ? total - limit : 0;
            for (uint64_t i = count; i-- > 0 && excess > 0;) {
                unsigned char* entry = &data[first + i * entrySize];
                const uint64_t segment = readBig(entry, bytes);
                const uint64_t cut = std::min(segment, excess);
                writeBig(entry, bytes, segment - cut);
                excess -= cut;
                total -= cut;
            }
            length = total;
            writeBig(&data[trackDuration.at], trackDuration.bytes, length);
        }
        longest = std::max(longest, length);
    }
    writeBig(&data[movieDuration.at], movieDuration.bytes, longest);
    return true;
}

// Cuts the presentation of the finished movie `file` at `seconds`; the error, if any.
std::optional<std::string> limitPresentation(const std::filesystem::path& file, double seconds)
{
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    uint64_t offset = 0;
    unsigned char head[16];
    while (stream && stream.seekg(static_cast<std::streamoff>(offset))
        && stream.read(reinterpret_cast<char*>(head), 8)) {
        uint64_t size = readBig(head, 4);
        size_t header = 8;
        if (size == 1) {
            if (!stream.read(reinterpret_cast<char*>(head + 8), 8))
                break;
            size = readBig(head + 8, 8);
            header = 16;
        }
        if (size < header)
            break;
        if (std::memcmp(head + 4, "moov", 4) == 0) {
            // A movie index is a few megabytes even for hours of pictures.
            if (size > (uint64_t(1) << 31))
                break;
            std::vector<unsigned char> content(size - header);
            const auto at = static_cast<std::streamoff>(offset + header);
            if (!stream.seekg(at)
                || !stream.read(reinterpret_cast<char*>(content.data()),
                    static_cast<std::streamsize>(content.size())))
                break;
            if (!limitTracks(content, seconds))
                return "Cannot end the copy \"" + file.string() + "\" at its out point";
            if (!stream.seekp(at)
                || !stream.write(reinterpret_cast<const char*>(content.data()),
                    static_cast<std::streamsize>(content.size()))
                || !stream.flush())
                return "Cannot write \"" + file.string() + "\": " + std::strerror(errno);
            return std::nullopt;
        }
        offset += size;
    }
    return "Cannot read back the copy \"" + file.string() + "\"";
}

// --- how long each picture is shown ---------------------------------------------------------
//
// The muxer ends a track's edit list where its last picture ends: at its time plus its packet's
// duration. A movie whose pictures come at uneven times and in another order than they are shown
// gives its packets no duration when read (the reader takes none from the sample table then), so
// the copy's last picture would end where it starts and be dropped, or its picture would end a
// frame before its sound. Each video packet therefore waits until the time of the picture shown
// after it is known, and lasts until then.

class PictureSpans {
public:
    // A video picture read from the source, copied or not: it may be the one shown next.
    void saw(const AVPacket* packet)
    {
        m_times.insert(packet->pts);
        m_decodedUpTo
            = std::max(m_decodedUpTo, packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts);
    }

    // A packet to copy, in decoding order; false when out of memory.
    bool push(AVPacket* packet)
    {
        ff::PacketPtr waiting(av_packet_alloc());
        if (!waiting)
            return false;
        av_packet_move_ref(waiting.get(), packet);
        m_waiting.push_back(std::move(waiting));
        return true;
    }

    // Writes the waiting packets whose next picture is known: no picture still to come is
    // shown before a time already decoded up to. Stops at the first write error and returns it.
    template <class Write> int release(Write write)
    {
        while (!m_waiting.empty()) {
            AVPacket* front = m_waiting.front().get();
            const auto next = m_times.upper_bound(front->pts);
            if (next == m_times.end() || *next > m_decodedUpTo)
                break;
            if (const int rc = writeFront(*next - front->pts, write); rc < 0)
                return rc;
        }
        forgetPast();
        return 0;
    }

    // At the end of the reading: the rest, the next picture read or, for the source's last
    // picture, until the end of the source's video (`end`, none when unknown) or else as long as
    // the picture before it.
    template <class Write> int finish(int64_t end, Write write)
    {
        while (!m_waiting.empty()) {
            const int64_t pts = m_waiting.front()->pts;
            const auto next = m_times.upper_bound(pts);
            const int64_t span = next != m_times.end() ? *next - pts
                : end != AV_NOPTS_VALUE && end > pts   ? end - pts
                                                       : m_lastSpan;
            if (const int rc = writeFront(span, write); rc < 0)
                return rc;
        }
        return 0;
    }

private:
    template <class Write> int writeFront(int64_t span, Write write)
    {
        ff::PacketPtr packet = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Packets that carry their own duration keep it.
        if (packet->duration <= 0)
            packet->duration = span;
        if (packet->pts >= m_lastShown && span > 0) {
            m_lastShown = packet->pts;
            m_lastSpan = span;
        }
        return write(packet.get());
    }

    // Times no waiting packet and no packet still to come can be shown after.
    void forgetPast()
    {
        int64_t keepFrom = m_decodedUpTo;
        for (const auto& packet : m_waiting)
            keepFrom = std::min(keepFrom, packet->pts);
        m_times.erase(m_times.begin(), m_times.upper_bound(keepFrom));
    }

    std::deque<ff::PacketPtr> m_waiting;
    std::set<int64_t> m_times; // pictures' times read, ascending
    int64_t m_decodedUpTo = INT64_MIN;
    int64_t m_lastShown = INT64_MIN;
    int64_t m_lastSpan = 0; // the span of the latest picture written
};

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
    // A range that begins at or after the end has nothing to copy; one that ends after it is
    // copied to the end.
    if (const MediaTime length = demuxer->duration(); length.isValid()) {
        if (inPoint >= length.seconds()) {
            char text[160];
            std::snprintf(text, sizeof text,
                "The range to copy starts at %.2f s, at or after the end of the movie (%.2f s)",
                inPoint, length.seconds());
            return std::string(text);
        }
        outPoint = std::min(outPoint, length.seconds());
    }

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
        // The stream's side data goes along: a turned movie's display matrix above all.
        for (int s = 0; s < is->nb_side_data; ++s) {
            const AVPacketSideData& side = is->side_data[s];
            uint8_t* copy = av_stream_new_side_data(os, side.type, side.size);
            if (!copy)
                return std::string("Out of memory");
            std::memcpy(copy, side.data, side.size);
        }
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
    // Moves a packet onto the copy's timeline (the in point at 0) and writes it.
    const auto write = [&](AVPacket* p) {
        AVStream* is = rawIn->streams[p->stream_index];
        const auto shift = static_cast<int64_t>(std::llround(inPoint / av_q2d(is->time_base)));
        p->pts -= shift;
        if (p->dts != AV_NOPTS_VALUE)
            p->dts -= shift;
        AVStream* os = rawOut->streams[map[static_cast<unsigned>(p->stream_index)]];
        av_packet_rescale_ts(p, is->time_base, os->time_base);
        p->stream_index = os->index;
        p->pos = -1;
        return av_interleaved_write_frame(rawOut, p);
    };
    ff::PacketPtr packet(av_packet_alloc());
    std::vector<bool> started(rawIn->nb_streams, false);
    // Video pictures shown from the out point on that come before, in decoding order, a picture
    // shown before it: that picture may refer to them (a B-frame to the P-frame after it), so
    // they are copied too; the edit lists, cut at the out point, never show them.
    std::vector<ff::PacketPtr> held;
    PictureSpans spans;
    int64_t copied = 0;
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
        if (isVideo)
            spans.saw(packet.get());
        if (pts >= outPoint) {
            // Once the video's decoding time reaches the out point, no later picture shows
            // before it.
            const double dts = packet->dts != AV_NOPTS_VALUE ? double(packet->dts) * tb : pts;
            if ((isVideo && dts >= outPoint) || video < 0) {
                av_packet_unref(packet.get());
                break;
            }
            if (isVideo && started[index]) {
                held.emplace_back(av_packet_clone(packet.get()));
                if (!held.back())
                    return std::string("Out of memory");
            }
            av_packet_unref(packet.get());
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
        if (isVideo) {
            for (auto& reference : held)
                if (!spans.push(reference.get()))
                    return std::string("Out of memory");
            held.clear();
            if (!spans.push(packet.get()))
                return std::string("Out of memory");
            rc = spans.release(write);
        } else {
            rc = write(packet.get());
        }
        if (rc < 0)
            return described("Cannot write", target, rc);
        ++copied;
        // Pictures come in decoding order: the progress follows the latest shown so far.
        if (progress && isVideo && span > 0)
            progress->store(
                std::max(progress->load(), std::clamp((pts - inPoint) / span, 0.0, 1.0)));
    }
    if (rc < 0 && rc != AVERROR_EOF && rc != AVERROR_EXIT)
        return described("Cannot read", source, rc);
    if (cancel && cancel->load())
        return std::string("Cancelled");
    if (copied == 0)
        return std::string("The range to copy holds nothing of the movie");
    if (video >= 0) {
        const AVStream* vs = rawIn->streams[video];
        const int64_t videoEnd = vs->start_time != AV_NOPTS_VALUE && vs->duration > 0
            ? vs->start_time + vs->duration
            : AV_NOPTS_VALUE;
        if ((rc = spans.finish(videoEnd, write)) < 0)
            return described("Cannot write", target, rc);
    }
    if ((rc = av_write_trailer(rawOut)) < 0 || rawOut->pb->error < 0)
        return described("Cannot write", target, rc < 0 ? rc : rawOut->pb->error);
    if ((rc = avio_closep(&rawOut->pb)) < 0)
        return described("Cannot write", target, rc);
    if (auto problem = limitPresentation(target, span))
        return problem;
    if (progress)
        progress->store(1.0);
    finished = true;
    return std::nullopt;
}

} // namespace qv::platform
