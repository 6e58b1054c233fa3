// Which picture a live recording's full video queue lets go, and what that leaves of a stretch
// where the encoder fell behind: pictures spread evenly, never a hole as long as the stretch.

#include "platform/writer/PictureThinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

using qv::platform::PictureThinning;

namespace {

TEST(PictureThinning, LetsGoThePictureWhoseNeighboursLieClosest)
{
    struct Case {
        const char* what;
        std::vector<int64_t> queued;
        std::optional<int64_t> taken;
        int64_t incoming;
        size_t expected;
    };
    const Case cases[] = {
        { "evenly spread: the oldest of equals", { 10, 20, 30 }, 0, 40, 0 },
        { "two close together: one of them", { 10, 11, 20 }, 0, 30, 1 },
        { "close to the one taken: the oldest", { 2, 20, 30 }, 0, 40, 0 },
        { "close to the incoming one: the newest waiting", { 10, 25, 38 }, 0, 40, 2 },
        { "nothing taken yet: never the first picture", { 5, 6, 7 }, std::nullopt, 8, 1 },
        { "the one picture waiting, even the first", { 5 }, std::nullopt, 6, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureThinning::pictureToDrop(c.queued, c.taken, c.incoming), c.expected)
            << c.what;
}

// A queue of `capacity` pictures between a 60 fps capture and an encoder that takes one
// picture every `encodeMs`, except for one stall; the times of the pictures written.
std::vector<int64_t> recorded(int capacity, int64_t encodeMs, int64_t stallAtMs, int64_t stallMs)
{
    std::deque<int64_t> queue;
    std::vector<int64_t> written;
    std::optional<int64_t> taken;
    int64_t encoderFree = 0;
    bool stallToCome = stallMs > 0;
    const auto encode = [&](int64_t now) {
        while (!queue.empty() && encoderFree <= now) {
            const int64_t start = std::max(encoderFree, queue.front()); // the head's arrival
            taken = queue.front();
            written.push_back(queue.front());
            queue.pop_front();
            int64_t cost = encodeMs;
            if (stallToCome && start >= stallAtMs) {
                cost += stallMs;
                stallToCome = false;
            }
            encoderFree = start + cost;
        }
    };
    for (int64_t frame = 0; frame < 300; ++frame) {
        const int64_t now = frame * 1000 / 60;
        encode(now);
        if (static_cast<int>(queue.size()) == capacity) {
            const std::vector<int64_t> waiting(queue.begin(), queue.end());
            queue.erase(queue.begin()
                + static_cast<std::ptrdiff_t>(PictureThinning::pictureToDrop(waiting, taken, now)));
        }
        queue.push_back(now);
        encode(now);
    }
    written.insert(written.end(), queue.begin(), queue.end());
    return written;
}

int64_t longestGap(const std::vector<int64_t>& times)
{
    int64_t longest = 0;
    for (size_t i = 1; i < times.size(); ++i)
        longest = std::max(longest, times[i] - times[i - 1]);
    return longest;
}

// Held up for 600 ms, a queue of a third of a second (20 pictures at 60 fps) keeps every third
// picture or so of that stretch, where refusing the newest lost 600 ms of them in one piece; an
// encoder a third slower than the capture writes a steady two pictures in three.
TEST(PictureThinning, AWriterBehindKeepsPicturesEvenlySpread)
{
    const auto stalled = recorded(20, 10, 1000, 600);
    EXPECT_LE(longestGap(stalled), 100);
    EXPECT_EQ(stalled.back(), 299 * 1000 / 60) << "the last picture is kept";
    EXPECT_TRUE(std::is_sorted(stalled.begin(), stalled.end()));

    const auto slower = recorded(20, 25, 0, 0);
    EXPECT_LE(longestGap(slower), 34);
    EXPECT_GE(slower.size(), 199u);
}

} // namespace
