/*
 * Runs up to two audio streams, system sound and a microphone, and passes their buffers to the
 * handler set for each, scaled by that source's volume. The setup calls come first: they raise the
 * capturing flags and, for the microphone, choose the device and build its stream. startCapture
 * then starts what was set up, and stopCapture stops both streams and clears the flags. Handlers
 * sit behind a mutex but are called outside it. The remaining methods ask the source directory
 * about devices, rates and access.
 */
#include "capture/AudioCaptureEngine.h"

#include "capture/AudioBufferConversions.h"
#include "capture/CaptureLogging.h"
#include "model/RecordingError.h"
#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/AudioConversionError.h"
#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioSourceCapture.h"
#include "platform/audio/AudioSourceDirectory.h"
#include "platform/core/Console.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace qv {

using namespace platform;

namespace {

constexpr int kTargetRate = AudioConverter::kTargetSampleRate;
constexpr int kTargetChannels = AudioConverter::kTargetChannelCount;
// The status a failed conversion shows in its console line (the statuses that deliver audio
// are 0 to 2).
constexpr int kFailedConversionStatus = 3;

// A rate as the console lines show it: "48000.0".
std::string rateText(double hz)
{
    char text[64];
    // A whole rate gets one decimal, so 44100 prints as "44100.0"; anything else goes through %g,
    // which keeps six significant digits.
    if (std::floor(hz) == hz && std::fabs(hz) < 1e15)
        std::snprintf(text, sizeof text, "%.1f", hz);
    else
        std::snprintf(text, sizeof text, "%g", hz);
    return text;
}

// Matches the exact name in a fresh listing and gives none when no source has it. Errors from the
// listing pass through, so the callers catch AudioCaptureError.
std::optional<AudioSourceInfo> sourceNamed(const std::string& name)
{
    for (auto& s : AudioSourceDirectory::sources())
        if (s.name == name)
            return s;
    return std::nullopt;
}

} // namespace

// Keeps the buffer's time and duration, so scaling does not shift the sound. Gives nullptr when
// the buffer has no valid PCM. Samples are not clamped: 0.8 at gain 2 becomes 1.6.
SampleBufferRef adjustVolume(const SampleBufferRef& buffer, float gain)
{
    AudioPCMBufferRef view = asPCMBuffer(buffer);
    if (!view)
        return nullptr;
    // Scale a copy: the buffer received may be shared with other consumers.
    auto scaled = std::make_shared<AudioPCMBuffer>(*view);
    for (auto& plane : scaled->planes)
        for (float& sample : plane)
            sample *= gain;
    return SampleBuffer::audio(std::move(scaled), buffer->presentationTime(), buffer->duration());
}

// Only the failed kind carries the error's own detail; badResult leaves the switch and reports the
// fixed status.
std::string conversionFailureLine(const AudioConversionError& error)
{
    switch (error.kind()) {
    case AudioConversionError::Kind::bufferNotCreated:
        return "❌ Failed to create converted buffer";
    case AudioConversionError::Kind::failed:
        return "❌ Audio conversion error: " + error.detail();
    case AudioConversionError::Kind::badResult:
        break;
    }
    return "❌ Audio conversion failed with status: " + std::to_string(kFailedConversionStatus);
}

AudioCaptureEngine::AudioCaptureEngine() = default;

AudioCaptureEngine::~AudioCaptureEngine()
{
    // The streams end before the handlers and flags they use go away.
    m_microphoneStream.reset();
    m_systemAudioStream.reset();
}

void AudioCaptureEngine::setSystemAudioHandler(AudioHandler handler)
{
    // Keeps the handler from being replaced while handler() copies it. A delivery that already
    // took its copy still goes to the old handler.
    std::lock_guard lock(m_handlerMutex);
    m_systemAudioHandler = std::move(handler);
}

void AudioCaptureEngine::setMicrophoneAudioHandler(AudioHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_microphoneAudioHandler = std::move(handler);
}

// The member comes in by reference, so it is first read under the lock. Callers run the returned
// copy with the mutex free, so a handler may set handlers itself without a deadlock.
AudioCaptureEngine::AudioHandler AudioCaptureEngine::handler(const AudioHandler& which) const
{
    std::lock_guard lock(m_handlerMutex);
    return which;
}

bool AudioCaptureEngine::setupSystemAudioCapture()
{
    // Only the flag is raised here; startCapture makes the stream when it finds the flag set.
    m_isCapturingSystemAudio = true;
    return true;
}

void AudioCaptureEngine::processSystemAudio(const SampleBufferRef& buffer)
{
    // Buffers that arrive before setup or after stopCapture has cleared the flag are dropped.
    if (!m_isCapturingSystemAudio)
        return;
    AudioHandler deliver = handler(m_systemAudioHandler);
    if (!deliver)
        return;
    // Read once, so the comparison and the scaling use the same value even if the volume changes
    // meanwhile.
    float gain = m_systemAudioVolume;
    // At gain 1 the original buffer goes on without a copy. A buffer that adjustVolume cannot
    // scale also goes on unchanged, through the last line.
    if (gain != 1.0f) {
        if (auto adjusted = adjustVolume(buffer, gain)) {
            deliver(adjusted);
            return;
        }
    }
    deliver(buffer);
}

// Works as processSystemAudio does, with the microphone's handler and volume, but checks no
// capturing flag.
void AudioCaptureEngine::deliverMicrophone(const SampleBufferRef& buffer)
{
    AudioHandler deliver = handler(m_microphoneAudioHandler);
    if (!deliver)
        return;
    float gain = m_microphoneVolume;
    if (gain != 1.0f) {
        if (auto adjusted = adjustVolume(buffer, gain)) {
            deliver(adjusted);
            return;
        }
    }
    deliver(buffer);
}

// A directory failure is logged and then looks to the caller just like having no default
// microphone.
std::optional<CaptureDevice> AudioCaptureEngine::defaultMicrophone() const
{
    try {
        return AudioSourceDirectory::defaultMicrophone();
    } catch (const AudioCaptureError& e) {
        qCWarning(lcCapture) << e.what();
        return std::nullopt;
    }
}

bool AudioCaptureEngine::setupMicrophoneCapture(std::optional<CaptureDevice> device, bool enableAEC)
{
    std::optional<CaptureDevice> defaultDevice = defaultMicrophone();
    // The caller's device wins; the default only fills in when none is given.
    m_currentMicDevice = device ? device : defaultDevice;
    m_isAECEnabled = enableAEC;
    if (!m_currentMicDevice) {
        consoleLine("AudioCaptureEngine: No microphone device available");
        return false;
    }
    // A device passed in still counts as the default when its ID matches, but the stream then
    // opens it by name. Only a call without a device makes the stream follow the default source.
    bool isDefault = !device || (defaultDevice && device->uniqueID == defaultDevice->uniqueID);
    // Without a device of its own the stream follows the server's default source.
    m_micIsDefaultSource = !device;
    bool ok = (isDefault && enableAEC) ? setupMicrophoneStream()
                                       : setupStandardMicrophoneCapture(*m_currentMicDevice);
    if (ok)
        m_isCapturingMicrophone = true;
    return ok;
}

bool AudioCaptureEngine::setupStandardMicrophoneCapture(const CaptureDevice&)
{
    consoleLine("ℹ️ Using PulseAudio for microphone (provides format conversion)");
    return setupMicrophoneStream();
}

// Checks that the chosen device exists as a source, reports the formats and builds the stream
// without starting it. m_currentMicDevice must hold a device and m_micIsDefaultSource must be
// decided before the call, as setupMicrophoneCapture does.
bool AudioCaptureEngine::setupMicrophoneStream()
{
    std::optional<AudioSourceInfo> input;
    try {
        input = sourceNamed(m_currentMicDevice->uniqueID);
    } catch (const AudioCaptureError& e) {
        qCWarning(lcCapture) << e.what();
    }
    // A failed lookup ends here too, with input left empty. A monitor source carries what an
    // output plays, so it is not accepted as a microphone.
    if (!input || input->isMonitor) {
        consoleLine("AudioCaptureEngine: No microphone device available");
        return false;
    }
    consoleLine("🎤 Microphone input format: " + rateText(input->sampleRate) + "Hz / "
        + std::to_string(input->channelCount) + "ch");
    consoleLine("🎯 Target audio format: " + rateText(kTargetRate) + "Hz / "
        + std::to_string(kTargetChannels) + "ch");
    if (input->sampleRate != kTargetRate || input->channelCount != kTargetChannels) {
        try {
            // Built only to find out whether this rate and channel count can be converted; it is
            // destroyed at once and no samples pass through it.
            AudioConverter probe(input->sampleRate, input->channelCount);
        } catch (const AudioCaptureError&) {
            consoleLine("❌ Failed to create audio converter");
            return false;
        }
        consoleLine("✅ Audio converter created: " + rateText(input->sampleRate) + "Hz/"
            + std::to_string(input->channelCount) + "ch → " + rateText(kTargetRate) + "Hz/"
            + std::to_string(kTargetChannels) + "ch");
    } else {
        consoleLine("ℹ️ No conversion needed - formats match");
    }

    auto target = m_micIsDefaultSource
        ? AudioSourceCapture::Target::defaultSource()
        : AudioSourceCapture::Target::named(m_currentMicDevice->uniqueID);
    auto stream = std::make_unique<AudioSourceCapture>(target);
    // The callback holds a bare this, so the stream must not outlive the engine; the destructor
    // resets the streams first for that reason.
    stream->setBufferHandler([this](const SampleBufferRef& b) { deliverMicrophone(b); });
    stream->setErrorHandler([](const std::string& message) {
        consoleLine("⚠️ AudioCaptureEngine: Microphone stopped: " + message);
    });
    stream->setConversionErrorHandler(
        [](const AudioConversionError& error) { consoleLine(conversionFailureLine(error)); });
    // An earlier stream is destroyed here, while the failing returns above leave it in place.
    m_microphoneStream = std::move(stream);
    return true;
}

void AudioCaptureEngine::startCapture()
{
    // A system stream that is already running is kept, so a second call does not open another; one
    // that has stopped is replaced.
    if (m_isCapturingSystemAudio && !(m_systemAudioStream && m_systemAudioStream->isRunning())) {
        auto stream
            = std::make_unique<AudioSourceCapture>(AudioSourceCapture::Target::systemAudio());
        stream->setBufferHandler([this](const SampleBufferRef& b) { processSystemAudio(b); });
        stream->setErrorHandler([](const std::string& message) {
            consoleLine("⚠️ AudioCaptureEngine: System audio stopped: " + message);
        });
        // Stored only after start returns: if it throws, the member keeps its previous value and
        // the microphone is not started.
        stream->start();
        m_systemAudioStream = std::move(stream);
    }
    if (!m_isCapturingMicrophone || !m_microphoneStream)
        return;
    try {
        m_microphoneStream->start();
    } catch (...) {
        // A microphone that fails to start takes system audio down with it, even a stream that was
        // running before this call. The caller gets the original exception, and the capturing
        // flags stay raised.
        if (m_systemAudioStream)
            m_systemAudioStream->stop();
        throw;
    }
}

// Without a running microphone stream this is false and nothing is handed over; otherwise the
// stream's own answer is returned.
bool AudioCaptureEngine::finishMicrophoneAt(MediaTime end)
{
    return m_microphoneStream && m_microphoneStream->isRunning()
        && m_microphoneStream->handOverUntil(end);
}

void AudioCaptureEngine::stopCapture()
{
    // The streams stop before the flags drop, so system audio delivered while stop runs still
    // passes the check in processSystemAudio. The stream objects remain, but startCapture does
    // nothing until a setup call raises a flag again.
    if (m_microphoneStream)
        m_microphoneStream->stop();
    if (m_systemAudioStream)
        m_systemAudioStream->stop();
    m_isCapturingSystemAudio = false;
    m_isCapturingMicrophone = false;
}

std::vector<CaptureDevice> AudioCaptureEngine::getAvailableMicrophones() const
{
    try {
        return AudioSourceDirectory::microphones();
    } catch (const AudioCaptureError& e) {
        qCWarning(lcCapture) << e.what();
        // An empty list can mean no microphones or a failed query; only the log tells them apart.
        return {};
    }
}

// Falls back to the default source's rate when no device is chosen, its source is not found, its
// rate is not positive or the lookup fails.
std::optional<int> AudioCaptureEngine::getMicrophoneSampleRate() const
{
    if (m_currentMicDevice) {
        try {
            if (auto s = sourceNamed(m_currentMicDevice->uniqueID); s && s->sampleRate > 0)
                return s->sampleRate;
        } catch (const AudioCaptureError& e) {
            qCWarning(lcCapture) << e.what();
        }
    }
    return defaultSampleRate();
}

std::optional<int> AudioCaptureEngine::defaultSampleRate() const
{
    std::optional<std::string> name;
    try {
        name = AudioSourceDirectory::defaultSourceName();
    } catch (const AudioCaptureError& e) {
        qCWarning(lcCapture) << e.what();
    }
    if (!name) {
        consoleLine("AudioCaptureEngine: Failed to get default audio input device");
        return std::nullopt;
    }
    std::optional<AudioSourceInfo> source;
    try {
        // The name and the listing come from separate queries, so the source can be gone by now;
        // the result is then none, as for a failed lookup.
        source = sourceNamed(*name);
    } catch (const AudioCaptureError& e) {
        qCWarning(lcCapture) << e.what();
    }
    if (!source || source->sampleRate <= 0) {
        consoleLine("AudioCaptureEngine: Failed to get sample rate for the default input device");
        return std::nullopt;
    }
    return source->sampleRate;
}

// Queries the default source only to see whether the query is allowed, and discards the name. An
// answer gives true and a refusal false; another AudioCaptureError is thrown on as a
// RecordingError that carries the original exception.
bool AudioCaptureEngine::checkMicrophonePermission() const
{
    try {
        AudioSourceDirectory::defaultSourceName();
        return true;
    } catch (const AudioCaptureError& e) {
        qCWarning(lcCapture) << e.what();
        if (e.isAccessDenied())
            return false;
        throw RecordingError::captureDeviceUnavailable(std::current_exception());
    }
}

} // namespace qv
