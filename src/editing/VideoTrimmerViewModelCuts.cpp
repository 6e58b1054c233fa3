// Cut mode: consecutive cut segments, each kept or marked for deletion.

#include "editing/TrimmerText.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"

#include <algorithm>

namespace qv {

using platform::consoleLine;
using platform::MediaTime;

namespace {
// The segment that holds `t`, or none. A time on a boundary between two segments belongs to
// neither: a cut there would leave an empty part.
std::ptrdiff_t segmentStrictlyHolding(const std::vector<VideoSegment>& segments, MediaTime t)
{
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].startTime < t && t < segments[i].endTime)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}
} // namespace

void VideoTrimmerViewModel::toggleCutMode()
{
    write(m_isCutMode, !m_isCutMode, &VideoTrimmerViewModel::isCutModeChanged);
    if (m_isCutMode && m_segments.empty() && m_playerItem) {
        const MediaTime d = m_playerItem->duration();
        m_videoDuration = d;
        setSegments({ VideoSegment(MediaTime::zero(), d) });
    }
}

// The time the playhead and the readout show. A tolerant seek (the zoom inspector's) lands the
// player on a picture up to a tenth of a second away from it, and a cut there would not lie
// where the user put it. The player's own time, exact to its picture, where it is the one shown.
MediaTime VideoTrimmerViewModel::shownCutTime(const platform::Player& player) const
{
    const double shown = editorCurrentTime();
    const MediaTime own = player.currentTime();
    if (own.isValid() && own.seconds() == shown)
        return own;
    return MediaTime::fromSeconds(shown);
}

void VideoTrimmerViewModel::addCutAtCurrentTime()
{
    auto p = player();
    // Split works without cut mode: the first cut starts from the whole recording, which the
    // list gains only when the cut is made.
    std::vector<VideoSegment> list = m_segments;
    std::optional<MediaTime> wholeDuration;
    if (p && list.empty() && m_playerItem
        && m_playerItem->status() == platform::PlayerItem::Status::readyToPlay
        && m_playerItem->duration().isValid()) {
        wholeDuration = m_playerItem->duration();
        list = { VideoSegment(MediaTime::zero(), *wholeDuration) };
    }
    const MediaTime duration = wholeDuration.value_or(m_videoDuration);
    const MediaTime t = p ? shownCutTime(*p) : MediaTime::invalid();
    if (!p || !t.isValid() || !(t.seconds() > 0) || !(t < duration)) {
        consoleLine("⚠️ Invalid cut time");
        return;
    }
    const auto found = std::find_if(list.begin(), list.end(),
        [&](const VideoSegment& s) { return s.startTime <= t && t < s.endTime; });
    if (found == list.end()) {
        consoleLine("⚠️ No segment found at current time");
        return;
    }
    if (found->startTime == t) {
        consoleLine("⚠️ Invalid cut time"); // on a boundary: the first part would be empty
        return;
    }
    const auto index = found - list.begin();
    const VideoSegment old = *found;
    // Both parts keep the mark of the segment they came from.
    const VideoSegment first(old.startTime, t, old.isMarkedForDeletion);
    const VideoSegment second(t, old.endTime, old.isMarkedForDeletion);
    if (wholeDuration) {
        m_videoDuration = *wholeDuration;
        setSegments(list);
    }
    list.erase(list.begin() + index);
    setSegments(list);
    list.insert(list.begin() + index, { first, second });
    setSegments(list);
    consoleLine("✂️ Cut added at " + platform::shortestDecimal(t.seconds()) + "s - now have "
        + std::to_string(m_segments.size()) + " segments");
}

void VideoTrimmerViewModel::splitSegment(double time)
{
    if (!(time > 0 && time < m_videoDuration.seconds()))
        return;
    const MediaTime c = MediaTime::fromSeconds(time, kTimescale);
    const std::ptrdiff_t index = segmentStrictlyHolding(m_segments, c);
    if (index < 0 || !(m_segments[static_cast<size_t>(index)].startTimeInSeconds() < time))
        return;
    const VideoSegment old = m_segments[static_cast<size_t>(index)];
    std::vector<VideoSegment> list = m_segments;
    list.erase(list.begin() + index);
    setSegments(list);
    list.insert(list.begin() + index,
        { VideoSegment(old.startTime, c, old.isMarkedForDeletion),
            VideoSegment(c, old.endTime, old.isMarkedForDeletion) });
    setSegments(list);
    consoleLine("✂️ Split segment at " + platform::shortestDecimal(time) + "s");
}

void VideoTrimmerViewModel::toggleSegmentDeletion(const VideoSegment& segment)
{
    auto it = std::find_if(m_segments.begin(), m_segments.end(),
        [&](const VideoSegment& s) { return s.id() == segment.id(); });
    if (it == m_segments.end())
        return;
    const auto index = static_cast<size_t>(it - m_segments.begin());
    std::vector<VideoSegment> list = m_segments;
    list[index].isMarkedForDeletion = !list[index].isMarkedForDeletion;
    setSegments(std::move(list));
    const std::string n = std::to_string(index + 1);
    if (m_segments[index].isMarkedForDeletion)
        consoleLine("🗑️ Marked segment " + n + " for deletion");
    else
        consoleLine("↩️ Restored segment " + n);
}

void VideoTrimmerViewModel::toggleSegment(const Uuid& id)
{
    auto it = std::find_if(
        m_segments.begin(), m_segments.end(), [&](const VideoSegment& s) { return s.id() == id; });
    if (it == m_segments.end())
        return;
    const auto index = static_cast<size_t>(it - m_segments.begin());
    std::vector<VideoSegment> list = m_segments;
    list[index].setIsActive(!list[index].isActive());
    setSegments(std::move(list));
    consoleLine("🔄 Toggled segment " + std::to_string(index) + " to "
        + (m_segments[index].isActive() ? "Active" : "Inactive"));
}

void VideoTrimmerViewModel::selectSegment(const VideoSegment& segment)
{
    write(m_selectedSegmentId, std::optional<Uuid>(segment.id()),
        &VideoTrimmerViewModel::selectedSegmentIdChanged);
    if (auto p = player())
        p->seek(segment.startTime, MediaTime::zero(), MediaTime::zero());
    consoleLine("📍 Selected segment at " + segment.formattedTimeRange());
}

double VideoTrimmerViewModel::totalActiveDuration() const
{
    double total = 0;
    for (const VideoSegment& s : m_segments) {
        if (s.isActive())
            total += s.durationInSeconds();
    }
    return total;
}

} // namespace qv
