#pragma once
// Writes an audio-only recording. With system audio, microphone and separate tracks all on it
// makes an audio package: a folder "Audio Recording <date>.qma" holding "sys.m4a", "mic.m4a"
// and "info.json". Otherwise one file "Audio Recording <date>.m4a": the microphone when it is
// recorded (as in the video modes), else the system audio.
//
// Threads: prepareRecording, startRecording and finishRecording from the coordinator;
// appendSystemAudioBuffer on the system-audio capture thread and appendMicrophoneBuffer on the
// microphone's, possibly at once. Each path has its own lock. The finish runs on a thread of
// the recorder's own ("qv-finish") and calls the completion there, exactly once; destroying
// the recorder waits for it (unless the completion itself drops the recorder).

#include "model/RecordingConfiguration.h"
#include "model/RecordingError.h"
#include "platform/core/AudioPCMBuffer.h"
#include "platform/core/SampleBuffer.h"
#include "platform/writer/AssetWriter.h"

#include <QDateTime>
#include <QLocale>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <variant>

namespace qv {

class AudioOnlyRecorder {
public:
    using FinishResult = std::variant<std::filesystem::path, RecordingError>;

    struct AudioFormatInfo {
        std::string fileExtension;
        platform::ContainerType fileType;
        std::string encoder;
    };

    explicit AudioOnlyRecorder(RecordingConfiguration configuration);
    ~AudioOnlyRecorder();

    // Creates the folder or file and opens the writers. Throws the failing step's error
    // unchanged (std::filesystem::filesystem_error, platform::AssetWriterError, ...).
    void prepareRecording();
    void startRecording();
    // Starts the microphone writer's session; only when it is writing and none started yet.
    void startSession(platform::MediaTime time);
    // Written one after another from the file's start. Throws platform::AssetWriterError once
    // the file has failed; without a file (not prepared, or finished) does nothing.
    void appendSystemAudioBuffer(const platform::AudioPCMBufferRef& buffer);
    void appendMicrophoneBuffer(const platform::SampleBufferRef& buffer);
    void finishRecording(std::function<void(FinishResult)> completion);
    // Abandons a recording that will not be finished (its preparation was cancelled or failed
    // after this recorder was prepared): stops both writers and removes the files and the
    // package folder that prepareRecording() created. Never fails.
    void cancel();

    // The folder or file name's date text: the locale's short date and medium time with "/"
    // turned into "-" and ":" into ".".
    static std::string dateText(const QDateTime& moment, const QLocale& locale = QLocale::system());
    static AudioFormatInfo getAudioFormatInfo();
    static platform::AudioTrackSettings createAudioSettings(const std::string& encoder);

    std::optional<std::filesystem::path> packageURL() const { return m_packageURL; }
    std::optional<std::filesystem::path> systemAudioURL() const { return m_systemAudioURL; }
    std::optional<std::filesystem::path> microphoneAudioURL() const { return m_microphoneAudioURL; }

private:
    void releaseFinishThread();

    RecordingConfiguration m_configuration;

    std::mutex m_systemMutex;
    std::unique_ptr<platform::AssetWriter> m_audioFile; // the system-audio file
    int m_audioFileInput = -1;
    int64_t m_systemFramesWritten = 0;
    double m_systemRate = 0;

    std::mutex m_microphoneMutex;
    std::unique_ptr<platform::AssetWriter> m_assetWriter; // the microphone file
    int m_microphoneInput = -1;
    bool m_sessionStarted = false;

    std::optional<std::filesystem::path> m_packageURL;
    std::optional<std::filesystem::path> m_systemAudioURL;
    std::optional<std::filesystem::path> m_microphoneAudioURL;

    std::thread m_finishThread;
};

} // namespace qv
