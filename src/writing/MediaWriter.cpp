#include "writing/MediaWriter.h"

#include "platform/Console.h"
#include "platform/HostClock.h"
#include "platform/Logging.h"
#include "writing/AlphaChannelRecorder.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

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
    case VideoQuality::low: return "low";
    case VideoQuality::medium: return "medium";
    case VideoQuality::high: return "high";
    }
    return "high";
}

// Seconds as a double in its plain text form ("101.5", "8.0").
std::string secondsText(const MediaTime& t)
{
    const double s = t.seconds();
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, s);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (std::isfinite(s) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

platform::AudioCodecType codecOf(MediaWriter::WriterConfiguration::AudioSettings::AudioFormat f)
{
    using F = MediaWriter::WriterConfiguration::AudioSettings::AudioFormat;
    switch (f) {
    case F::aac: return platform::AudioCodecType::AAC;
    case F::alac: return platform::AudioCodecType::ALAC;
    case F::flac: return platform::AudioCodecType::FLAC;
    case F::opus: return platform::AudioCodecType::Opus;
    }
    return platform::AudioCodecType::AAC;
}

platform::AudioTrackSettings buildAudioSettings(
    const MediaWriter::WriterConfiguration::AudioSettings& settings)
{
    using F = MediaWriter::WriterConfiguration::AudioSettings::AudioFormat;
    platform::AudioTrackSettings track;
    track.sampleRate = static_cast<int>(std::clamp<int64_t>(settings.sampleRate, 1, 768000));
    track.channelCount = static_cast<int>(std::clamp<int64_t>(settings.channelCount, 1, 8));
    track.codec = codecOf(settings.format);
    // The bit rate only means something to the lossy codecs; ALAC gets a 16-bit depth hint.
    track.bitRate = (settings.format == F::aac || settings.format == F::opus) ? settings.bitRate : 0;
    track.bitDepthHint = settings.format == F::alac ? 16 : 0;
    return track;
}

std::optional<platform::VideoColorTags> colorTagsOf(
    const std::optional<MediaWriter::WriterConfiguration::VideoSettings::ColorSpaceSettings>& c)
{
    if (!c)
        return std::nullopt;
    return platform::VideoColorTags{c->transferFunction, c->colorPrimaries, c->yCbCrMatrix};
}

} // namespace

MediaWriter::MediaWriter() = default;
MediaWriter::~MediaWriter() = default;

int64_t MediaWriter::calculateBitrate(int64_t width, int64_t height, int64_t frameRate,
                                      VideoQuality quality, VideoEncoder codec)
{
    constexpr int64_t kFloor = 200'000;
    // Without frames there is nothing to spend bits on; the low-quality factor would be the
    // logarithm of zero. The floor is the defined answer.
    if (frameRate <= 0)
        return kFloor;
    const double f = static_cast<double>(frameRate) / 8.0;
    const double c = codec == VideoEncoder::h265 ? 0.5 : 0.9;
    const double w = static_cast<double>(std::max<int64_t>(width, 600));
    const double h = static_cast<double>(std::max<int64_t>(height, 600));
    const double p = w * h;
    const double a = 1.0 - std::log10(std::sqrt(p) * f) / 5.0;
    double q = 1.0;
    switch (quality) {
    case VideoQuality::low: q = std::max(0.1, a); break;
    case VideoQuality::medium: q = std::max(0.4, std::min(0.6, 3.0 * a)); break;
    case VideoQuality::high: q = 1.0; break;
    }
    const double product = p * f * c * q;
    if (!(product < 9.2e18))
        return INT64_MAX;
    return std::max(static_cast<int64_t>(product), kFloor);
}

void MediaWriter::configure(const WriterConfiguration& configuration)
{
    std::lock_guard lock(m_mutex);
    m_configuration = configuration;
    m_outputURL = configuration.outputURL;
    const auto container = configuration.outputFormat == OutputFormat::mp4
                               ? platform::ContainerType::MPEG4
                               : platform::ContainerType::QuickTime;
    try {
        m_assetWriter = std::make_unique<AssetWriter>(configuration.outputURL, container);
    } catch (const AssetWriterError& e) {
        throw MediaWriterError::writerInitializationFailed(e.description());
    }
    if (configuration.videoSettings)
        configureVideoInput(*configuration.videoSettings);
    configureAudioInputs(configuration.audioSettings, configuration.separateAudioTracks);
}

void MediaWriter::configureVideoInput(const WriterConfiguration::VideoSettings& settings)
{
    using platform::consoleLine;
    consoleLine("📊 Video encoding settings:");
    consoleLine("   Resolution: " + std::to_string(settings.width) + "x"
                + std::to_string(settings.height));
    consoleLine("   Frame rate: " + std::to_string(settings.frameRate) + " FPS");
    consoleLine("   Codec: " + caseName(settings.codec));
    consoleLine("   Quality: " + caseName(settings.quality));
    consoleLine(std::string("   Alpha channel: ") + (settings.hasAlphaChannel ? "true" : "false"));

    platform::VideoTrackSettings track;
    if (settings.hasAlphaChannel && settings.alphaCodec) {
        const AlphaVideoCodec codec = *settings.alphaCodec;
        consoleLine("   Alpha codec: " + std::string(displayName(codec)));
        if (!AlphaChannelRecorder::isCodecSupported(codec))
            throw MediaWriterError::alphaCodecNotSupported(codec);
        AlphaChannelRecorder::validateResolution(settings.width, settings.height, codec);
        track = AlphaChannelRecorder::videoSettings(settings.width, settings.height, codec,
                                                    rawValue(settings.quality));
    } else {
        const int64_t bitRate = calculateBitrate(settings.width, settings.height,
                                                 settings.frameRate, settings.quality,
                                                 settings.codec);
        consoleLine("   Target bitrate: " + std::to_string(bitRate / 1'000'000) + " Mbps");
        track.width = static_cast<int>(std::clamp<int64_t>(settings.width, 0, 16384));
        track.height = static_cast<int>(std::clamp<int64_t>(settings.height, 0, 16384));
        track.codec = settings.codec == VideoEncoder::h265 ? platform::VideoCodecType::HEVC
                                                           : platform::VideoCodecType::H264;
        track.averageBitRate = bitRate;
    }
    // The expected rate drives rate control and the one-second key-frame interval.
    track.frameRate = static_cast<int>(std::clamp<int64_t>(settings.frameRate, 1, 240));
    track.colorTags = colorTagsOf(settings.colorSpace);
    track.realTime = true;

    if (!m_assetWriter->canAddVideoInput(track))
        throw MediaWriterError::cannotAddInput("video");
    try {
        m_videoInput = m_assetWriter->addVideoInput(track);
    } catch (const AssetWriterError& e) {
        if (e.code() == AssetWriterError::Code::CannotAddInput)
            throw MediaWriterError::cannotAddInput("video");
        throw MediaWriterError::writerInitializationFailed(e.description());
    }
}

void MediaWriter::configureAudioInputs(const WriterConfiguration::AudioSettings& settings,
                                       bool separateTracks)
{
    using platform::consoleLine;
    const platform::AudioTrackSettings track = buildAudioSettings(settings);
    auto add = [&](const std::string& type) {
        if (!m_assetWriter->canAddAudioInput(track))
            throw MediaWriterError::cannotAddInput(type);
        try {
            return m_assetWriter->addAudioInput(track);
        } catch (const AssetWriterError& e) {
            if (e.code() == AssetWriterError::Code::CannotAddInput)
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
        m_systemAudioInput = add("audio");
        consoleLine("✅ Added audio input");
    }
}

void MediaWriter::startWriting()
{
    std::lock_guard lock(m_mutex);
    if (!m_assetWriter)
        throw MediaWriterError::writerNotConfigured();
    if (m_assetWriter->status() != AssetWriter::Status::Unknown)
        throw MediaWriterError::invalidState(AssetWriter::statusText(m_assetWriter->status()));
    m_assetWriter->startWriting();
    if (m_assetWriter->status() == AssetWriter::Status::Failed) {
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
    if (m_assetWriter->status() != AssetWriter::Status::Writing)
        throw MediaWriterError::invalidState(AssetWriter::statusText(m_assetWriter->status()));
    if (m_isWriting)
        return;
    m_sessionStartTime = sourceTime;
    m_sessionStartHostTime = platform::HostClock::now();
    m_assetWriter->startSession(sourceTime);
    m_isWriting = true;
}

bool MediaWriter::noticeFailure()
{
    if (!m_assetWriter || m_assetWriter->status() != AssetWriter::Status::Failed)
        return false;
    if (!m_didLogWriterFailure) {
        m_didLogWriterFailure = true;
        m_hasFailed = true;
        m_lastError = m_assetWriter->error();
        platform::consoleLine("❌ AssetWriter failed: "
                              + (m_lastError ? m_lastError->description()
                                             : std::string("unknown error")));
    }
    return true;
}

bool MediaWriter::appendVideoBuffer(const SampleBufferRef& buffer)
{
    SampleBufferRef toAppend;
    {
        std::lock_guard lock(m_mutex);
        const char* refusal = nullptr;
        if (!m_isWriting)
            refusal = "⚠️ appendVideoBuffer: isWriting is false";
        else if (m_videoInput < 0)
            refusal = "⚠️ appendVideoBuffer: videoInput is nil";
        else if (!m_assetWriter->isReadyForMoreMediaData(m_videoInput)
                 && m_assetWriter->status() != AssetWriter::Status::Failed)
            refusal = "⚠️ appendVideoBuffer: input not ready for more data";
        if (refusal) {
            if (++m_videoAppendFailureCount <= 3)
                platform::consoleLine(refusal);
            return false;
        }
        if (noticeFailure() || !buffer)
            return false;
        toAppend = buffer;
        if (m_timeOffset != MediaTime::zero()) {
            const MediaTime duration = buffer->duration();
            toAppend = buffer->withTiming(buffer->presentationTime() - m_timeOffset, duration);
        }
        const MediaTime pts = toAppend->presentationTime();
        const MediaTime duration = toAppend->duration();
        m_lastPTS = (duration.isValid() && duration > MediaTime::zero()) ? pts + duration : pts;
    }
    if (m_assetWriter->append(m_videoInput, toAppend))
        return true;
    const auto error = m_assetWriter->error();
    platform::consoleLine("❌ Failed to append video buffer. Writer status: "
                          + AssetWriter::statusText(m_assetWriter->status())
                          + ", error: " + (error ? error->description() : std::string("none")));
    return false;
}

bool MediaWriter::appendVideoPixelBuffer(const platform::PixelBufferRef& pixels, MediaTime pts)
{
    MediaTime t;
    {
        std::lock_guard lock(m_mutex);
        if (!m_isWriting || m_videoInput < 0 || !pixels
            || !m_assetWriter->isReadyForMoreMediaData(m_videoInput))
            return false;
        t = m_timeOffset != MediaTime::zero() ? pts - m_timeOffset : pts;
    }
    if (!m_assetWriter->append(m_videoInput, SampleBuffer::video(pixels, t)))
        return false;
    std::lock_guard lock(m_mutex);
    m_lastPTS = t;
    return true;
}

bool MediaWriter::appendAudioBuffer(const SampleBufferRef& buffer, int64_t track,
                                    bool isMicrophoneAudio)
{
    SampleBufferRef toAppend = buffer;
    int input = -1;
    {
        std::lock_guard lock(m_mutex);
        if (!m_isWriting)
            return false;
        if (noticeFailure())
            return false;
        input = track == 0 ? m_systemAudioInput : m_microphoneAudioInput;
        if (input < 0) {
            if (track == 1)
                platform::consoleLine("❌ Microphone audio input is nil");
            return false;
        }
        if (!buffer || !m_assetWriter->isReadyForMoreMediaData(input))
            return false;
        if (isMicrophoneAudio && m_sessionStartTime && m_sessionStartHostTime) {
            const MediaTime original = buffer->presentationTime();
            const MediaTime elapsed = original - *m_sessionStartHostTime;
            const MediaTime retimed = *m_sessionStartTime + elapsed;
            if (++m_micAudioDebugCount <= 3) {
                platform::consoleLine("🔧 Mic audio timestamp adjustment:");
                platform::consoleLine("   Original PTS: " + secondsText(original));
                platform::consoleLine("   Session start (video): "
                                      + secondsText(*m_sessionStartTime));
                platform::consoleLine("   Host start: " + secondsText(*m_sessionStartHostTime));
                platform::consoleLine("   Elapsed: " + secondsText(elapsed));
                platform::consoleLine("   New PTS: " + secondsText(retimed));
            }
            if (retimed.isValid())
                toAppend = buffer->withTiming(retimed, buffer->duration());
        }
        if (m_timeOffset != MediaTime::zero())
            toAppend = toAppend->withTiming(toAppend->presentationTime() - m_timeOffset,
                                            toAppend->duration());
    }
    return m_assetWriter->append(input, toAppend);
}

void MediaWriter::addTimeOffset(MediaTime offset)
{
    std::lock_guard lock(m_mutex);
    m_timeOffset = m_timeOffset == MediaTime::zero() ? offset : m_timeOffset + offset;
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
    return m_assetWriter ? m_assetWriter->videoEncoderName(m_videoInput) : std::string();
}

std::filesystem::path MediaWriter::finishWritingAndWait()
{
    AssetWriter* writer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_assetWriter)
            throw MediaWriterError::writerNotConfigured();
        if (!m_isWriting)
            throw MediaWriterError::notWriting();
        writer = m_assetWriter.get();
        for (int input : {m_videoInput, m_systemAudioInput, m_microphoneAudioInput})
            if (input >= 0)
                writer->markAsFinished(input);
    }
    // Not under the lock: finishing drains the encoder queue, which may take a while, and
    // appends from capture threads still racing in must only be refused, not wait.
    try {
        writer->finishWriting();
    } catch (const AssetWriterError&) {
        // A writer that never started cannot be finished; its status says why below.
    }
    std::lock_guard lock(m_mutex);
    m_isWriting = false;
    switch (writer->status()) {
    case AssetWriter::Status::Completed:
        if (!m_outputURL)
            throw MediaWriterError::outputURLMissing();
        return *m_outputURL;
    case AssetWriter::Status::Failed: {
        const auto error = writer->error();
        throw MediaWriterError::writingFailed(
            error ? std::optional<std::string>(error->description()) : std::nullopt);
    }
    default:
        throw MediaWriterError::invalidState(AssetWriter::statusText(writer->status()));
    }
}

QCoro::Task<std::filesystem::path> MediaWriter::finishWriting()
{
    using Outcome = std::variant<std::filesystem::path, std::exception_ptr>;
    // The precondition errors come at once, on the caller's thread.
    {
        std::lock_guard lock(m_mutex);
        if (!m_assetWriter)
            throw MediaWriterError::writerNotConfigured();
        if (!m_isWriting)
            throw MediaWriterError::notWriting();
    }
    const Outcome outcome = co_await QtConcurrent::run([this]() -> Outcome {
        try {
            return finishWritingAndWait();
        } catch (...) {
            return std::current_exception();
        }
    });
    if (const auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<std::filesystem::path>(outcome);
}

void MediaWriter::cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_assetWriter) {
        for (int input : {m_videoInput, m_systemAudioInput, m_microphoneAudioInput})
            if (input >= 0)
                m_assetWriter->markAsFinished(input);
        m_assetWriter->cancelWriting();
    }
    m_isWriting = false;
}

} // namespace qv
