/*
 * Keeps decoded groups of pictures under one mutex and one condition variable, shared by the
 * player's lookups and the worker threads. Workers loop through takeJob, which picks a missing
 * group and marks it in progress, and finish, which clears that mark and stores the result if it
 * still fits the current picture size. Changes of focus, size or hold only alter the state from
 * which wantedLocked derives its list; waiting workers are woken to work it out again. Functions
 * ending in Locked expect the caller to hold the mutex.
 */
#include "platform/playback/DecodedFrameCache.h"

#include <algorithm>
#include <cstdlib>

namespace qv::platform {

DecodedFrameCache::DecodedFrameCache(std::vector<int64_t> keyTimestamps, std::size_t budgetBytes)
    : m_keys(std::move(keyTimestamps))
    , m_budget(budgetBytes)
{
}

std::size_t DecodedFrameCache::storedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::size_t DecodedFrameCache::storedGroups() const
{
    std::lock_guard lock(m_mutex);
    return m_groups.size();
}

void DecodedFrameCache::setPictureSize(int width, int height)
{
    std::lock_guard lock(m_mutex);
    if (width == m_width && height == m_height)
        return;
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    // Jobs already taken carry the old generation, so finish drops their pictures instead of
    // mixing two sizes in the cache.
    ++m_generation;
    m_groups.clear();
    m_bytes = 0;
    // Group sizes measured at the old picture size say nothing about the new one; zero sends
    // wantedLocked back to its starting count.
    m_averageGroupBytes = 0;
    m_wake.notify_all();
}

void DecodedFrameCache::setFocus(int64_t pts)
{
    std::lock_guard lock(m_mutex);
    if (pts == m_focusPts)
        return;
    const int before = keyIndexAtLocked(m_focusPts);
    const int oldDirection = m_direction;
    m_direction = pts > m_focusPts ? 1 : -1;
    m_focusPts = pts;
    // The wanted list depends on the focus's group and direction, not on the exact time, so moves
    // within one group in the same direction wake nobody.
    if (keyIndexAtLocked(pts) != before || m_direction != oldDirection)
        m_wake.notify_all();
}

// With keys 0, 100 and 200, a pts of 150 gives index 1. A pts before the first key gives 0, as
// does an empty list, so callers must check for that before indexing.
int DecodedFrameCache::keyIndexAtLocked(int64_t pts) const
{
    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), pts);
    return it == m_keys.begin() ? 0 : int(it - m_keys.begin()) - 1;
}

std::vector<int> DecodedFrameCache::wantedLocked() const
{
    std::vector<int> wanted;
    if (m_keys.empty() || m_width <= 0 || m_height <= 0)
        return wanted;
    // Until a first group has been measured, two are wanted.
    std::size_t count = 2;
    if (m_averageGroupBytes > 0)
        count = m_budget / m_averageGroupBytes;
    // At least one, so the focus's group is wanted even when an average group exceeds the whole
    // budget.
    count = std::clamp<std::size_t>(count, 1, kMaxGroups);
    const int focus = keyIndexAtLocked(m_focusPts);
    const int last = int(m_keys.size()) - 1;
    // The focus, the next one ahead, one behind, then further ahead.
    std::vector<int> order { focus, focus + m_direction, focus - m_direction };
    // One candidate more than the maximum makes up for a missing neighbour behind: at focus 0
    // moving forward, -1 is skipped and 0 to 7 still give eight.
    for (int step = 2; int(order.size()) < kMaxGroups + 1; ++step)
        order.push_back(focus + step * m_direction);
    for (int index : order) {
        if (wanted.size() >= count)
            break;
        if (index >= 0 && index <= last)
            wanted.push_back(index);
    }
    return wanted;
}

// The pointer is valid only while the lock is held, since eviction may erase the group.
const DecodedFrameCache::Group* DecodedFrameCache::groupAtLocked(int64_t pts) const
{
    for (const auto& [index, group] : m_groups) {
        if (!group.pictures.empty() && group.startPts <= pts && pts < group.endPts)
            return &group;
    }
    return nullptr;
}

namespace {
DecodedFrameCache::Hit hitOf(const DecodedFrameCache::Picture& picture)
{
    // The clone holds its own reference to the picture data, so a hit outlives the eviction of its
    // group.
    return { picture.pts, ff::FramePtr(av_frame_clone(picture.frame.get())) };
}
} // namespace

std::optional<DecodedFrameCache::Hit> DecodedFrameCache::pictureAt(int64_t pts) const
{
    std::lock_guard lock(m_mutex);
    const Group* group = groupAtLocked(pts);
    // A group may start before its first picture; this check also keeps std::prev below from
    // stepping in front of the first element.
    if (!group || pts < group->pictures.front().pts)
        return std::nullopt;
    auto it = std::upper_bound(group->pictures.begin(), group->pictures.end(), pts,
        [](int64_t value, const Picture& picture) { return value < picture.pts; });
    return hitOf(*std::prev(it));
}

std::optional<DecodedFrameCache::Hit> DecodedFrameCache::pictureWithin(
    int64_t lo, int64_t target, int64_t hi) const
{
    std::lock_guard lock(m_mutex);
    const Picture* best = nullptr;
    for (const auto& [index, group] : m_groups) {
        if (group.endPts <= lo || group.startPts > hi)
            continue;
        for (const Picture& picture : group.pictures) {
            if (picture.pts < lo || picture.pts > hi)
                continue;
            // On a tie the picture found first stays: for target 100, one at 90 wins over a later
            // one at 110.
            if (!best || std::llabs(picture.pts - target) < std::llabs(best->pts - target))
                best = &picture;
        }
    }
    if (!best)
        return std::nullopt;
    return hitOf(*best);
}

std::optional<DecodedFrameCache::Hit> DecodedFrameCache::pictureAfter(int64_t pts) const
{
    std::lock_guard lock(m_mutex);
    const Group* group = groupAtLocked(pts);
    if (!group)
        return std::nullopt;
    auto it = std::upper_bound(group->pictures.begin(), group->pictures.end(), pts,
        [](int64_t value, const Picture& picture) { return value < picture.pts; });
    if (it != group->pictures.end())
        return hitOf(*it);
    // The first picture of the group that starts where this one ends.
    const Group* next = groupAtLocked(group->endPts);
    // A group that merely overlaps this end time would not begin with the next picture, so only an
    // exact join counts.
    if (!next || next->startPts != group->endPts)
        return std::nullopt;
    return hitOf(next->pictures.front());
}

bool DecodedFrameCache::isComing(int64_t pts) const
{
    std::lock_guard lock(m_mutex);
    if (groupAtLocked(pts))
        return true;
    if (m_workers == 0 || m_stopped || m_held)
        return false;
    // Key frames are indexed by decode time, a little before their picture time: the group
    // before may hold `pts` too.
    const int index = keyIndexAtLocked(pts);
    if (m_inProgress.count(index) || m_inProgress.count(index - 1))
        return true;
    // A group stored that does not answer (one that could not be read) is not coming.
    const std::vector<int> wanted = wantedLocked();
    return !m_groups.count(index) && std::find(wanted.begin(), wanted.end(), index) != wanted.end();
}

void DecodedFrameCache::workerStarted()
{
    std::lock_guard lock(m_mutex);
    ++m_workers;
}

void DecodedFrameCache::workerEnded()
{
    std::lock_guard lock(m_mutex);
    --m_workers;
}

void DecodedFrameCache::setHeld(bool held)
{
    std::lock_guard lock(m_mutex);
    if (held == m_held)
        return;
    m_held = held;
    m_wake.notify_all();
}

std::optional<DecodedFrameCache::Job> DecodedFrameCache::takeJob()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopped)
            return std::nullopt;
        for (int index : m_held ? std::vector<int>() : wantedLocked()) {
            if (m_groups.count(index) || m_inProgress.count(index))
                continue;
            // Room for the groups being decoded and this one, made from the unwanted ones.
            const std::size_t extra = (m_inProgress.size() + 1) * m_averageGroupBytes;
            evictLocked(extra, false);
            // Stops rather than trying a less important group; the worker then sleeps until a
            // finished job or a changed focus, size or hold wakes it.
            if (m_bytes + extra > m_budget)
                break;
            // Marked under the same lock that chose it, so no two workers decode the same group.
            m_inProgress.insert(index);
            return Job { index, m_keys[std::size_t(index)], m_width, m_height, m_generation };
        }
        m_wake.wait(lock);
    }
}

bool DecodedFrameCache::isWanted(const Job& job) const
{
    std::lock_guard lock(m_mutex);
    if (m_stopped || job.generation != m_generation)
        return false;
    const std::vector<int> wanted = wantedLocked();
    return std::find(wanted.begin(), wanted.end(), job.keyIndex) != wanted.end();
}

void DecodedFrameCache::waitWhileHeld() const
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_held || m_stopped; });
}

void DecodedFrameCache::finish(const Job& job, std::optional<Group> group)
{
    std::lock_guard lock(m_mutex);
    // Cleared whatever the outcome; an index left here would never be handed out again.
    m_inProgress.erase(job.keyIndex);
    if (group && job.generation == m_generation && !m_stopped) {
        group->keyIndex = job.keyIndex;
        m_bytes += group->bytes;
        const std::size_t bytes = group->bytes;
        m_groups[job.keyIndex] = std::move(*group);
        // A running mean, so the number of groups wanted follows the real picture sizes.
        const std::size_t stored = m_groups.size();
        // For example, an average of 10 and a third stored group of 16 give (10 * 2 + 16) / 3 =
        // 12.
        m_averageGroupBytes = m_averageGroupBytes == 0
            ? bytes
            : (m_averageGroupBytes * (stored - 1) + bytes) / stored;
        // The real size may exceed the estimate the job started with, so wanted groups may go too.
        evictLocked(0, true);
    }
    m_wake.notify_all();
}

void DecodedFrameCache::evictLocked(std::size_t extra, bool wantedToo)
{
    const std::vector<int> wanted = wantedLocked();
    const int focus = keyIndexAtLocked(m_focusPts);
    while (m_bytes + extra > m_budget && !m_groups.empty()) {
        // Unwanted groups first, then the farthest; the focus's own group stays.
        auto victim = m_groups.end();
        auto rank = [&](int index) {
            const bool isWanted = std::find(wanted.begin(), wanted.end(), index) != wanted.end();
            // Pairs compare by the first value, then distance. With focus 5 and 4 to 6 wanted,
            // group 9 (1, 4) goes before 2 (1, 3), and both before 6 (0, 1).
            return std::make_pair(isWanted ? 0 : 1, std::abs(index - focus));
        };
        for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
            if (it->first == focus || (!wantedToo && rank(it->first).first == 0))
                continue;
            if (victim == m_groups.end() || rank(it->first) > rank(victim->first))
                victim = it;
        }
        // Nothing more may go, so the total can stay over budget; takeJob therefore checks the sum
        // again.
        if (victim == m_groups.end())
            break;
        m_bytes -= victim->second.bytes;
        m_groups.erase(victim);
    }
}

void DecodedFrameCache::stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    // Releases workers waiting in takeJob and in waitWhileHeld alike; stored pictures can still be
    // looked up afterwards.
    m_wake.notify_all();
}

} // namespace qv::platform
