#pragma once
// The audio package player: a fixed 400 by 100 window, titled with the package folder's name,
// that plays the package's system and microphone tracks (AudioPlayerManager), with a position
// bar, Stop, Play / Pause, Save Changes (writes the changed volumes into "info.json") and
// Export (a mixed audio file where the user picks), and a volume bar of 0 … 400 % for each
// track. Showing the window loads the package; hiding it lets go of the tracks. While an
// export runs every control is disabled and Export spins. A package that cannot be loaded shows
// why in place of the position bar, with the position, Stop, Play / Pause and Export disabled
// (the volumes can still be set and saved). Nothing in the application opens it.
// Thread: main.

#include "model/AudioPackageInfo.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <string>

class QFileDialog;
class QLabel;

namespace qv::ui {

class AudioPlayerButton;
class AudioPlayerManager;
class PlayerSlider;
class VisualEffectBlur;
class VolumeSlider;

class AudioPlayerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 100;
    static constexpr float kMaxVolume = 4.0f;

    // Touches neither the files nor the player until it is shown.
    AudioPlayerView(
        std::filesystem::path packageURL, AudioPackageInfo packageInfo, QWidget* parent = nullptr);
    ~AudioPlayerView() override;

    AudioPlayerManager& playerManager() const { return *m_playerManager; }
    const AudioPackageInfo& packageInfo() const { return m_packageInfo; }
    const std::filesystem::path& packageURL() const { return m_packageURL; }
    // The export's save dialog while it is open.
    QFileDialog* exportDialog() const;

    // A volume as a whole percentage, truncated from the 32-bit product ("29%" for 0.29).
    static QString percentageText(float volume);
    // The extension of an export with the package's encoder: "flac", "opus", else "m4a".
    static QString exportSuffix(const std::string& encoder);
    // The package folder's name without its extension.
    static QString proposedExportName(const std::filesystem::path& packageURL);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void connectManager();
    void appear();
    void disappear();
    void positionEditingChanged(bool editing);
    void savePackageInfo();
    void exportAudio();
    void updateControls();

    std::filesystem::path m_packageURL;
    AudioPackageInfo m_packageInfo;
    AudioPlayerManager* m_playerManager = nullptr; // a child

    VisualEffectBlur* m_background = nullptr;
    PlayerSlider* m_positionSlider = nullptr;
    QLabel* m_loadErrorLabel = nullptr;
    AudioPlayerButton* m_stopButton = nullptr;
    AudioPlayerButton* m_playButton = nullptr;
    AudioPlayerButton* m_saveButton = nullptr;
    AudioPlayerButton* m_exportButton = nullptr;
    QLabel* m_systemVolumeLabel = nullptr;
    QLabel* m_microphoneVolumeLabel = nullptr;
    VolumeSlider* m_systemVolumeSlider = nullptr;
    VolumeSlider* m_microphoneVolumeSlider = nullptr;
    QPointer<QFileDialog> m_exportDialog;
};

} // namespace qv::ui
