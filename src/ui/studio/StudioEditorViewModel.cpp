/*
 * Drives playback and the segment list behind the editor. loadVideo() installs a player at once,
 * reads the movie's header on a serial queue and comes back to the main thread, where
 * finishLoading() sets the duration and one segment spanning the movie, or failLoading() drops the
 * player and keeps the reason. The clock feeds the player's time back through setCurrentTime().
 * Splitting and toggling change only the segment list, not the player. After destroy(), loading,
 * playing, pausing and seeking return early.
 */
#include "ui/studio/StudioEditorViewModel.h"

#include "editing/EditorPlaybackClock.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"
#include "platform/playback/Asset.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "ui/studio/StudioText.h"

#include <QPointer>

namespace qv::ui {

using platform::consoleLine;
using platform::MediaTime;

namespace {

// Reading a movie's header waits on the disk: never on the main thread.
platform::SerialQueue& loadQueue()
{
    // Created on first use and shared by every model, so loads from several editor windows run one
    // after another.
    static platform::SerialQueue queue("com.quorvantelis.studio.load");
    return queue;
}

} // namespace

StudioEditorViewModel::StudioEditorViewModel(QObject* parent)
    : QObject(parent)
    , m_clock(new EditorPlaybackClock(this))
{
    // While the movie plays (and once when it stops), the time shown follows the player.
    connect(m_clock, &EditorPlaybackClock::currentTimeChanged, this,
        [this](double seconds) { setCurrentTime(seconds); });
    consoleLine("✅ StudioEditorViewModel initialized");
}

StudioEditorViewModel::~StudioEditorViewModel()
{
    // The clock is a child object, deleted only after this class's own members are gone, so it
    // must stop following the player here.
    m_clock->detach();
}

void StudioEditorViewModel::setErrorMessage(std::optional<std::string> message)
{
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void StudioEditorViewModel::setPlayer(std::shared_ptr<platform::Player> player)
{
    // Detaching comes first so that the clock never reports the old player's time for the new one.
    m_clock->detach();
    m_player = std::move(player);
    if (m_player) {
        m_clock->attach(m_player);
        if (const auto& item = m_player->currentItem()) {
            connect(item.get(), &platform::PlayerItem::didPlayToEndTime, this, [this] {
                // A movie already paused at its end sends no second change signal.
                if (m_isPlaying)
                    setIsPlaying(false);
            });
        }
    }
    emit playerChanged();
}

void StudioEditorViewModel::setIsPlaying(bool value)
{
    m_isPlaying = value;
    emit isPlayingChanged();
}

void StudioEditorViewModel::setCurrentTime(double value)
{
    m_currentTime = value;
    emit currentTimeChanged();
}

void StudioEditorViewModel::setIsLoading(bool value)
{
    m_isLoading = value;
    emit isLoadingChanged();
}

void StudioEditorViewModel::setIsExporting(bool value)
{
    m_isExporting = value;
    emit isExportingChanged();
}

void StudioEditorViewModel::loadVideo(const std::filesystem::path& url)
{
    if (m_isDestroyed)
        return;
    consoleLine("📹 Loading video: " + url.filename().string());
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    auto asset = platform::Asset::make(url);
    auto player = std::make_shared<platform::Player>();
    if (asset)
        player->replaceCurrentItem(std::make_shared<platform::PlayerItem>(asset));
    setPlayer(std::move(player));

    // Each load takes a number that its answer must still match. If a second movie is requested
    // while load 1 is reading, m_load becomes 2 and the answer carrying 1 is dropped.
    const std::uint64_t load = ++m_load;
    QPointer<StudioEditorViewModel> self(this);
    loadQueue().async([self, load, asset] {
        const auto loaded = asset ? asset->load()
                                  : platform::Asset::LoadResult(platform::MediaError {
                                      "StudioEditor", -1, "No movie file given" });
        // The model may be gone by now, so the guarded pointer is tested here, on the main thread
        // where the model lives, and not on the queue.
        platform::runOnMain([self, load, loaded] {
            if (!self)
                return;
            const auto* info = std::get_if<platform::AssetInfo>(&loaded);
            if (!info)
                self->failLoading(load, std::get<platform::MediaError>(loaded).message);
            else if (!info->hasVideo())
                self->failLoading(load, "The movie has no picture to show");
            else if (!info->duration.isValid())
                self->failLoading(load, "The movie does not say how long it is");
            else
                self->finishLoading(load, info->duration.seconds(), info->duration);
        });
    });
}

void StudioEditorViewModel::finishLoading(std::uint64_t load, double seconds, MediaTime duration)
{
    if (load != m_load)
        return;
    m_duration = seconds;
    emit durationChanged();
    consoleLine("✅ Video loaded - Duration: " + studioText::seconds(seconds) + "s");
    m_segments = { TimelineSegment({ MediaTime::zero(), duration }) };
    emit segmentsChanged();
    setIsLoading(false);
}

void StudioEditorViewModel::failLoading(std::uint64_t load, const std::string& reason)
{
    if (load != m_load)
        return;
    setIsLoading(false);
    // An empty player would leave the window black: show why instead.
    if (m_player)
        m_player->pause();
    // This also detaches the clock. The message follows, so listeners to errorMessageChanged
    // already find no player.
    setPlayer(nullptr);
    setErrorMessage(reason);
}

void StudioEditorViewModel::play()
{
    if (m_isDestroyed || !m_player)
        return;
    m_player->play();
    setIsPlaying(true);
    consoleLine("▶️ Playing");
}

void StudioEditorViewModel::pause()
{
    if (m_isDestroyed || !m_player)
        return;
    m_player->pause();
    setIsPlaying(false);
    consoleLine("⏸️ Paused");
}

void StudioEditorViewModel::togglePlayback()
{
    if (m_isPlaying)
        pause();
    else
        play();
}

void StudioEditorViewModel::seek(double seconds)
{
    if (m_isDestroyed || !m_player)
        return;
    m_player->seek(
        MediaTime::fromSeconds(seconds, kTimescale), MediaTime::zero(), MediaTime::zero());
    // Set directly because the clock reports only around playback; a seek while paused would
    // otherwise leave the shown time behind.
    setCurrentTime(seconds);
}

void StudioEditorViewModel::splitSegment(double seconds)
{
    const auto found
        = std::find_if(m_segments.begin(), m_segments.end(), [seconds](const TimelineSegment& s) {
              // The end is excluded so that a shared boundary matches one segment: with 0 to 5 and
              // 5 to 10, time 5 finds the second.
              return s.startTime() <= seconds && s.endTime() > seconds;
          });
    if (found == m_segments.end()) {
        consoleLine("⚠️ No segment found at time " + studioText::seconds(seconds));
        return;
    }
    const MediaTime splitTime = MediaTime::fromSeconds(seconds, kTimescale);
    const TimelineSegment::TimeRange range = found->timeRange;
    // Checked again on the exact time, since conversion to 1/600 s can land on an edge. 5.0005 s
    // becomes 3000/600, the start of a segment beginning at 5, and is refused because the first
    // half would be empty.
    if (!(splitTime > range.start && splitTime < range.end())) {
        consoleLine("⚠️ Split time outside valid range");
        return;
    }
    const TimelineSegment first({ range.start, splitTime - range.start }, found->isActive);
    const TimelineSegment second({ splitTime, range.end() - splitTime }, found->isActive);
    // The position and both halves are taken before erase() invalidates the iterator. Inserting
    // the second half first lets the first half push it right: A B C becomes A C, then A B2 C,
    // then A B1 B2 C. Listeners are signalled at each stage, so they must cope with the incomplete
    // lists.
    const auto index = found - m_segments.begin();
    m_segments.erase(found);
    emit segmentsChanged();
    m_segments.insert(m_segments.begin() + index, second);
    emit segmentsChanged();
    m_segments.insert(m_segments.begin() + index, first);
    emit segmentsChanged();
    consoleLine("✂️ Split segment at " + studioText::seconds(seconds) + "s");
}

void StudioEditorViewModel::toggleSegment(const Uuid& id)
{
    const auto found = std::find_if(m_segments.begin(), m_segments.end(),
        [&id](const TimelineSegment& s) { return s.id == id; });
    if (found == m_segments.end())
        return;
    found->isActive = !found->isActive;
    emit segmentsChanged();
    consoleLine("🔄 Toggled segment " + std::to_string(found - m_segments.begin()) + " to "
        + (found->isActive ? "Active" : "Inactive"));
}

void StudioEditorViewModel::destroy()
{
    if (m_isDestroyed) {
        consoleLine("⚠️ Already destroyed");
        return;
    }
    consoleLine("🗑️ Destroying StudioEditorViewModel");
    // Set before any signal, so a listener to playerChanged that calls back into playback is
    // turned away.
    m_isDestroyed = true;
    if (m_player)
        m_player->pause();
    m_clock->detach();
    m_player.reset();
    emit playerChanged();
    consoleLine("✅ StudioEditorViewModel destroyed");
}

} // namespace qv::ui
