#pragma once
// Internal to the platform layer (it exposes FFmpeg types): one opened movie file with its first
// video and first audio stream, and decoders for them. A demuxer serves one thread; every reader
// (player threads, waveform workers, asset probes) opens its own.
// Thread: the one that made it.

#include "platform/core/MediaTime.h"
#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/ffmpeg/MediaError.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace qv::platform {

// A media failure thrown inside the layer; public operations turn it into their result.
class MediaFailure : public std::runtime_error {
public:
    explicit MediaFailure(MediaError error)
        : std::runtime_error(error.message)
        , m_error(std::move(error))
    {
    }
    const MediaError& error() const { return m_error; }

private:
    MediaError m_error;
};

class MediaDemuxer {
public:
    // Opens `file` and reads its stream parameters; throws MediaFailure with FFmpeg's text.
    // While `abort` (when given) is true, blocking reads give up at once.
    explicit MediaDemuxer(const std::filesystem::path& file,
        const std::atomic<bool>* abort = nullptr, bool probeStreams = true);
    MediaDemuxer(const MediaDemuxer&) = delete;
    MediaDemuxer& operator=(const MediaDemuxer&) = delete;

    AVFormatContext* context() const { return m_context.get(); }
    AVStream* videoStream() const { return m_video; }
    AVStream* audioStream() const { return m_audio; }
    // Every audio track in file order (system audio and microphone may be separate ones).
    std::vector<AVStream*> audioStreams() const;

    // From now on only `stream`'s packets are read; the others are skipped without reading
    // their data.
    void keepOnly(const AVStream* stream);
    // The next packet of a kept stream; false at the end of the file or where the file stops
    // making sense (a movie cut short by a crash ends there).
    bool read(AVPacket* packet);
    // What ended the last read(): AVERROR_EOF at the end of the file, another FFmpeg code where
    // the file stopped making sense or the abort flag stopped it; 0 while reads succeed.
    int readError() const { return m_readError; }
    // Moves the read position to the key frame at or before `time` (seconds on the stream's
    // timeline, 0 at the start of its edit). False when the file cannot seek.
    bool seek(const AVStream* stream, double time);

    // The movie's length: the container's, else its longest stream's; invalid when unknown.
    MediaTime duration() const;
    // Seconds of a timestamp in `stream`'s time base.
    static double seconds(const AVStream* stream, int64_t timestamp);
    static int64_t timestamp(const AVStream* stream, double seconds);

    // A decoder for `stream`, opened; `threads` 0 lets FFmpeg choose. Throws MediaFailure.
    static ff::CodecContextPtr openDecoder(const AVStream* stream, int threads, bool frameThreads);

private:
    ff::InputFormatPtr m_context;
    AVStream* m_video = nullptr;
    AVStream* m_audio = nullptr;
    int m_readError = 0;
};

} // namespace qv::platform
