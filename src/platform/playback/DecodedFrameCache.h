#pragma once
// Internal to the platform layer: pictures decoded ahead around where a player stands, made at
// the size its view paints them and kept as YUV (under half the bytes of BGRA). The unit is a
// whole group of pictures, a key frame and every picture up to the next key frame, stored only
// once complete: so for any time within a stored group the picture on screen is known without
// decoding, for an exact seek as for a tolerant one. Recordings start each group with a key
// frame nothing before it refers to; the group's end also stops before any picture of the next
// group that would show earlier than its key frame.
//
// The groups wanted are the one at the focus, then those in the direction the focus last moved,
// with one behind; as many as the byte budget holds (at most kMaxGroups). Workers take them one
// at a time (takeJob) and hand back what they decoded (store); a stored group outside the wanted
// ones goes once the budget is spent, the farthest first; a job starts only when the groups
// stored and those being decoded fit the budget with it. A new picture size empties the cache.
//
// Thread: any; every method takes the cache's lock. takeJob() waits.

#include "platform/ffmpeg/FFmpegHandles.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace qv::platform {

class DecodedFrameCache {
public:
    static constexpr int kMaxGroups = 8;

    struct Picture {
        int64_t pts = 0;
        ff::FramePtr frame;
    };
    // Pictures in presentation order; [startPts, endPts) is the stretch of time they cover.
    struct Group {
        int keyIndex = -1;
        int64_t startPts = 0;
        int64_t endPts = 0;
        std::vector<Picture> pictures;
        std::size_t bytes = 0;
    };
    struct Hit {
        int64_t pts = 0;
        ff::FramePtr frame; // a new reference to the stored picture
    };
    struct Job {
        int keyIndex = -1;
        int64_t keyTimestamp = 0; // the key frame's index timestamp, to seek to
        int width = 0, height = 0;
        uint64_t generation = 0;
    };

    // `keyTimestamps`: the stream's key frames, ascending (from its index).
    DecodedFrameCache(std::vector<int64_t> keyTimestamps, std::size_t budgetBytes);

    std::size_t budgetBytes() const { return m_budget; }
    std::size_t storedBytes() const;
    std::size_t storedGroups() const;

    // The size pictures are made at; a change empties the cache. Zero: nothing is decoded.
    void setPictureSize(int width, int height);
    // Where the player stands (a picture time); the direction is that of its last move.
    void setFocus(int64_t pts);
    // While held, no new group is started and those under way pause (the player decodes its
    // picture itself, and wants the cores for it).
    void setHeld(bool held);

    // The picture on screen at `pts` (the last one starting at or before it).
    std::optional<Hit> pictureAt(int64_t pts) const;
    // The picture within [lo, hi] nearest to `target`.
    std::optional<Hit> pictureWithin(int64_t lo, int64_t target, int64_t hi) const;
    // The picture that follows the one starting at `pts`.
    std::optional<Hit> pictureAfter(int64_t pts) const;
    // Whether the group holding `pts` is stored or wanted while workers run, so waiting for it
    // beats decoding it beside them.
    bool isComing(int64_t pts) const;

    // Workers: the next group to decode; nothing once stop() was called.
    std::optional<Job> takeJob();
    // Whether a job taken is still wanted (a worker gives up on one that is not).
    bool isWanted(const Job& job) const;
    // Workers, between packets: returns once the hold ends or the cache stops.
    void waitWhileHeld() const;
    // A worker's decoded group (or nothing, when it gave up).
    void finish(const Job& job, std::optional<Group> group);
    void stop();
    // Workers count themselves in once their movie is open, and out when they end.
    void workerStarted();
    void workerEnded();

private:
    std::vector<int> wantedLocked() const;
    int keyIndexAtLocked(int64_t pts) const;
    const Group* groupAtLocked(int64_t pts) const;
    // Drops groups, the unwanted and farthest first, until `extra` more bytes fit the budget.
    void evictLocked(std::size_t extra, bool wantedToo);

    const std::vector<int64_t> m_keys;
    const std::size_t m_budget;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    bool m_stopped = false;
    bool m_held = false;
    int m_workers = 0;
    int m_width = 0, m_height = 0;
    uint64_t m_generation = 0;
    int64_t m_focusPts = 0;
    int m_direction = 1;
    std::map<int, Group> m_groups; // by key index
    std::set<int> m_inProgress;
    std::size_t m_bytes = 0;
    std::size_t m_averageGroupBytes = 0; // of the groups stored so far; 0 before the first
};

} // namespace qv::platform
