/*
 * Loads a package's two tracks into one mix, plays that mix through a player item and hands a
 * snapshot of it to an export job. Playing, seeking and exporting depend on m_mix being set, and
 * player items are built from it. While playing, a timer turns the player's time into the
 * progress; the end, noticed by that timer or by the item's signal, starts a short delay that
 * leads to stop(). An export takes the item away from the player, and finishExport puts a new one
 * back.
 */
#include "ui/audioplayer/AudioPlayerManager.h"

#include "export/AudioMixExporter.h"
#include "model/Constants.h"
#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/AudioSourceDirectory.h"
#include "platform/core/Console.h"
#include "platform/core/FileSystem.h"
#include "platform/playback/Asset.h"
#include "platform/playback/AudioMix.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "writing/AudioOnlyRecorder.h"

#include <QPointer>

#include <cmath>

namespace qv::ui {

using platform::MediaTime;

namespace {

// These indexes match the order of the files that loadAudioFiles gives the AudioMix; changing one
// without the other would cross the two volumes.
constexpr std::size_t kSystemTrack = 0;
constexpr std::size_t kMicrophoneTrack = 1;

// A track file of the package, opened only where it lies inside the package folder (the format
// comes from "info.json", which anyone can edit). Its facts, or why it cannot be played, naming
// the file as the package holds it (the window shows the reason under the package's name).
std::variant<platform::AssetInfo, std::string> openTrack(
    const std::filesystem::path& package, const std::string& name)
{
    const auto file = platform::containedPath(package, package / name);
    if (!file)
        return "The file \"" + name + "\" does not exist in the package";
    const auto asset = platform::Asset::make(*file);
    const auto loaded = asset->load();
    if (const auto* error = std::get_if<platform::MediaError>(&loaded))
        return "Cannot open \"" + name + "\": " + error->message;
    const auto& info = std::get<platform::AssetInfo>(loaded);
    if (!info.hasAudio())
        return "\"" + name + "\" has no audio track";
    return info;
}

} // namespace

AudioPlayerManager::AudioPlayerManager(QObject* parent)
    : QObject(parent)
    , m_player(new platform::Player(this))
{
    m_timer.setInterval(kProgressIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AudioPlayerManager::updateProgress);
    m_endStop.setSingleShot(true);
    m_endStop.setInterval(kEndStopDelayMs);
    connect(&m_endStop, &QTimer::timeout, this, &AudioPlayerManager::stop);
    setupAudioEngine();
}

AudioPlayerManager::~AudioPlayerManager()
{
    // A running export has nobody left to tell: it stops, promptly, and takes its partial file
    // with it before we are gone.
    if (m_exportJob) {
        m_exportJob->cancel();
        m_exportJob->wait();
    }
}

void AudioPlayerManager::setupAudioEngine()
{
    // The player opens its sound output when a package is loaded; whether one can be started
    // is known now.
    try {
        // Only a probe: the outcome is printed and not stored, and a capture error is caught so
        // that construction goes on.
        if (!platform::AudioSourceDirectory::defaultSinkMonitorName())
            platform::consoleLine("Audio engine start error: The sound server has no output");
    } catch (const platform::AudioCaptureError& error) {
        platform::consoleLine(std::string("Audio engine start error: ") + error.what());
    }
}

void AudioPlayerManager::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged(m_progress);
}

void AudioPlayerManager::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged(m_isPlaying);
}

void AudioPlayerManager::setExporting(bool exporting)
{
    if (exporting == m_exporting)
        return;
    m_exporting = exporting;
    emit exportingChanged(m_exporting);
}

// The signal tells of gaining or losing the tracks; swapping one mix for another emits nothing.
void AudioPlayerManager::setMix(std::shared_ptr<platform::AudioMix> mix)
{
    const bool had = hasTracks();
    m_mix = std::move(mix);
    if (hasTracks() != had)
        emit hasTracksChanged(hasTracks());
}

void AudioPlayerManager::setLoadError(std::optional<std::string> error)
{
    if (error == m_loadError)
        return;
    m_loadError = std::move(error);
    emit loadErrorChanged();
}

void AudioPlayerManager::setSysVol(float volume)
{
    // Limited before the comparison, because NaN differs even from itself and would signal a
    // change on each call. A request of 5 becomes 4. Without a mix the volume is just kept, and
    // loadAudioFiles applies it later.
    volume = platform::AudioMix::limitedGain(volume);
    const bool changed = volume != m_sysVol;
    m_sysVol = volume;
    updateSystemVolume();
    if (changed)
        emit sysVolChanged(m_sysVol);
}

void AudioPlayerManager::setMicVol(float volume)
{
    volume = platform::AudioMix::limitedGain(volume);
    const bool changed = volume != m_micVol;
    m_micVol = volume;
    updateMicrophoneVolume();
    if (changed)
        emit micVolChanged(m_micVol);
}

void AudioPlayerManager::updateSystemVolume()
{
    if (m_mix)
        m_mix->setGain(kSystemTrack, m_sysVol);
}

void AudioPlayerManager::updateMicrophoneVolume()
{
    if (m_mix)
        m_mix->setGain(kMicrophoneTrack, m_micVol);
}

void AudioPlayerManager::loadAudioFiles(const std::string& format,
    const std::filesystem::path& package, const std::string& encoder, bool saveMP3)
{
    m_fileFormat = format;
    m_fileEncoder = encoder;
    m_exportMP3 = saveMP3;
    m_packageURL = package;
    const auto failed = [this](const std::string& problem) {
        platform::consoleLine("Error loading audio files: " + problem);
        setLoadError(problem);
    };
    // Both tracks are checked before the player is touched, so a failed load leaves the current
    // mix and its playback going.
    const auto system
        = openTrack(package, std::string(Constants::audioPackageSystemFile) + "." + format);
    if (const auto* problem = std::get_if<std::string>(&system))
        return failed(*problem);
    m_systemFile = package / (std::string(Constants::audioPackageSystemFile) + "." + format);
    const auto microphone
        = openTrack(package, std::string(Constants::audioPackageMicFile) + "." + format);
    if (const auto* problem = std::get_if<std::string>(&microphone))
        return failed(*problem);
    m_microphoneFile = package / (std::string(Constants::audioPackageMicFile) + "." + format);

    // Runs while the old mix is still in place, since stop() rewinds the player only when there is
    // one. The new mix must then be set before openPlayerItem(), which builds its item from m_mix.
    stop();
    const auto& info = std::get<platform::AssetInfo>(system);
    m_sampleRate = info.audioSampleRate;
    setMix(std::make_shared<platform::AudioMix>(
        std::vector<std::filesystem::path> { *m_systemFile, *m_microphoneFile }));
    setLoadError(std::nullopt);
    openPlayerItem();
    // An invalid duration counts as 0: updateProgress() then reports 0 and seek() just stops.
    const double length = info.duration.isValid() ? std::max(0.0, info.duration.seconds()) : 0.0;
    if (length != m_audioLength) {
        m_audioLength = length;
        emit audioLengthChanged(m_audioLength);
    }
    // Passes the volumes chosen earlier on to the new mix.
    updateSystemVolume();
    updateMicrophoneVolume();
}

void AudioPlayerManager::openPlayerItem()
{
    auto item = std::make_shared<platform::PlayerItem>(platform::Asset::make(m_mix));
    connect(
        item.get(), &platform::PlayerItem::didPlayToEndTime, this, &AudioPlayerManager::reachedEnd);
    m_player->replaceCurrentItem(std::move(item));
}

void AudioPlayerManager::play()
{
    if (!m_mix || m_exporting)
        return;
    m_player->play();
    stopProgressTimer();
    startProgressTimer();
    setPlaying(true);
}

void AudioPlayerManager::pause()
{
    m_player->pause();
    stopProgressTimer();
    setPlaying(false);
}

void AudioPlayerManager::stop()
{
    m_player->pause();
    if (m_mix)
        m_player->seek(MediaTime::zero(), MediaTime::zero(), MediaTime::zero());
    stopProgressTimer();
    m_endStop.stop();
    setProgress(0);
    setPlaying(false);
}

void AudioPlayerManager::seek(double seconds)
{
    if (!m_mix || m_exporting)
        return;
    stopProgressTimer();
    // Cancels a stop pending from the end; otherwise seeking back within that half second would
    // soon be cut off by a rewind.
    m_endStop.stop();
    // Only a fraction of the length comes from the slider; anything else lands within it.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Positions are compared in whole samples, at 48000 per second when the rate is unknown. With
    // that rate and a length of 10 s, total is 480000: a seek to 5 s gives 240000 and goes on with
    // progress 0.5, while 10 s or 12 s gives 480000 and counts as the end. A length of 0 makes
    // every seek a stop.
    const double rate = m_sampleRate > 0 ? m_sampleRate : 48000;
    const auto start = static_cast<std::int64_t>(std::min(seconds, m_audioLength) * rate);
    const auto total = static_cast<std::int64_t>(std::llround(m_audioLength * rate));
    if (start >= total) {
        stop(); // a seek to the very end rewinds
        return;
    }
    m_player->seek(MediaTime::fromSeconds(seconds), MediaTime::zero(), MediaTime::zero());
    setProgress(m_audioLength > 0 ? seconds / m_audioLength : 0);
    if (m_isPlaying)
        startProgressTimer();
}

void AudioPlayerManager::reset()
{
    stop();
    m_player->replaceCurrentItem(nullptr);
    setMix(nullptr);
    m_systemFile.reset();
    m_microphoneFile.reset();
}

void AudioPlayerManager::startProgressTimer()
{
    m_timer.start();
}

void AudioPlayerManager::stopProgressTimer()
{
    m_timer.stop();
}

void AudioPlayerManager::updateProgress()
{
    const double position = m_player->currentTime().seconds();
    setProgress(m_audioLength > 0 ? position / m_audioLength : 0);
    // The player holds at the end; the clock reads the end within a nanosecond's rounding.
    if (m_audioLength > 0 && position >= m_audioLength - 1e-6)
        reachedEnd();
}

void AudioPlayerManager::reachedEnd()
{
    // Both the item's signal and the 100 ms progress tick lead here. Restarting the 500 ms delay
    // at each tick would keep it from running out, so an active one is left alone; a paused player
    // starts none.
    if (m_isPlaying && !m_endStop.isActive())
        m_endStop.start();
}

platform::AudioTrackSettings AudioPlayerManager::createAudioSettings() const
{
    return AudioOnlyRecorder::createAudioSettings(m_fileEncoder);
}

void AudioPlayerManager::exportTo(const std::filesystem::path& url, ExportCompletion completion)
{
    stop();
    // Becomes null when the manager is destroyed, so a result arriving afterwards is dropped
    // together with its completion.
    QPointer<AudioPlayerManager> self(this);
    if (m_exporting) {
        // This refusal and the one for missing tracks are delivered from the event loop, after
        // exportTo() has returned. Here `exporting` stays as it is, since it belongs to the export
        // already running.
        QTimer::singleShot(0, this, [completion] {
            if (completion)
                completion(ExportError { kErrorDomain, -2, "An export is already running", {} });
        });
        return;
    }
    setExporting(true);
    if (!m_mix) {
        QTimer::singleShot(0, this, [this, completion] {
            finishExport(
                ExportError { kErrorDomain, -1, "Audio files not loaded", {} }, completion);
        });
        return;
    }
    AudioMixExporter::Request request { m_mix->snapshot(), url, createAudioSettings() };
    // Nothing plays while the export runs: the player lets go of its sound output and its
    // readers (an hour-long package's indexes are megabytes each) until it is done.
    m_player->replaceCurrentItem(nullptr);
    m_exportJob
        = AudioMixExporter::exportMix(std::move(request), [self, completion](ExportResult result) {
              if (self)
                  self->finishExport(std::move(result), completion);
          });
}

void AudioPlayerManager::finishExport(ExportResult result, const ExportCompletion& completion)
{
    m_exportJob.reset();
    // A reset() during the export leaves no mix and so no item; a load during it has already
    // opened an item, which is kept.
    if (m_mix && !m_player->currentItem())
        openPlayerItem(); // ready to play again, from the start
    setExporting(false);
    // Comes last, so the caller may start playback or another export from its completion: both
    // need `exporting` to be false and the finished job to be gone.
    if (completion)
        completion(std::move(result));
}

} // namespace qv::ui
