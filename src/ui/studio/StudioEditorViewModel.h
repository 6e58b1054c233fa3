#pragma once
// The studio editor's model: the player of one screen movie, the playback flags and the time
// the user sees, loading and error state, the timeline's segments (split, switched on or off)
// and the export of the active ones. One per editor window; the window loads the movie,
// the segment bar and the controls call it, and the window destroys it when it goes away.
//
// While the movie plays, `currentTime` follows the player (through an EditorPlaybackClock) so
// a split cuts where the playhead is; at the end of the movie `isPlaying` turns false. A movie
// that cannot be loaded drops its player and shows the player's failure text.
//
// Split times are exact media times at 1/600 s; a segment holds the times from its start up
// to, not including, its end. Console lines as the editor's diagnostics.
//
// Thread: main (every member, signal and completion).

#ifndef Q_MOC_RUN // moc cannot read <compare>, which MediaTime.h needs
#include "ui/studio/TimelineSegment.h"
#endif

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {
class EditorPlaybackClock;
namespace platform {
class Player;
}
} // namespace qv

namespace qv::ui {

class StudioEditorViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    Q_PROPERTY(float exportProgress READ exportProgress NOTIFY exportProgressChanged)
public:
    static constexpr std::int32_t kTimescale = 600;

    explicit StudioEditorViewModel(QObject* parent = nullptr);
    ~StudioEditorViewModel() override;

    const std::shared_ptr<platform::Player>& player() const { return m_player; }
    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<std::string> message);
    const std::vector<TimelineSegment>& segments() const { return m_segments; }
    bool isExporting() const { return m_isExporting; }
    float exportProgress() const { return m_exportProgress; }
    bool isDestroyed() const { return m_isDestroyed; }

    // Makes a player for the movie and loads its duration; returns at once.
    void loadVideo(const std::filesystem::path& url);
    void play();
    void pause();
    void togglePlayback();
    void seek(double seconds);
    void splitSegment(double seconds);
    void toggleSegment(const Uuid& id);
    // Writes the active segments, in list order, into one movie at `url`, replacing a file
    // there once the new one is complete; returns at once. Success shows the file in the file
    // manager (FileReveal); a failure sets errorMessage and announces its reason through
    // exportFailed.
    void exportVideo(const std::filesystem::path& url);
    // Whether a successful export shows its file: on, but off for a benchmark, which leaves the
    // desktop alone. An export takes the choice made when it starts.
    void setRevealsExports(bool reveals) { m_revealsExports = reveals; }
    // Stops playback and releases the player; once only.
    void destroy();

signals:
    void playerChanged();
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void segmentsChanged();
    void isExportingChanged();
    void exportProgressChanged();
    // An export that would not start or did not end well, with why ("No active segments to
    // export", "Cannot write \"/path/chosen.mov\": No space left on device").
    void exportFailed(const QString& reason);

private:
    void setPlayer(std::shared_ptr<platform::Player> player);
    void setIsPlaying(bool value);
    void setCurrentTime(double value);
    void setIsLoading(bool value);
    void setIsExporting(bool value);
    void finishLoading(std::uint64_t load, double seconds, platform::MediaTime duration);
    void failLoading(std::uint64_t load, const std::string& reason);

    std::shared_ptr<platform::Player> m_player;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isLoading = false;
    std::optional<std::string> m_errorMessage;
    std::vector<TimelineSegment> m_segments;
    bool m_isDestroyed = false;
    bool m_isExporting = false;
    float m_exportProgress = 0;
    bool m_revealsExports = true;

    EditorPlaybackClock* m_clock = nullptr;
    std::uint64_t m_load = 0; // the latest loadVideo(), so an older answer is dropped
};

} // namespace qv::ui
