#pragma once
// One movie file written from captured video and audio sample buffers: its configuration
// (container, codec, bit-rate rule, audio format, one or two audio tracks), the session clock
// (start time, accumulated time offset, microphone re-timing) and the failure latch the owners
// read (hasFailed, lastError).
//
// Threads: configure, startWriting and finishWriting from the owner (preparation,
// coordinator, package manager); cancel from any thread at any moment, also while a finish
// runs; startSession, the appends and addTimeOffset from the capture threads, the window pump
// and the camera engine at the same time. The shared fields sit behind one mutex, and an
// append times its buffer and hands it over under it, so appends and offsets are in one
// order. Appends never block: encoding runs on the platform writer's own thread behind a
// bounded queue per input, and a full queue is "input not ready". finishWriting() waits on a
// thread of its own ("qv-finish") that holds nothing of this object but the platform writer.
//
// Owners share one writer through std::shared_ptr. Dropping the last reference neither
// finishes nor cancels the file (it waits for a finish that is running): what was written
// stays a playable fragmented movie.

#include "model/OutputFormat.h"
#include "model/VideoEncoder.h"
#include "model/VideoQuality.h"
#include "platform/core/MediaTime.h"
#include "platform/core/PixelBuffer.h"
#include "platform/core/SampleBuffer.h"
#include "platform/writer/AssetWriter.h"
#include "writing/AlphaVideoCodec.h"
#include "writing/MediaWriterError.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv {

class MediaWriter {
public:
    struct WriterConfiguration {
        struct VideoSettings {
            // Colour tags in the capture's terms ("ITU_R_709_2"); passed to the file as given.
            struct ColorSpaceSettings {
                std::string transferFunction;
                std::string colorPrimaries;
                std::string yCbCrMatrix;
                bool operator==(const ColorSpaceSettings&) const = default;
            };

            int64_t width = 0;
            int64_t height = 0;
            int64_t frameRate = 0;
            VideoEncoder codec = VideoEncoder::h264;
            VideoQuality quality = VideoQuality::high;
            std::optional<ColorSpaceSettings> colorSpace;
            bool hasAlphaChannel = false;
            std::optional<AlphaVideoCodec> alphaCodec;
            bool operator==(const VideoSettings&) const = default;
        };

        struct AudioSettings {
            enum class AudioFormat { aac, alac, flac, opus };

            int64_t sampleRate = 48000;
            int64_t channelCount = 2;
            int64_t bitRate = 128000;
            AudioFormat format = AudioFormat::aac;
            bool operator==(const AudioSettings&) const = default;
        };

        std::filesystem::path outputURL;
        OutputFormat outputFormat = OutputFormat::mov;
        std::optional<VideoSettings> videoSettings;
        AudioSettings audioSettings;
        bool separateAudioTracks = false;
        bool operator==(const WriterConfiguration&) const = default;
    };

    MediaWriter();
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Creates the platform writer and its inputs. Throws MediaWriterError, or the
    // AlphaRecordingError of the size check unchanged. Once per writer.
    void configure(const WriterConfiguration& configuration);
    // Creates the file (never over an existing one) and starts the encoders. Throws
    // MediaWriterError (writerNotConfigured, invalidState, writingFailed).
    void startWriting();
    // File time 0 is this source time. Once; a second call changes nothing. The first picture
    // is shown from there, however late it comes.
    void startSession(platform::MediaTime sourceTime);
    // The video's source times are host-clock times, as the microphone's are: microphone
    // buffers then keep their own times. Otherwise they are moved onto the session's clock
    // from the host time at which the session started, which shifts them by the first
    // frame's delivery delay when the clocks are one.
    void setVideoSharesHostClock(bool shares);
    // Whether a video track whose encoder falls behind lets queued pictures go, evenly spread, to
    // take each new one (live capture, the default), or refuses new ones while its queue is full
    // ("input not ready"), for a feed that waits for room and wants every picture written.
    // Before configure.
    void setThinsVideoWhenBehind(bool thins);

    bool appendVideoBuffer(const platform::SampleBufferRef& buffer);
    bool appendVideoPixelBuffer(const platform::PixelBufferRef& pixels, platform::MediaTime pts);
    // The same, waiting while the encoder's queue is full instead of dropping the picture: for
    // the last pictures at a stop, which nothing comes after to stand in for them.
    bool appendVideoPixelBufferWaiting(
        const platform::PixelBufferRef& pixels, platform::MediaTime pts);
    // Track 0 is the single or system-audio track, any other the microphone track.
    bool appendAudioBuffer(
        const platform::SampleBufferRef& buffer, int64_t track = 0, bool isMicrophoneAudio = false);
    // Takes a span (a pause, a stream's downtime) out of the file's timeline: later buffers are
    // moved back by it. A buffer that was already on its way when the offset came (its time
    // follows its input's last buffer by less than half the span) keeps the earlier offset.
    void addTimeOffset(platform::MediaTime offset);
    // The first frame of a restarted stream: when `claim`, run under the writer's lock, takes
    // the restart, moves the offset so that the frame ending at `frameEnd` ends one
    // `frameDuration` after the last video time. An append on another thread sees the offset
    // before the claim or both after it, never the claim alone. Returns whether the restart
    // was claimed, and the correction when one was applied.
    struct RestartCorrection {
        bool claimed = false;
        std::optional<platform::MediaTime> correction;
    };
    RestartCorrection applyRestartOffset(const std::function<bool()>& claim,
        platform::MediaTime frameEnd, platform::MediaTime frameDuration);

    platform::MediaTime currentTimeOffset() const;
    std::optional<platform::MediaTime> lastPresentationTime() const;
    std::optional<platform::MediaTime> sessionStartTimeValue() const;
    bool isWriting() const;
    // Whether any picture or sound was taken into the file.
    bool hasRecordedMedia() const;
    bool hasFailed() const;
    std::optional<platform::AssetWriterError> lastError() const;

    // Finishes the file off the calling thread; returns its location. Throws
    // MediaWriterError (writerNotConfigured, notWriting, writingFailed, invalidState,
    // outputURLMissing) through co_await; catch it inside the awaiting coroutine
    // (QCoro::waitFor of this version never returns from a task that throws).
    QCoro::Task<std::filesystem::path> finishWriting();
    // The same, blocking the calling thread (never the main thread).
    std::filesystem::path finishWritingAndWait();
    // Abandons the file and removes it when this writer created it, unless a finish has
    // completed it. Any state and thread; never throws. A running finish gives up promptly;
    // no thread of this writer runs on after it returns.
    void cancel();

    std::optional<std::filesystem::path> outputURL() const;
    std::optional<WriterConfiguration> configuration() const;
    // The FFmpeg encoder of the video track, empty without one.
    std::string videoEncoderName() const;
    // Pictures taken by an append that the writer let go later, evenly spread, to keep pace
    // with the capture when its encoder fell behind.
    int64_t thinnedVideoFrameCount() const;

    // Bits per second for the standard codecs. A frame rate of 0 or below gives the floor
    // of 200,000.
    static int64_t calculateBitrate(
        int64_t width, int64_t height, int64_t frameRate, VideoQuality quality, VideoEncoder codec);

private:
    void configureVideoInput(const WriterConfiguration::VideoSettings& settings);
    void addTimeOffsetLocked(platform::MediaTime offset);
    void configureAudioInputs(
        const WriterConfiguration::AudioSettings& settings, bool separateTracks);
    // Records the platform writer's failure once; true when it has failed.
    bool noticeFailure();
    // The offset for a buffer at `time` on an input, and that input's last time moved on.
    platform::MediaTime offsetFor(int input, platform::MediaTime time) const;
    // `time` with the spans taken out before it removed.
    platform::MediaTime withoutOffsets(int input, platform::MediaTime time) const;
    void noteAppended(int input, platform::MediaTime end);
    // The time the file shows a picture timed at `time` (after the offset): the first picture
    // of the session stands from the session's start, so the movie opens on it.
    platform::MediaTime videoTimeInFile(platform::MediaTime time) const;
    // Checks that a finish may start, marks the inputs finished and ends the session.
    std::shared_ptr<platform::AssetWriter> beginFinish();
    void joinFinishThread();

    // One offset taken out of the timeline: where it starts on each input (absent: on every
    // buffer of that input).
    struct TimeOffsetSpan {
        platform::MediaTime amount;
        std::vector<std::optional<platform::MediaTime>> startPerInput;
    };

    mutable std::mutex m_mutex;
    std::shared_ptr<platform::AssetWriter> m_assetWriter;
    int m_videoInput = -1;
    int m_systemAudioInput = -1;
    int m_microphoneAudioInput = -1;
    std::optional<std::filesystem::path> m_outputURL;
    bool m_isWriting = false;
    std::optional<platform::MediaTime> m_sessionStartTime;
    std::optional<platform::MediaTime> m_sessionStartHostTime;
    bool m_videoSharesHostClock = false;
    bool m_thinsVideoWhenBehind = true;
    platform::MediaTime m_timeOffset = platform::MediaTime::zero(); // the sum of the spans
    std::vector<TimeOffsetSpan> m_timeOffsetSpans;
    std::vector<std::optional<platform::MediaTime>> m_lastEndPerInput; // before any offset
    std::optional<platform::MediaTime> m_lastPTS;
    bool m_didLogWriterFailure = false;
    bool m_hasFailed = false;
    std::optional<platform::AssetWriterError> m_lastError;
    std::optional<WriterConfiguration> m_configuration;
    int64_t m_videoAppendFailureCount = 0;
    int64_t m_micAudioDebugCount = 0;

    std::mutex m_finishThreadMutex;
    std::thread m_finishThread;
};

} // namespace qv
