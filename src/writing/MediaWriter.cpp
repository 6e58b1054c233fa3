/*
 * Turns captured pictures and sound into one movie file through a platform writer, keeping the
 * timing rules between the two. Control runs configure, startWriting, startSession, the appends,
 * then a finish or cancel; each step checks the state left by the one before and throws or returns
 * false when it does not fit. On an append, the buffer's source time has the removed spans
 * subtracted before it reaches the platform writer, while the source time itself is kept per input
 * to place later spans. Configuration, session state and those times share one mutex; the helpers
 * that touch them without locking expect the caller to hold it. Finishing and cancelling do their
 * slow work outside that mutex.
 */
#include "writing/MediaWriter.h"

#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/HostClock.h"
#include "writing/AlphaChannelRecorder.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <variant>

#include <pthread.h>

namespace qv {

using platform::AssetWriter;
using platform::AssetWriterError;
using platform::MediaTime;
using platform::SampleBuffer;
using platform::SampleBufferRef;

namespace {

std::string caseName(VideoEncoder codec)
{
    return codec == VideoEncoder::h264 ? "h264" : "h265";
}

std::string caseName(VideoQuality quality)
{
    switch (quality) {
    case VideoQuality::low:
        return "low";
    case VideoQuality::medium:
        return "medium";
    case VideoQuality::high:
        return "high";
    }
    // The switch has no default label, so compilers can warn when an enumerator is added; a value
    // outside the enum is reported as "high".
    return "high";
}

// Seconds as a double in its plain text form ("101.5", "8.0").
std::string secondsText(const MediaTime& t)
{
    return platform::shortestDecimal(t.seconds());
}

platform::AudioCodecType codecOf(MediaWriter::WriterConfiguration::AudioSettings::AudioFormat f)
{
    using F = MediaWriter::WriterConfiguration::AudioSettings::AudioFormat;
    switch (f) {
    case F::aac:
        return platform::AudioCodecType::aac;
    case F::alac:
        return platform::AudioCodecType::alac;
    case F::flac:
        return platform::AudioCodecType::flac;
    case F::opus:
        return platform::AudioCodecType::opus;
    }
    // Reached only for a value outside the enum, which is then treated as AAC.
    return platform::AudioCodecType::aac;
}

platform::AudioTrackSettings buildAudioSettings(
    const MediaWriter::WriterConfiguration::AudioSettings& settings)
{
    using F = MediaWriter::WriterConfiguration::AudioSettings::AudioFormat;
    platform::AudioTrackSettings track;
    // Clamped while still 64-bit, so the narrowing to int cannot wrap: a rate of 0 becomes 1 and
    // 5,000,000 becomes 768,000.
    track.sampleRate = static_cast<int>(std::clamp<int64_t>(settings.sampleRate, 1, 768000));
    track.channelCount = static_cast<int>(std::clamp<int64_t>(settings.channelCount, 1, 8));
    track.codec = codecOf(settings.format);
    // The bit rate only means something to the lossy codecs; ALAC gets a 16-bit depth hint.
    track.bitRate
        = (settings.format == F::aac || settings.format == F::opus) ? settings.bitRate : 0;
    track.bitDepthHint = settings.format == F::alac ? 16 : 0;
    return track;
}

std::optional<platform::VideoColorTags> colorTagsOf(
    const std::optional<MediaWriter::WriterConfiguration::VideoSettings::ColorSpaceSettings>& c)
{
    if (!c)
        return std::nullopt;
    // The aggregate is filled by position, so the transfer function has to stay first, then
    // primaries, then matrix.
    return platform::VideoColorTags { c->transferFunction, c->colorPrimaries, c->yCbCrMatrix };
}

// What a finish ended with, handed from the finishing thread to the awaiting coroutine.
struct FinishOutcome {
    std::mutex mutex;
    // Holds monostate until the finishing thread stores either a path or an exception.
    std::variant<std::monostate, std::filesystem::path, std::exception_ptr> result;
};

// Finishes the platform writer on the calling thread; the file's location or the error.
std::filesystem::path finishAndReport(
    AssetWriter& writer, const std::optional<std::filesystem::path>& outputURL)
{
    // The exception is dropped because the writer's status after the call decides the result,
    // whether finishWriting returned or threw.
    try {
        writer.finishWriting();
    } catch (const AssetWriterError&) {
        // Cancelled or never started: its status says which below.
    }
    switch (writer.status()) {
    case AssetWriter::Status::completed:
        // Checked only once the file is complete, so a failed or cancelled writer reports its own
        // state rather than a missing location.
        if (!outputURL)
            throw MediaWriterError::outputURLMissing();
        return *outputURL;
    case AssetWriter::Status::failed: {
        // The platform error may be absent; the thrown error then carries no description instead
        // of reading an empty optional.
        const auto error = writer.error();
        throw MediaWriterError::writingFailed(
            error ? std::optional<std::string>(error->description()) : std::nullopt);
    }
    default:
        throw MediaWriterError::invalidState(AssetWriter::statusText(writer.status()));
    }
}

} // namespace

MediaWriter::MediaWriter() = default;

MediaWriter::~MediaWriter()
{
    // Destroying a std::thread that is still joinable ends the process, so the finishing thread
    // must be joined before the members go.
    joinFinishThread();
}

int64_t MediaWriter::calculateBitrate(
    int64_t width, int64_t height, int64_t frameRate, VideoQuality quality, VideoEncoder codec)
{
    constexpr int64_t kFloor = 200'000;
    // Without frames there is nothing to spend bits on; the low-quality factor would be the
    // logarithm of zero. The floor is the defined answer.
    if (frameRate <= 0)
        return kFloor;
    const double f = static_cast<double>(frameRate) / 8.0;
    const double c = codec == VideoEncoder::h265 ? 0.5 : 0.9;
    // Each side counts as at least 600, so 320x240 is budgeted as 600x600. This also keeps zero or
    // negative sizes out of the logarithm below.
    const double w = static_cast<double>(std::max<int64_t>(width, 600));
    const double h = static_cast<double>(std::max<int64_t>(height, 600));
    const double p = w * h;
    // Shrinks as the pixel rate grows, so lower qualities save more on large, fast video. For
    // 1920x1080 at 60 FPS the square root is 1440, times 7.5 is 10,800, whose logarithm is about
    // 4.03, which leaves about 0.19.
    const double a = 1.0 - std::log10(std::sqrt(p) * f) / 5.0;
    double q = 1.0;
    switch (quality) {
    case VideoQuality::low:
        // The lower bound matters because the factor turns negative for very large pixel rates. At
        // 1920x1080 and 60 FPS, 0.19 is above it and the rate comes to about 2.7 million.
        q = std::max(0.1, a);
        break;
    case VideoQuality::medium:
        // Tripled, then held between 0.4 and 0.6: the 0.19 of the example above gives about 0.58,
        // or roughly 8.1 million bits per second.
        q = std::max(0.4, std::min(0.6, 3.0 * a));
        break;
    case VideoQuality::high:
        q = 1.0;
        break;
    }
    const double product = p * f * c * q;
    // Converting a double beyond the int64_t range is undefined, so huge products are capped
    // first. The negated comparison also catches NaN, for which a plain "greater or equal" would
    // be false.
    if (!(product < 9.2e18))
        return INT64_MAX;
    return std::max(static_cast<int64_t>(product), kFloor);
}

void MediaWriter::configure(const WriterConfiguration& configuration)
{
    // Held through the whole setup, so the two input helpers called below must not lock this mutex
    // again.
    std::lock_guard lock(m_mutex);
    m_configuration = configuration;
    m_outputURL = configuration.outputURL;
    const auto container = configuration.outputFormat == OutputFormat::mp4
        ? platform::ContainerType::mpeg4
        : platform::ContainerType::quickTime;
    try {
        // The platform writer's exception is translated here, so callers see only this class's
        // error type for a failed creation.
        m_assetWriter = std::make_shared<AssetWriter>(configuration.outputURL, container);
    } catch (const AssetWriterError& e) {
        throw MediaWriterError::writerInitializationFailed(e.description());
    }
    // Without video settings the video input stays at -1, which the append and finish code reads
    // as "no video track".
    if (configuration.videoSettings)
        configureVideoInput(*configuration.videoSettings);
    configureAudioInputs(configuration.audioSettings, configuration.separateAudioTracks);
}

void MediaWriter::configureVideoInput(const WriterConfiguration::VideoSettings& settings)
{
    using platform::consoleLine;
    consoleLine("📊 Video encoding settings:");
    consoleLine(
        "   Resolution: " + std::to_string(settings.width) + "x" + std::to_string(settings.height));
    consoleLine("   Frame rate: " + std::to_string(settings.frameRate) + " FPS");
    consoleLine("   Codec: " + caseName(settings.codec));
    consoleLine("   Quality: " + caseName(settings.quality));
    consoleLine(std::string("   Alpha channel: ") + (settings.hasAlphaChannel ? "true" : "false"));

    platform::VideoTrackSettings track;
    // Needs both the flag and a codec. With the flag alone, the track is set up by the ordinary
    // h264 or h265 branch.
    if (settings.hasAlphaChannel && settings.alphaCodec) {
        const AlphaVideoCodec codec = *settings.alphaCodec;
        consoleLine("   Alpha codec: " + std::string(displayName(codec)));
        // Support and size are checked before the track is described, so an unusable alpha setup
        // throws before an input is added to the writer.
        if (!AlphaChannelRecorder::isCodecSupported(codec))
            throw MediaWriterError::alphaCodecNotSupported(codec);
        AlphaChannelRecorder::validateResolution(settings.width, settings.height, codec);
        track = AlphaChannelRecorder::videoSettings(
            settings.width, settings.height, codec, rawValue(settings.quality));
    } else {
        const int64_t bitRate = calculateBitrate(
            settings.width, settings.height, settings.frameRate, settings.quality, settings.codec);
        // Integer division cuts the figure for the log only: 13,996,800 prints as 13 Mbps, and
        // 200,000 as 0.
        consoleLine("   Target bitrate: " + std::to_string(bitRate / 1'000'000) + " Mbps");
        track.width = static_cast<int>(std::clamp<int64_t>(settings.width, 0, 16384));
        track.height = static_cast<int>(std::clamp<int64_t>(settings.height, 0, 16384));
        track.codec = settings.codec == VideoEncoder::h265 ? platform::VideoCodecType::hevc
                                                           : platform::VideoCodecType::h264;
        track.averageBitRate = bitRate;
    }
    // The expected rate drives rate control and the one-second key-frame interval.
    track.frameRate = static_cast<int>(std::clamp<int64_t>(settings.frameRate, 1, 240));
    track.colorTags = colorTagsOf(settings.colorSpace);
    track.realTime = true;
    // Read once, while the track is being built; changing the flag afterwards does not alter a
    // track already added.
    track.thinsWhenBehind = m_thinsVideoWhenBehind;

    if (!m_assetWriter->canAddVideoInput(track))
        throw MediaWriterError::cannotAddInput("video");
    try {
        m_videoInput = m_assetWriter->addVideoInput(track);
    } catch (const AssetWriterError& e) {
        // Adding can still be refused after the check above passed; both refusals are reported as
        // the same error, and other failures count as a failed initialization.
        if (e.code() == AssetWriterError::Code::cannotAddInput)
            throw MediaWriterError::cannotAddInput("video");
        throw MediaWriterError::writerInitializationFailed(e.description());
    }
}

void MediaWriter::configureAudioInputs(
    const WriterConfiguration::AudioSettings& settings, bool separateTracks)
{
    using platform::consoleLine;
    const platform::AudioTrackSettings track = buildAudioSettings(settings);
    // Shared by both layouts, so each track is added with identical settings and only the name in
    // the error differs.
    auto add = [&](const std::string& type) {
        if (!m_assetWriter->canAddAudioInput(track))
            throw MediaWriterError::cannotAddInput(type);
        try {
            return m_assetWriter->addAudioInput(track);
        } catch (const AssetWriterError& e) {
            if (e.code() == AssetWriterError::Code::cannotAddInput)
                throw MediaWriterError::cannotAddInput(type);
            throw MediaWriterError::writerInitializationFailed(e.description());
        }
    };
    if (separateTracks) {
        consoleLine("📊 Configuring separate audio tracks (system + microphone)");
        m_systemAudioInput = add("system audio");
        consoleLine("✅ Added system audio input");
        m_microphoneAudioInput = add("microphone audio");
        consoleLine("✅ Added microphone audio input");
    } else {
        consoleLine("📊 Configuring single audio track");
        // A single track takes the system audio slot, so track 0 works in both layouts and the
        // microphone input stays at -1.
        m_systemAudioInput = add("audio");
        consoleLine("✅ Added audio input");
    }
}

void MediaWriter::startWriting()
{
    std::lock_guard lock(m_mutex);
    if (!m_assetWriter)
        throw MediaWriterError::writerNotConfigured();
    // Only a writer that has never been started passes, which turns a second start into an error
    // instead of a restart.
    if (m_assetWriter->status() != AssetWriter::Status::unknown)
        throw MediaWriterError::invalidState(AssetWriter::statusText(m_assetWriter->status()));
    m_assetWriter->startWriting();
    // A failed start shows in the status, so it is latched here for hasFailed and lastError before
    // being thrown.
    if (m_assetWriter->status() == AssetWriter::Status::failed) {
        m_hasFailed = true;
        m_lastError = m_assetWriter->error();
        throw MediaWriterError::writingFailed(
            m_lastError ? std::optional<std::string>(m_lastError->description()) : std::nullopt);
    }
}

void MediaWriter::startSession(MediaTime sourceTime)
{
    std::lock_guard lock(m_mutex);
    if (!m_assetWriter)
        throw MediaWriterError::writerNotConfigured();
    if (m_assetWriter->status() != AssetWriter::Status::writing)
        throw MediaWriterError::invalidState(AssetWriter::statusText(m_assetWriter->status()));
    // Lets several capture sources race to open the session: the first sets the start, and the
    // others return without moving it.
    if (m_isWriting)
        return;
    m_sessionStartTime = sourceTime;
    // Taken together with the source start, this gives a pair of readings of the same moment, from
    // which microphone times are converted in appendAudioBuffer.
    m_sessionStartHostTime = platform::HostClock::now();
    m_assetWriter->startSession(sourceTime);
    // Set last, and only with a platform writer present, so the appends may use the writer once
    // they have seen this flag.
    m_isWriting = true;
}

void MediaWriter::setVideoSharesHostClock(bool shares)
{
    // The flag is read on each microphone append, so a change affects the next buffer and not
    // those already queued.
    std::lock_guard lock(m_mutex);
    m_videoSharesHostClock = shares;
}

void MediaWriter::setThinsVideoWhenBehind(bool thins)
{
    std::lock_guard lock(m_mutex);
    m_thinsVideoWhenBehind = thins;
}

// Expects the mutex to be held. It returns true on every call after a failure, but logs and stores
// the error only the first time.
bool MediaWriter::noticeFailure()
{
    if (!m_assetWriter || m_assetWriter->status() != AssetWriter::Status::failed)
        return false;
    if (!m_didLogWriterFailure) {
        m_didLogWriterFailure = true;
        m_hasFailed = true;
        m_lastError = m_assetWriter->error();
        platform::consoleLine("❌ AssetWriter failed: "
            + (m_lastError ? m_lastError->description() : std::string("unknown error")));
    }
    return true;
}

// Adds up the spans that apply to this buffer on this input. Say the input last ended at 20.0 s
// and a 10 s span was added, so it starts at 25.0: a buffer at 20.1 was already on its way and
// gets no offset, while one at 30.1 gets 10 s and lands at 20.1.
MediaTime MediaWriter::offsetFor(int input, MediaTime time) const
{
    MediaTime total = MediaTime::zero();
    for (const auto& span : m_timeOffsetSpans) {
        const auto index = static_cast<size_t>(input);
        // An input that had no entry when the span was added has no start either, so the span
        // applies to all its buffers.
        const auto& start
            = index < span.startPerInput.size() ? span.startPerInput[index] : std::nullopt;
        // An invalid time cannot be compared with a start, so it takes every span.
        if (!start || !time.isValid() || time >= *start)
            total = total == MediaTime::zero() ? span.amount : total + span.amount;
    }
    return total;
}

MediaTime MediaWriter::withoutOffsets(int input, MediaTime time) const
{
    const MediaTime offset = offsetFor(input, time);
    return offset != MediaTime::zero() ? time - offset : time;
}

// The picture counts as first while its input has no recorded end, so this must run before
// noteAppended. A later picture, or one at or before the session start, keeps its time.
MediaTime MediaWriter::videoTimeInFile(MediaTime time) const
{
    const auto index = static_cast<size_t>(m_videoInput);
    const bool first = index >= m_lastEndPerInput.size() || !m_lastEndPerInput[index];
    if (first && m_sessionStartTime && time.isValid() && time > *m_sessionStartTime)
        return *m_sessionStartTime;
    return time;
}

// Stores the furthest end seen on the input, in source time. An out-of-order buffer does not pull
// it back, and an invalid end leaves it alone; removing offsets first would misplace the start of
// the next span.
void MediaWriter::noteAppended(int input, MediaTime end)
{
    const auto index = static_cast<size_t>(input);
    if (index >= m_lastEndPerInput.size())
        m_lastEndPerInput.resize(index + 1);
    auto& last = m_lastEndPerInput[index];
    if (end.isValid() && (!last || end > *last))
        last = end;
}

bool MediaWriter::appendVideoBuffer(const SampleBufferRef& buffer)
{
    {
        std::lock_guard lock(m_mutex);
        const char* refusal = nullptr;
        if (!m_isWriting)
            refusal = "⚠️ appendVideoBuffer: isWriting is false";
        else if (m_videoInput < 0)
            refusal = "⚠️ appendVideoBuffer: videoInput is nil";
        else if (!m_assetWriter->isReadyForMoreMediaData(m_videoInput)
            && m_assetWriter->status() != AssetWriter::Status::failed)
            refusal = "⚠️ appendVideoBuffer: input not ready for more data";
        if (refusal) {
            // Only the first three refusals are logged, since a stalled input could otherwise
            // print a line for every frame.
            if (++m_videoAppendFailureCount <= 3)
                platform::consoleLine(refusal);
            return false;
        }
        if (noticeFailure() || !buffer)
            return false;
        const MediaTime duration = buffer->duration();
        // A missing or zero duration is not used in arithmetic; the picture then counts as a point
        // in time.
        const bool hasDuration = duration.isValid() && duration > MediaTime::zero();
        const MediaTime offset = offsetFor(m_videoInput, buffer->presentationTime());
        const MediaTime pts = buffer->presentationTime() - offset;
        const MediaTime shownFrom = videoTimeInFile(pts);
        SampleBufferRef toAppend = buffer;
        // The first picture is stretched back to the session start with its end unchanged. With a
        // start of 100.0, a picture at 100.2 lasting 0.1 is written at 100.0 lasting 0.3, so the
        // next one still follows without a gap.
        if (shownFrom != buffer->presentationTime())
            toAppend = buffer->withTiming(
                shownFrom, hasDuration ? pts + duration - shownFrom : duration);
        // In file time, and the end of the picture when its duration is known; applyRestartOffset
        // continues the timeline from here.
        m_lastPTS = hasDuration ? pts + duration : pts;
        // Handed over under the lock: no offset can come between timing and queueing.
        if (m_assetWriter->append(m_videoInput, toAppend)) {
            noteAppended(m_videoInput,
                hasDuration ? buffer->presentationTime() + duration : buffer->presentationTime());
            return true;
        }
    }
    // Reached only when the platform writer turned the buffer down; the earlier refusals have
    // already returned.
    const auto error = m_assetWriter->error();
    platform::consoleLine("❌ Failed to append video buffer. Writer status: "
        + AssetWriter::statusText(m_assetWriter->status())
        + ", error: " + (error ? error->description() : std::string("none")));
    return false;
}

bool MediaWriter::appendVideoPixelBuffer(const platform::PixelBufferRef& pixels, MediaTime pts)
{
    std::lock_guard lock(m_mutex);
    // The window pump appends only here: a movie without audio must still see its writer fail.
    if (!m_isWriting || noticeFailure() || m_videoInput < 0 || !pixels
        || !m_assetWriter->isReadyForMoreMediaData(m_videoInput))
        return false;
    const MediaTime t = withoutOffsets(m_videoInput, pts);
    if (!m_assetWriter->append(m_videoInput, SampleBuffer::video(pixels, videoTimeInFile(t))))
        return false;
    m_lastPTS = t;
    // Records the source time, not the shifted one, because the starts of later spans are compared
    // with source times.
    noteAppended(m_videoInput, pts);
    return true;
}

bool MediaWriter::appendVideoPixelBufferWaiting(
    const platform::PixelBufferRef& pixels, MediaTime pts)
{
    // Copied out under the lock, so the waiting append below works on fixed values while other
    // threads change the members.
    MediaTime t, inFile;
    int input = -1;
    {
        std::lock_guard lock(m_mutex);
        if (!m_isWriting || noticeFailure() || m_videoInput < 0 || !pixels)
            return false;
        t = withoutOffsets(m_videoInput, pts);
        inFile = videoTimeInFile(t);
        input = m_videoInput;
    }
    // Outside the lock, so the sound's appends go on while the encoder makes room. Unlike a
    // live append no offset can come between timing and queueing: this is for the stop, after
    // the captures (whose pauses and restarts add offsets) have ended.
    if (!m_assetWriter->appendWaiting(input, SampleBuffer::video(pixels, inFile)))
        return false;
    // Locked again only to record the result, and only after the picture was accepted; a refused
    // one leaves the last times as they were.
    std::lock_guard lock(m_mutex);
    m_lastPTS = t;
    noteAppended(input, pts);
    return true;
}

bool MediaWriter::appendAudioBuffer(
    const SampleBufferRef& buffer, int64_t track, bool isMicrophoneAudio)
{
    std::lock_guard lock(m_mutex);
    if (!m_isWriting)
        return false;
    if (noticeFailure())
        return false;
    // Every track number other than 0 selects the microphone input, which exists only when
    // separate tracks were configured.
    const int input = track == 0 ? m_systemAudioInput : m_microphoneAudioInput;
    if (input < 0) {
        if (track == 1)
            platform::consoleLine("❌ Microphone audio input is nil");
        return false;
    }
    if (!buffer || !m_assetWriter->isReadyForMoreMediaData(input))
        return false;
    SampleBufferRef toAppend = buffer;
    // Converts a host-clock time to the video's clock by the time elapsed since the session
    // opened. With a host start of 1000.0 and a video start of 500.0, a buffer at 1002.5 has
    // elapsed 2.5 and moves to 502.5.
    if (isMicrophoneAudio && !m_videoSharesHostClock && m_sessionStartTime
        && m_sessionStartHostTime) {
        const MediaTime original = buffer->presentationTime();
        const MediaTime elapsed = original - *m_sessionStartHostTime;
        const MediaTime retimed = *m_sessionStartTime + elapsed;
        if (++m_micAudioDebugCount <= 3) {
            platform::consoleLine("🔧 Mic audio timestamp adjustment:");
            platform::consoleLine("   Original PTS: " + secondsText(original));
            platform::consoleLine("   Session start (video): " + secondsText(*m_sessionStartTime));
            platform::consoleLine("   Host start: " + secondsText(*m_sessionStartHostTime));
            platform::consoleLine("   Elapsed: " + secondsText(elapsed));
            platform::consoleLine("   New PTS: " + secondsText(retimed));
        }
        if (retimed.isValid())
            toAppend = buffer->withTiming(retimed, buffer->duration());
    }
    // Taken after the clock conversion and before the offset: span starts for this input are built
    // from times in this form, so both sides of the comparison in offsetFor are on the same clock.
    const MediaTime time = toAppend->presentationTime();
    const MediaTime offset = offsetFor(input, time);
    if (offset != MediaTime::zero())
        toAppend = toAppend->withTiming(time - offset, toAppend->duration());
    if (!m_assetWriter->append(input, toAppend))
        return false;
    const MediaTime duration = toAppend->duration();
    // The end is computed from the time before the offset, although the buffer handed over may
    // have been moved back.
    noteAppended(
        input, duration.isValid() && duration > MediaTime::zero() ? time + duration : time);
    return true;
}

void MediaWriter::addTimeOffset(MediaTime offset)
{
    std::lock_guard lock(m_mutex);
    addTimeOffsetLocked(offset);
}

// Works out the extra offset that makes a restarted stream continue the file. With a last time of
// 20.0, a frame duration of 0.1, an offset of 5.0 and a frame ending at 32.1, the frame should end
// at 20.1, so the correction is 32.1 - 25.1 = 7.0; the total of 12.0 then brings 32.1 to 20.1.
MediaWriter::RestartCorrection MediaWriter::applyRestartOffset(
    const std::function<bool()>& claim, MediaTime frameEnd, MediaTime frameDuration)
{
    std::lock_guard lock(m_mutex);
    RestartCorrection out;
    // The callback runs with the mutex held and the mutex is not recursive, so it must not call
    // back into this writer's locking methods.
    out.claimed = claim();
    // A claimed restart may end here without a correction: with no earlier video time or no valid
    // frame end there is nothing to line up.
    if (!out.claimed || !m_lastPTS || !frameEnd.isValid())
        return out;
    const MediaTime expected = *m_lastPTS + frameDuration;
    const MediaTime correction = frameEnd - (expected + m_timeOffset);
    if (correction.isValid() && correction != MediaTime::zero()) {
        addTimeOffsetLocked(correction);
        out.correction = correction;
    }
    return out;
}

// For callers that already hold the mutex. Keeps the running total and the list of spans in step;
// the total serves the restart arithmetic, the list decides buffer by buffer.
void MediaWriter::addTimeOffsetLocked(MediaTime offset)
{
    m_timeOffset = m_timeOffset == MediaTime::zero() ? offset : m_timeOffset + offset;
    // Where the span starts on each input: halfway into it from the input's last buffer. A
    // buffer before that was captured before the span and is late; one after follows it.
    TimeOffsetSpan span { offset, {} };
    const MediaTime half = MediaTime::fromSeconds(offset.seconds() / 2);
    // Each input gets its own start because their last buffers differ: with video ended at 20.0
    // and sound at 19.8, a 10 s span starts at 25.0 and 24.8.
    for (const auto& last : m_lastEndPerInput)
        span.startPerInput.push_back(last ? std::optional(*last + half) : std::nullopt);
    m_timeOffsetSpans.push_back(std::move(span));
}

MediaTime MediaWriter::currentTimeOffset() const
{
    std::lock_guard lock(m_mutex);
    return m_timeOffset;
}

std::optional<MediaTime> MediaWriter::lastPresentationTime() const
{
    std::lock_guard lock(m_mutex);
    return m_lastPTS;
}

std::optional<MediaTime> MediaWriter::sessionStartTimeValue() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionStartTime;
}

bool MediaWriter::isWriting() const
{
    std::lock_guard lock(m_mutex);
    return m_isWriting;
}

bool MediaWriter::hasRecordedMedia() const
{
    std::lock_guard lock(m_mutex);
    // An entry has a value only after an accepted append with a valid time, so a session that was
    // opened but received nothing gives false.
    return std::any_of(m_lastEndPerInput.begin(), m_lastEndPerInput.end(),
        [](const std::optional<MediaTime>& end) { return end.has_value(); });
}

bool MediaWriter::hasFailed() const
{
    std::lock_guard lock(m_mutex);
    return m_hasFailed;
}

std::optional<AssetWriterError> MediaWriter::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

std::optional<std::filesystem::path> MediaWriter::outputURL() const
{
    std::lock_guard lock(m_mutex);
    return m_outputURL;
}

std::optional<MediaWriter::WriterConfiguration> MediaWriter::configuration() const
{
    std::lock_guard lock(m_mutex);
    return m_configuration;
}

std::string MediaWriter::videoEncoderName() const
{
    std::lock_guard lock(m_mutex);
    // Before configure has made a platform writer the name is empty, so asking early is allowed.
    return m_assetWriter ? m_assetWriter->videoEncoderName(m_videoInput) : std::string();
}

int64_t MediaWriter::thinnedVideoFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_assetWriter ? static_cast<int64_t>(m_assetWriter->thinnedPictureCount(m_videoInput))
                         : 0;
}

std::shared_ptr<AssetWriter> MediaWriter::beginFinish()
{
    std::lock_guard lock(m_mutex);
    if (!m_assetWriter)
        throw MediaWriterError::writerNotConfigured();
    if (!m_isWriting)
        throw MediaWriterError::notWriting();
    // Inputs are closed and the flag is cleared under one lock, so an append that takes the lock
    // sees either an open session or none.
    for (int input : { m_videoInput, m_systemAudioInput, m_microphoneAudioInput })
        if (input >= 0)
            m_assetWriter->markAsFinished(input);
    // From here appends are refused and a second finish is "not writing".
    m_isWriting = false;
    // Returned as a shared pointer, so the caller can go on finishing without the lock and keep
    // the platform writer alive.
    return m_assetWriter;
}

std::filesystem::path MediaWriter::finishWritingAndWait()
{
    const auto writer = beginFinish();
    // Not under the lock: finishing drains the encoder queue, which may take a while, and
    // appends from capture threads still racing in must only be refused, not wait.
    return finishAndReport(*writer, outputURL());
}

QCoro::Task<std::filesystem::path> MediaWriter::finishWriting()
{
    // The precondition errors come at once, on the caller's thread.
    const auto writer = beginFinish();
    // Copied now, so that neither the thread nor the code after the wait has to read a member.
    const auto url = outputURL();
    auto outcome = std::make_shared<FinishOutcome>();
    QPromise<void> done;
    // The future has to be taken before the promise is moved into the thread.
    QFuture<void> finished = done.future();
    done.start();
    {
        std::lock_guard lock(m_finishThreadMutex);
        // The thread holds the platform writer and the outcome, never this object: the
        // coroutine below may outlive it, and cancel() may stop the writer meanwhile.
        m_finishThread = std::thread([writer, url, outcome, done = std::move(done)]() mutable {
            pthread_setname_np(pthread_self(), "qv-finish");
            std::variant<std::monostate, std::filesystem::path, std::exception_ptr> result;
            try {
                result = finishAndReport(*writer, url);
            } catch (...) {
                result = std::current_exception();
            }
            {
                std::lock_guard lock(outcome->mutex);
                outcome->result = std::move(result);
            }
            // Signalled only after the outcome is stored, so the resumed coroutine finds a path or
            // an error there and not the empty state.
            done.finish();
        });
    }
    co_await finished;
    std::variant<std::monostate, std::filesystem::path, std::exception_ptr> result;
    {
        std::lock_guard lock(outcome->mutex);
        // Copied to a local, so the lock is released before the exception is rethrown or the path
        // returned.
        result = outcome->result;
    }
    if (const auto* error = std::get_if<std::exception_ptr>(&result))
        std::rethrow_exception(*error);
    co_return std::get<std::filesystem::path>(result);
}

void MediaWriter::joinFinishThread()
{
    // Serializes joins from cancel and the destructor with the start of the thread: a second
    // caller waits, then finds nothing left to join. The finishing thread does not take this
    // mutex, so waiting under it cannot block the thread.
    std::lock_guard lock(m_finishThreadMutex);
    if (m_finishThread.joinable())
        m_finishThread.join();
}

void MediaWriter::cancel()
{
    // A local shared pointer keeps the platform writer usable after the mutex is released.
    std::shared_ptr<AssetWriter> writer;
    {
        std::lock_guard lock(m_mutex);
        writer = m_assetWriter;
        if (writer)
            for (int input : { m_videoInput, m_systemAudioInput, m_microphoneAudioInput })
                if (input >= 0)
                    writer->markAsFinished(input);
        m_isWriting = false;
    }
    // Not under the lock: cancelling waits for the writer's thread, which a running finish is
    // waiting for too.
    if (writer)
        writer->cancelWriting();
    // Comes after cancelWriting, so that a finish still running is told to stop before this call
    // waits for its thread.
    joinFinishThread();
}

} // namespace qv
