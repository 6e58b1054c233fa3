#pragma once
// Plays one audio-only package: its system-audio track "sys.<format>" and microphone track
// "mic.<format>" together, each at its own volume (0 … 4), through the player layer: one sound
// output whose mix is made in-process and limited to full scale. It publishes the position ten
// times a second as a fraction of the package's length (the system track's), seeks, and stops
// by itself half a second after the end. The position is what the sound output has played
// (PulseAudio's time, latency included); without a sound server the player's clock runs on its
// own. exportTo() renders the mixed export on a job of its own (AudioMixExporter) with readers
// of its own, so playback and the export share nothing (a reset during an export leaves it
// running); destroying the manager cancels it and waits until its partial file is gone.
//
// Thread: main. The export's result and both changes of `exporting` arrive on main.

#include "export/ExportError.h"
#include "platform/writer/AssetWriterSettings.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv {
class ExportJob;
}
namespace qv::platform {
class AudioMix;
class Player;
} // namespace qv::platform

namespace qv::ui {

class AudioPlayerManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    Q_PROPERTY(double audioLength READ audioLength NOTIFY audioLengthChanged)
    Q_PROPERTY(float sysVol READ sysVol WRITE setSysVol NOTIFY sysVolChanged)
    Q_PROPERTY(float micVol READ micVol WRITE setMicVol NOTIFY micVolChanged)
    Q_PROPERTY(bool hasTracks READ hasTracks NOTIFY hasTracksChanged)
public:
    using ExportCompletion = std::function<void(ExportResult)>;
    static constexpr const char* kErrorDomain = "AudioPlayerManager";
    static constexpr int kProgressIntervalMs = 100;
    static constexpr int kEndStopDelayMs = 500;

    // Prints "Audio engine start error: …" when no sound output can be started.
    explicit AudioPlayerManager(QObject* parent = nullptr);
    ~AudioPlayerManager() override;

    // The play position as a fraction of audioLength (the position slider writes it at the end
    // of a drag, before it seeks).
    double progress() const { return m_progress; }
    void setProgress(double progress);
    bool isPlaying() const { return m_isPlaying; }
    bool exporting() const { return m_exporting; }
    // Seconds: the system track's length.
    double audioLength() const { return m_audioLength; }
    // Volumes are limited to 0 … 4 (not a number reads 1.0) and heard at once.
    float sysVol() const { return m_sysVol; }
    void setSysVol(float volume);
    float micVol() const { return m_micVol; }
    void setMicVol(float volume);

    // Opens "sys.<format>" and "mic.<format>" in the package folder; a failure prints "Error
    // loading audio files: " and the reason, keeps the reason as loadError and leaves the
    // manager's tracks as they were. A load that succeeds clears loadError.
    void loadAudioFiles(const std::string& format, const std::filesystem::path& package,
        const std::string& encoder, bool saveMP3);
    // Continues from where playback stands; nothing without both tracks or while exporting.
    void play();
    void pause();
    // Back to the start, not playing; also without tracks.
    void stop();
    // Seconds from the start; playing goes on from there, a pause stays paused. At (or past)
    // the end it stops. Nothing while exporting.
    void seek(double seconds);
    // Stops, then exports the mix at the current volumes to `url` (the codec from the
    // package's encoder, the container from the extension). The player lets go of its sound
    // output meanwhile and is ready to play again when the export ends, whatever its outcome.
    // `completion` is called once on the main thread, after `exporting` turned false again.
    void exportTo(const std::filesystem::path& url, ExportCompletion completion);
    // Stops and lets go of the tracks; the length, the volumes and the load's arguments stay.
    void reset();
    double getPlayerDuration() const { return m_audioLength; }

    // The export's output settings for the package's encoder: "alac", "flac", "opus", or AAC
    // at 128 kbit/s for any other name; always 48 kHz stereo.
    platform::AudioTrackSettings createAudioSettings() const;
    const std::string& fileFormat() const { return m_fileFormat; }
    const std::string& fileEncoder() const { return m_fileEncoder; }
    bool exportMP3() const { return m_exportMP3; }
    const std::optional<std::filesystem::path>& packageURL() const { return m_packageURL; }
    // Both tracks are loaded: the package can be played, sought and exported.
    bool hasTracks() const { return m_mix != nullptr; }
    // Why the last load failed, naming the track file by its name in the package; none after a
    // load that succeeded.
    const std::optional<std::string>& loadError() const { return m_loadError; }
    platform::Player& player() const { return *m_player; }

signals:
    void progressChanged(double progress);
    void isPlayingChanged(bool isPlaying);
    void exportingChanged(bool exporting);
    void audioLengthChanged(double audioLength);
    void sysVolChanged(float volume);
    void micVolChanged(float volume);
    void hasTracksChanged(bool hasTracks);
    void loadErrorChanged();

private:
    void setupAudioEngine();
    void openPlayerItem();
    void startProgressTimer();
    void stopProgressTimer();
    void updateProgress();
    void reachedEnd();
    void updateSystemVolume();
    void updateMicrophoneVolume();
    void setPlaying(bool playing);
    void setExporting(bool exporting);
    void finishExport(ExportResult result, const ExportCompletion& completion);
    void setMix(std::shared_ptr<platform::AudioMix> mix);
    void setLoadError(std::optional<std::string> error);

    double m_progress = 0;
    bool m_isPlaying = false;
    bool m_exporting = false;
    double m_audioLength = 0;
    float m_sysVol = 1.0f;
    float m_micVol = 1.0f;

    platform::Player* m_player = nullptr; // a child
    QTimer m_timer; // the progress timer while playing
    QTimer m_endStop; // the stop half a second after the end: one at a time, dies with us
    std::shared_ptr<platform::AudioMix> m_mix; // both tracks, once loaded
    std::optional<std::filesystem::path> m_systemFile;
    std::optional<std::filesystem::path> m_microphoneFile;
    int m_sampleRate = 0; // the system track's
    std::shared_ptr<ExportJob> m_exportJob;

    std::string m_fileFormat = "m4a";
    std::string m_fileEncoder = "aac";
    bool m_exportMP3 = false; // kept as loaded; no export writes MP3
    std::optional<std::filesystem::path> m_packageURL;
    std::optional<std::string> m_loadError;
};

} // namespace qv::ui
