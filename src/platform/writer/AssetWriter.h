#pragma once
// The platform's movie writer over libavformat/libavcodec: one output file (QuickTime or
// MPEG-4; for sound alone also FLAC or Ogg), video and audio inputs fed with SampleBuffers, a
// session start time, and a finish that leaves an ordinary movie. FLAC and Ogg files are always
// written in the FastStart way (straight through; they have no index to move).
//
// Crash safety: while writing, the file is fragmented (about one fragment per second, each
// flushed to the kernel as it completes), so a killed process leaves a movie that plays up to
// within about a second of the kill. The first fragment waits for a packet of every track: an
// audio track that has nothing to give by the time the others have written 8 MiB or 3 s
// starts with silence, so a silent source holds no more than that. finishWriting() then rewrites it
// into an ordinary movie with its index at the front and atomically replaces the fragmented one.
//
// Threads: configuration, startWriting and finishWriting on one owner thread (finishWriting
// may run on a thread of the owner's choosing); cancelWriting from any thread, also while
// finishWriting runs; append, isReadyForMoreMediaData, status and error from any thread.
// Video encoding, muxing and the finish's rewrite run on the writer's own thread ("qv-writer"),
// fed through a queue per input bounded in buffers and in bytes (32 video frames or 96 MiB, less
// where VideoTrackSettings::queueBytes says, a picture counted at its pixels' bytes and a
// converted one at its planes'; 16,384 audio buffers or 8 MiB): append never blocks; a full queue
// means "not ready" and the buffer is refused, while appendWaiting waits for room by the same
// bounds. A live video input that thins when behind (VideoTrackSettings::thinsWhenBehind) takes the
// new picture instead and lets one of those waiting go, chosen to keep the rest evenly spread
// (PictureThinning). Refusals and pictures let go are counted, and the counts are logged when the
// writer finishes. A live recording's pictures for a software encoder are converted to 4:2:0 ahead
// of it on a thread of their own ("qv-writer-video"), so the encoder's calls never wait on a
// conversion. With the fastStart layout audio is encoded ahead on a second thread
// ("qv-writer-audio"); qv-writer writes its packets in the buffer's turn, letting video queued
// behind a buffer still being encoded or a picture still being converted go first, and the
// other way round.
//
// The output file is created exclusively: an existing file is never overwritten, and
// cancelWriting() removes the file only when this writer created it and has not finished it.

#include "platform/core/MediaTime.h"
#include "platform/core/SampleBuffer.h"
#include "platform/ffmpeg/YuvFrame.h"
#include "platform/writer/AssetWriterError.h"
#include "platform/writer/AssetWriterSettings.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qv::platform {

class AssetWriter {
public:
    enum class Status { unknown, writing, completed, failed, cancelled };
    // crashSafe: fragmented while writing, rewritten at the finish (recordings). fastStart: an
    // ordinary movie with its index moved to the front by the muxer at the finish (exports,
    // whose source stays on disk).
    enum class Layout { crashSafe, fastStart };
    static std::string statusText(Status status);

    // Throws AssetWriterError (fileExists) when something already exists at the path, or
    // (fileSystem) when the container cannot be set up. Nothing is created yet.
    AssetWriter(std::filesystem::path outputURL, ContainerType container,
        Layout layout = Layout::crashSafe);
    ~AssetWriter(); // stops the encoding thread; an unfinished file stays as written
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    // Whether the container takes the codec.
    bool canAddVideoInput(const VideoTrackSettings& settings) const;
    bool canAddAudioInput(const AudioTrackSettings& settings) const;
    // Adds a track and opens its encoder; returns the input's index. Only before
    // startWriting(). Throws AssetWriterError: cannotAddInput when the container refuses the
    // codec or no encoder exists, encoderFailed when the encoder refuses the settings.
    int addVideoInput(const VideoTrackSettings& settings);
    int addAudioInput(const AudioTrackSettings& settings);
    // The FFmpeg encoder of a video input ("libx264", "h264_vaapi", ...).
    std::string videoEncoderName(int input) const;

    // Creates the file and writes the container header. Returns false and sets Failed with
    // the error when that fails. Only from unknown.
    bool startWriting();
    // File time 0 is this source time; earlier samples are dropped. Once.
    void startSession(MediaTime sourceTime);

    bool isReadyForMoreMediaData(int input) const;
    // Queues a buffer for encoding. False when not writing, failed, the input is finished or
    // unknown, or its queue is full, and for a picture before the session start or not later
    // than the input's last one (the encoder could only drop it).
    bool append(int input, SampleBufferRef buffer);
    // Like append, but waits while the input's queue is full. False when the writer stops
    // writing (failed, cancelled, finishing), `stop` becomes true while it waits, or the
    // picture's time is refused as above.
    bool appendWaiting(int input, SampleBufferRef buffer, const std::atomic<bool>* stop = nullptr);
    // A picture already converted to the video input's size and planar format
    // (YuvFrameConverter), shown at `pts`; waits like the above.
    bool appendWaiting(int input, std::shared_ptr<const YuvFrame> picture, MediaTime pts,
        const std::atomic<bool>* stop = nullptr);
    void markAsFinished(int input);
    // Encoded packets of the input written into the file so far.
    uint64_t writtenPacketCount(int input) const;

    // Blocks until everything queued is encoded, writes the index and rewrites the file as
    // an ordinary movie. Returns true with status completed, else false (failed, or cancelled
    // when a cancel came first). Without room for the rewrite, or when it fails, the
    // fragmented movie stays (it plays) and the finish still completes; a warning says why.
    bool finishWriting();
    // Drops what is queued, stops (a running finish gives up promptly), and removes the file
    // if this writer created it. A completed movie is left as it is. Any state, any thread.
    void cancelWriting();

    Status status() const;
    std::optional<AssetWriterError> error() const;
    const std::filesystem::path& outputURL() const;

    // Buffers refused because an input's queue was full.
    uint64_t refusedBufferCount() const;
    // Pictures of a video input that thins when behind (VideoTrackSettings) let go from its
    // full queue.
    uint64_t thinnedPictureCount(int input) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::platform
