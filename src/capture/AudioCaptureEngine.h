#pragma once
// The microphone source of a recording, and the system-audio source of an audio-only one.
//
// The microphone is a PulseAudio source: the chosen device (a source by name) or, without one,
// the server's default source; monitors of outputs are never microphones. Every buffer handed
// to the microphone handler is 48,000 Hz, 2-channel float planar, presented at the time its
// first sample was captured on HostClock, and the gain stage keeps that time.
//
// The system-audio stage (processSystemAudio) applies its gain and hands buffers on. For an
// audio-only recording the engine feeds it itself from the monitor of the default sink once
// setupSystemAudioCapture() has been called: startCapture() starts that stream whether or not
// a microphone is set up.
//
// No echo cancellation or other voice processing is switched on: the microphone is recorded as
// the server delivers it. `enableAEC` only chooses the set-up path, as it always has.
//
// Threads: set up from the preparation task, started and stopped from the main thread. The
// microphone handler runs on the microphone stream's loop thread ("qv-pulse"), which also prints
// the lines of a dropped stretch or a lost microphone; the system-audio handler runs on the
// system-audio stream's loop thread ("qv-pulse") or on whatever thread calls
// processSystemAudio(). Handlers are set before startCapture() and left alone while capturing.

#include "platform/core/CaptureDevice.h"
#include "platform/core/SampleBuffer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {
class AudioConversionError;
class AudioSourceCapture;
} // namespace qv::platform

namespace qv {

class AudioCaptureEngine {
public:
    using AudioHandler = std::function<void(const platform::SampleBufferRef&)>;

    AudioCaptureEngine();
    ~AudioCaptureEngine(); // ends any stream; no handler runs afterwards
    AudioCaptureEngine(const AudioCaptureEngine&) = delete;
    AudioCaptureEngine& operator=(const AudioCaptureEngine&) = delete;

    void setSystemAudioHandler(AudioHandler handler);
    void setMicrophoneAudioHandler(AudioHandler handler);

    bool isCapturingSystemAudio() const { return m_isCapturingSystemAudio; }
    void setCapturingSystemAudio(bool on) { m_isCapturingSystemAudio = on; }
    bool isCapturingMicrophone() const { return m_isCapturingMicrophone; }
    void setCapturingMicrophone(bool on) { m_isCapturingMicrophone = on; }
    float systemAudioVolume() const { return m_systemAudioVolume; }
    void setSystemAudioVolume(float gain) { m_systemAudioVolume = gain; }
    float microphoneVolume() const { return m_microphoneVolume; }
    void setMicrophoneVolume(float gain) { m_microphoneVolume = gain; }

    // Turns the system-audio stage on; always true.
    bool setupSystemAudioCapture();
    // The system-audio stage: gain, then the system-audio handler, on the caller's thread.
    // Delivers nothing while the stage is off.
    void processSystemAudio(const platform::SampleBufferRef& buffer);

    // Chooses the microphone (none: the default source) and prepares its stream. False, with
    // a console line, when there is no microphone or its format can't be converted.
    bool setupMicrophoneCapture(
        std::optional<platform::CaptureDevice> device, bool enableAEC = false);

    // Starts the system-audio stream (when its stage is on) and the microphone stream (when a
    // microphone set-up succeeded). Throws platform::AudioCaptureError with the server's reason
    // when a stream can't start; nothing is left running then.
    void startCapture();
    // The end of a recording whose picture ended at `end` (HostClock): the microphone runs on
    // until it has handed over what it captured up to then, the buffer that passes it cut
    // there, as the server holds a fragment and its latency back. Blocks for that (tens of
    // milliseconds, seconds for a source with a long fixed latency, at most about 2.5 s):
    // call it off the main thread, then stopCapture(). False when the sound did not get there.
    bool finishMicrophoneAt(platform::MediaTime end);
    // Stops both streams and clears both capturing flags. Safe to repeat.
    void stopCapture();

    // Present microphones (sources that are not monitors), in the server's order; empty, with
    // a warning, when the server can't be reached.
    std::vector<platform::CaptureDevice> getAvailableMicrophones() const;
    // Rate of the chosen microphone, else of the default source; none when neither is known.
    std::optional<int> getMicrophoneSampleRate() const;
    // The sound server asks no permission of a desktop user's own applications: true whenever
    // it serves us, false only when it turns us away (its access-denied answer). A server that
    // can't be reached is no answer: throws RecordingError::captureDeviceUnavailable carrying
    // the server's message.
    bool checkMicrophonePermission() const;

    const std::optional<platform::CaptureDevice>& currentMicDevice() const
    {
        return m_currentMicDevice;
    }

private:
    std::optional<platform::CaptureDevice> defaultMicrophone() const;
    std::optional<int> defaultSampleRate() const;
    bool setupStandardMicrophoneCapture(const platform::CaptureDevice& device);
    bool setupMicrophoneStream();
    void deliverMicrophone(const platform::SampleBufferRef& buffer);
    AudioHandler handler(const AudioHandler& which) const;

    // The handlers are read afresh for every buffer on the stream threads.
    mutable std::mutex m_handlerMutex;
    AudioHandler m_systemAudioHandler;
    AudioHandler m_microphoneAudioHandler;

    std::optional<platform::CaptureDevice> m_currentMicDevice;
    bool m_isAECEnabled = false;
    bool m_micIsDefaultSource = false;
    std::unique_ptr<platform::AudioSourceCapture> m_microphoneStream;
    std::unique_ptr<platform::AudioSourceCapture> m_systemAudioStream;

    std::atomic<bool> m_isCapturingSystemAudio { false };
    std::atomic<bool> m_isCapturingMicrophone { false };
    std::atomic<float> m_systemAudioVolume { 1.0f };
    std::atomic<float> m_microphoneVolume { 1.0f };
};

// The gain stage: a copy of the buffer with every sample multiplied by `gain` (no clipping),
// keeping the buffer's own timing; the buffer received is left as it was. nullptr when the
// buffer has no PCM view.
platform::SampleBufferRef adjustVolume(const platform::SampleBufferRef& buffer, float gain);

// The console line for a microphone stretch that could not be converted and was dropped.
std::string conversionFailureLine(const platform::AudioConversionError& error);

} // namespace qv
