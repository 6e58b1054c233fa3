/*
 * Connects one callback to one clock at a time and hands it each published time.
 */
#include "ui/trimmer/PlaybackClockReader.h"

#include "editing/EditorPlaybackClock.h"

namespace qv::ui {

PlaybackClockReader::PlaybackClockReader(
    EditorPlaybackClock& clock, Content content, QObject* parent)
    : QObject(parent)
    , m_content(std::move(content))
{
    setClock(clock);
}

void PlaybackClockReader::setClock(EditorPlaybackClock& clock)
{
    // Dropping the old connection first keeps two clocks from feeding the content; an empty one is
    // harmless.
    disconnect(m_connection);
    m_connection = connect(&clock, &EditorPlaybackClock::currentTimeChanged, this,
        [this](double seconds) { m_content(seconds); });
    m_content(clock.currentTime());
}

} // namespace qv::ui
