#pragma once
// Follows the editor's playback clock for one small piece of the window: calls its content with
// the clock's time once when made and again on every time the clock publishes, so playback
// repaints only what shows the time, never the whole window.
// Thread: main.

#include <QObject>

#include <functional>

namespace qv {
class EditorPlaybackClock;
}

namespace qv::ui {

class PlaybackClockReader : public QObject {
public:
    using Content = std::function<void(double seconds)>;

    PlaybackClockReader(EditorPlaybackClock& clock, Content content, QObject* parent = nullptr);
    // Follows another clock from now on.
    void setClock(EditorPlaybackClock& clock);

private:
    Content m_content;
    QMetaObject::Connection m_connection;
};

} // namespace qv::ui
