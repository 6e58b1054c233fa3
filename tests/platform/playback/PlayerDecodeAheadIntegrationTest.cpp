// Pictures decoded ahead at a preview size, on the index movie (a key frame every second,
// B-frames between): the cache's workers store whole groups whose pictures are the ones ffprobe
// says are on screen, it keeps within its byte budget as the focus moves, and a player with a
// preview size shows small pictures that are still the right ones, seeking and playing, and
// paused, makes the picture on screen again when asked for larger ones. A hold (the player
// decoding a picture itself) pauses the workers. Pictures shrunk more than threefold keep their
// one-pixel lines whole.

#include "platform/ffmpeg/MediaDemuxer.h"
#include "platform/playback/Asset.h"
#include "platform/playback/DecodedFrameCache.h"
#include "platform/playback/FramePrefetcher.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "platform/playback/VideoFrameConverter.h"

#include "MovieFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

using namespace qv::platform;
using qv::test::frameOnScreenAt;
using qv::test::waitUntil;

namespace {

// ffprobe prints times to the microsecond, rounded: a picture's own time is looked up a
// microsecond later.

// The index a picture of any width shows: its nine blocks scaled with it.
int scaledIndexOf(const PixelBuffer& pixels)
{
    const int width = pixels.width(), height = pixels.height();
    const uint8_t* row = pixels.data() + static_cast<size_t>(height / 2) * pixels.stride();
    int index = 0;
    for (int bit = 0; bit < 9; ++bit) {
        const uint8_t* px = row + ((40 * bit + 20) * width / 360) * 4;
        const int value = (px[0] + px[1] + px[2]) / 3;
        if (value > 200)
            index |= 1 << bit;
        else if (value > 55)
            return -1;
    }
    return index;
}

class DecodeAheadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new qv::test::TempDir;
        ASSERT_TRUE(qv::test::makeIndexMovie(*dir / "index.mp4", { .audio = false }));
        // The same pictures in three slices each, as recordings code them: decoded on slice
        // threads.
        ASSERT_TRUE(qv::test::makeIndexMovie(
            *dir / "sliced.mp4", { .audio = false, .extra = "-slices 3" }));
        times = new std::vector<double>(qv::test::frameTimes(*dir / "index.mp4"));
        ASSERT_EQ(times->size(), 300u);
        ASSERT_EQ(qv::test::frameTimes(*dir / "sliced.mp4"), *times);
    }
    static void TearDownTestSuite()
    {
        delete times;
        delete dir;
    }

    // The movie's key frames and its time base, as the player's video thread reads them.
    struct Track {
        std::vector<int64_t> keys;
        AVRational timeBase {};
        int64_t at(double seconds) const
        {
            return int64_t(std::llround(seconds / av_q2d(timeBase)));
        }
        double seconds(int64_t pts) const { return double(pts) * av_q2d(timeBase); }
    };
    static Track track(const std::filesystem::path& movie = *dir / "index.mp4")
    {
        MediaDemuxer demuxer(movie);
        Track t;
        t.timeBase = demuxer.videoStream()->time_base;
        for (int i = 0; i < avformat_index_get_entries_count(demuxer.videoStream()); ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(demuxer.videoStream(), i);
            if (entry->flags & AVINDEX_KEYFRAME)
                t.keys.push_back(entry->timestamp);
        }
        return t;
    }

    static int indexOf(const DecodedFrameCache::Hit& hit)
    {
        VideoFrameConverter converter;
        PixelBufferRef pixels = converter.convert(hit.frame.get());
        return pixels ? scaledIndexOf(*pixels) : -1;
    }

    static qv::test::TempDir* dir;
    static std::vector<double>* times;
};

qv::test::TempDir* DecodeAheadTest::dir = nullptr;
std::vector<double>* DecodeAheadTest::times = nullptr;

TEST_F(DecodeAheadTest, StoredGroupsHoldThePicturesOnScreen)
{
    const Track t = track();
    ASSERT_EQ(t.keys.size(), 10u);
    // Room for three groups of 30 pictures of 180×24 in YUV 4:2:0 (6480 bytes each).
    auto cache = std::make_shared<DecodedFrameCache>(t.keys, 3 * 30 * 6480 + 20000);
    cache->setPictureSize(180, 24);
    cache->setFocus(t.at(4.5));
    FramePrefetcher workers(*dir / "index.mp4", cache, 2);
    // The focus's group, the next and the one behind.
    ASSERT_TRUE(waitUntil([&] { return cache->storedGroups() >= 3; }, std::chrono::seconds(20)));
    ASSERT_TRUE(
        waitUntil([&] { return cache->pictureAt(t.at(3.0)) && cache->pictureAt(t.at(5.99)); },
            std::chrono::seconds(20)));

    for (double s : { 3.0, 3.5, 3.99, 4.0, 4.51, 5.0, 5.97, 5.99 }) {
        SCOPED_TRACE(s);
        auto hit = cache->pictureAt(t.at(s));
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->frame->width, 180);
        EXPECT_EQ(hit->frame->height, 24);
        EXPECT_EQ(indexOf(*hit), frameOnScreenAt(*times, s));
    }
    // Pictures follow one another across a group's end.
    auto hit = cache->pictureAt(t.at(3.9));
    for (int i = 0; i < 40 && hit; ++i) {
        const int index = indexOf(*hit);
        EXPECT_EQ(index, frameOnScreenAt(*times, t.seconds(hit->pts) + 1e-6));
        auto next = cache->pictureAfter(hit->pts);
        ASSERT_TRUE(next);
        EXPECT_EQ(indexOf(*next), index + 1);
        hit = std::move(next);
    }
    // A tolerant look-up takes the nearest picture in its window, and none outside what is kept.
    auto near = cache->pictureWithin(t.at(4.2), t.at(4.3), t.at(4.4));
    ASSERT_TRUE(near);
    EXPECT_EQ(indexOf(*near), frameOnScreenAt(*times, 4.3));
    EXPECT_FALSE(cache->pictureAt(t.at(8.5)));
    EXPECT_FALSE(cache->pictureWithin(t.at(8.2), t.at(8.3), t.at(8.4)));
}

TEST_F(DecodeAheadTest, StaysWithinItsBudgetAsTheFocusMoves)
{
    const Track t = track();
    // Room for two groups of 30 pictures of 180×24 in YUV 4:2:0 (6480 bytes each), not three.
    const std::size_t budget = 2 * 30 * 6480 + 20000;
    auto cache = std::make_shared<DecodedFrameCache>(t.keys, budget);
    cache->setPictureSize(180, 24);
    FramePrefetcher workers(*dir / "index.mp4", cache, 3);
    for (double s : { 1.5, 2.5, 6.5, 9.5, 0.2, 5.5 }) {
        SCOPED_TRACE(s);
        cache->setFocus(t.at(s));
        ASSERT_TRUE(waitUntil(
            [&] { return cache->pictureAt(t.at(s)).has_value(); }, std::chrono::seconds(20)));
        EXPECT_LE(cache->storedBytes(), budget);
        EXPECT_EQ(indexOf(*cache->pictureAt(t.at(s))), frameOnScreenAt(*times, s));
    }
    // A new size empties it; nothing of the old size is answered after.
    cache->setPictureSize(90, 12);
    for (double s : { 5.0, 5.5, 6.5 }) {
        if (auto hit = cache->pictureAt(t.at(s))) {
            EXPECT_EQ(hit->frame->width, 90) << s;
        }
    }
    ASSERT_TRUE(waitUntil(
        [&] { return cache->pictureAt(t.at(5.5)).has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(cache->pictureAt(t.at(5.5))->frame->width, 90);
    EXPECT_LE(cache->storedBytes(), budget);
}

TEST_F(DecodeAheadTest, AHoldPausesTheWorkersBetweenPacketsUntilItEndsOrTheCacheStops)
{
    DecodedFrameCache cache(track().keys, 1 << 20);
    auto waiter = [&] { return std::async(std::launch::async, [&] { cache.waitWhileHeld(); }); };
    EXPECT_EQ(waiter().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "nothing holds them";

    cache.setHeld(true);
    std::future<void> held = waiter();
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    cache.setHeld(false);
    EXPECT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    cache.setHeld(true);
    std::future<void> stopped = waiter();
    cache.stop();
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(DecodeAheadTest, PlayerWithAPreviewSizeSeeksAndPlaysTheRightSmallPictures)
{
    for (const char* movie : { "index.mp4", "sliced.mp4" }) {
        SCOPED_TRACE(movie);
        auto player = std::make_shared<Player>();
        player->setPreviewSize({ 180, 24 });
        auto item = std::make_shared<PlayerItem>(Asset::make(*dir / movie));
        player->replaceCurrentItem(item);
        ASSERT_TRUE(waitUntil([&] { return item->status() == PlayerItem::Status::readyToPlay; },
            std::chrono::seconds(20)));
        auto seekAndWait = [&](double s, double tolerance) {
            std::optional<bool> finished;
            const MediaTime window = MediaTime::fromSeconds(tolerance, 600);
            player->seek(
                MediaTime::fromSeconds(s, 600), window, window, [&](bool f) { finished = f; });
            return waitUntil([&] { return finished.has_value(); }, std::chrono::seconds(20))
                && *finished;
        };
        auto shown = [&] {
            auto frame = player->latestFrame();
            return frame && frame->pixels ? scaledIndexOf(*frame->pixels) : -1;
        };

        // Twice over: the first pass mostly decodes, the second finds the workers' pictures.
        for (int pass = 0; pass < 2; ++pass) {
            for (double s : { 2.5, 2.1, 2.9, 1.2, 6.51, 6.0, 9.99 }) {
                SCOPED_TRACE(testing::Message() << "pass " << pass << " exact " << s);
                ASSERT_TRUE(seekAndWait(s, 0));
                EXPECT_EQ(player->latestFrame()->width(), 180);
                EXPECT_EQ(shown(), frameOnScreenAt(*times, s));
                EXPECT_NEAR(player->currentTime().seconds(), s, 1e-6);
            }
            for (double s : { 4.4, 4.2, 3.0 }) {
                SCOPED_TRACE(testing::Message() << "pass " << pass << " tolerant " << s);
                ASSERT_TRUE(seekAndWait(s, 0.1));
                const double now = player->currentTime().seconds();
                EXPECT_NEAR(now, s, 0.1 + 1e-9);
                EXPECT_EQ(shown(), frameOnScreenAt(*times, now + 1e-6));
            }
        }

        // Playing from a picture the workers made goes on picture after picture, each the right
        // one.
        ASSERT_TRUE(seekAndWait(3.0, 0));
        std::vector<std::pair<int, double>> played;
        QObject::connect(player.get(), &Player::frameChanged, [&] {
            if (auto frame = player->latestFrame(); frame && frame->pixels)
                played.emplace_back(scaledIndexOf(*frame->pixels), frame->time.seconds());
        });
        player->play();
        const int until = frameOnScreenAt(*times, 4.4);
        ASSERT_TRUE(waitUntil([&] { return !played.empty() && played.back().first >= until; },
            std::chrono::seconds(20)));
        player->pause();
        ASSERT_GT(played.size(), 10u);
        for (std::size_t i = 0; i < played.size(); ++i) {
            EXPECT_EQ(played[i].first, frameOnScreenAt(*times, played[i].second + 1e-6));
            if (i > 0) {
                EXPECT_GT(played[i].first, played[i - 1].first);
            }
        }
    }
}

// Paused, a preview size that wants a larger picture makes the one on screen again at it: the
// same picture at the same time, the clock where it stood; playing then goes on picture after
// picture from there.
TEST_F(DecodeAheadTest, PausedALargerPreviewSizeMakesThePictureOnScreenAgainAtIt)
{
    for (const char* movie : { "index.mp4", "sliced.mp4" }) {
        SCOPED_TRACE(movie);
        auto player = std::make_shared<Player>();
        player->setPreviewSize({ 90, 12 });
        auto item = std::make_shared<PlayerItem>(Asset::make(*dir / movie));
        player->replaceCurrentItem(item);
        ASSERT_TRUE(waitUntil([&] { return item->status() == PlayerItem::Status::readyToPlay; },
            std::chrono::seconds(20)));
        std::optional<bool> finished;
        player->seek(MediaTime::fromSeconds(2.5, 600), MediaTime::zero(), MediaTime::zero(),
            [&](bool f) { finished = f; });
        ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(*finished);
        ASSERT_EQ(player->latestFrame()->width(), 90);
        const MediaTime pictureTime = player->latestFrame()->time;

        player->setPreviewSize({ 400, 60 });
        ASSERT_TRUE(waitUntil([&] { return player->latestFrame()->width() == 360; }))
            << "the picture stays " << player->latestFrame()->width() << " pixels wide";
        EXPECT_EQ(scaledIndexOf(*player->latestFrame()->pixels), frameOnScreenAt(*times, 2.5));
        EXPECT_EQ(player->latestFrame()->time, pictureTime);
        EXPECT_NEAR(player->currentTime().seconds(), 2.5, 1e-6) << "the clock stays";

        std::vector<std::pair<int, double>> played;
        QObject::connect(player.get(), &Player::frameChanged, [&] {
            if (auto frame = player->latestFrame(); frame && frame->pixels)
                played.emplace_back(scaledIndexOf(*frame->pixels), frame->time.seconds());
        });
        player->play();
        const int until = frameOnScreenAt(*times, 3.5);
        ASSERT_TRUE(waitUntil([&] { return !played.empty() && played.back().first >= until; },
            std::chrono::seconds(20)));
        player->pause();
        for (std::size_t i = 0; i < played.size(); ++i) {
            EXPECT_EQ(played[i].first, frameOnScreenAt(*times, played[i].second + 1e-6));
            if (i > 0) {
                EXPECT_GT(played[i].first, played[i - 1].first);
            }
        }
    }
}

// The preview enlarges the workers' pictures again under a zoom: shrunk to under a third, a
// one-pixel line stays a line, fainter, with no row or column where it is gone.
TEST_F(DecodeAheadTest, ShrunkPicturesKeepTheirOnePixelLines)
{
    const qv::test::FineLines lines;
    const auto movie = *dir / "lines.mp4";
    ASSERT_TRUE(qv::test::makeFineLinesMovie(movie, lines, 1));
    const Track t = track(movie);
    auto cache = std::make_shared<DecodedFrameCache>(t.keys, 64u << 20);
    cache->setPictureSize(280, 158);
    cache->setFocus(0);
    FramePrefetcher workers(movie, cache, 1);
    ASSERT_TRUE(waitUntil(
        [&] { return cache->pictureAt(t.at(0.5)).has_value(); }, std::chrono::seconds(20)));
    VideoFrameConverter converter;
    const PixelBufferRef pixels = converter.convert(cache->pictureAt(t.at(0.5))->frame.get());
    ASSERT_TRUE(pixels);
    const int w = pixels->width(), h = pixels->height();
    ASSERT_LT(w * 3, lines.width);
    const double scale = double(lines.width) / w;
    // The darkest grey within four pixels of where a line crosses a row or a column: white is
    // 255, the line averaged into pixels over three times its width 180 to 220.
    const auto grey = [&](int x, int y) {
        const uint8_t* p = pixels->data() + std::size_t(y) * pixels->stride() + std::size_t(x) * 4;
        return (p[0] + p[1] + p[2]) / 3;
    };
    const auto darkest = [&](int x0, int y0, int dx, int dy) {
        int dark = 255;
        for (int i = -4; i <= 4; ++i)
            dark = std::min(
                dark, grey(std::clamp(x0 + i * dx, 0, w - 1), std::clamp(y0 + i * dy, 0, h - 1)));
        return dark;
    };
    int gaps = 0;
    for (int y = 4; y < h - 4; ++y) {
        const int x = int(lines.steepX((y + 0.5) * scale) / scale);
        if (darkest(x, y, 1, 0) > 230)
            ++gaps;
    }
    for (int x = 4; x < w - 4; ++x) {
        const int y = int(lines.shallowY((x + 0.5) * scale) / scale);
        if (darkest(x, y, 0, 1) > 230)
            ++gaps;
    }
    EXPECT_EQ(gaps, 0) << "rows and columns where a line is gone";
}

TEST(VideoFrameConverterSize, FitsWithinTheMaximumKeepingProportions)
{
    struct Case {
        int width, height, maxWidth, maxHeight, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        { 1920, 1080, 0, 0, 1920, 1080 }, // no maximum
        { 1920, 1080, 1920, 1080, 1920, 1080 }, // fits already
        { 640, 360, 1920, 1080, 640, 360 }, // never made larger
        { 1920, 1080, 960, 960, 960, 540 }, // width bounds
        { 1080, 1920, 960, 960, 540, 960 }, // height bounds
        { 1920, 1080, 1001, 1000, 1000, 562 }, // even sides
        { 1920, 1080, 1, 1, 2, 2 }, // at least 2
    };
    for (const Case& c : cases) {
        const auto [w, h]
            = VideoFrameConverter::fittedSize(c.width, c.height, c.maxWidth, c.maxHeight);
        EXPECT_EQ(w, c.expectedWidth) << c.width << "x" << c.height << " in " << c.maxWidth;
        EXPECT_EQ(h, c.expectedHeight) << c.width << "x" << c.height << " in " << c.maxWidth;
    }
}

} // namespace
