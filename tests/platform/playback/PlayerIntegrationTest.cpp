// The FFmpeg player on real movies made by the ffmpeg program: seeks land on the frame ffprobe
// says is on screen, superseded seeks finish false in order, edit lists and crash-left
// fragmented movies play, BT.709 colours read back, turned movies show upright, the sound card's
// clock keeps time and never goes back from Play, and the observers, the out point and failures
// behave.

#include "platform/playback/Asset.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "platform/playback/PlayerView.h"
#include "platform/playback/VideoFrame.h"

#include "MovieFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace qv::platform;
using qv::test::frameIndexOf;
using qv::test::waitUntil;

namespace {

MediaTime seconds(double s)
{
    return MediaTime::fromSeconds(s, 600);
}

int shownIndex(const Player& player)
{
    auto frame = player.latestFrame();
    if (!frame || !frame->pixels)
        return -1;
    return frameIndexOf(
        frame->pixels->data(), frame->width(), frame->height(), frame->pixels->stride());
}

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new qv::test::TempDir;
        ASSERT_TRUE(qv::test::makeIndexMovie(*dir / "index.mp4"));
        indexTimes = new std::vector<double>(qv::test::frameTimes(*dir / "index.mp4"));
        ASSERT_EQ(indexTimes->size(), 300u);
    }
    static void TearDownTestSuite()
    {
        delete indexTimes;
        delete dir;
    }

    // A player on `file`, waited until its item is ready (or failed).
    std::shared_ptr<Player> open(const std::filesystem::path& file)
    {
        auto player = std::make_shared<Player>();
        auto item = std::make_shared<PlayerItem>(Asset::make(file));
        player->replaceCurrentItem(item);
        waitUntil([&] { return item->status() != PlayerItem::Status::unknown; },
            std::chrono::seconds(20));
        return player;
    }

    // Seeks and waits for the completion; true when it finished.
    bool seekAndWait(Player& player, double t, double before = 0, double after = 0)
    {
        std::optional<bool> finished;
        player.seek(seconds(t), seconds(before), seconds(after), [&](bool f) { finished = f; });
        EXPECT_TRUE(waitUntil([&] { return finished.has_value(); }, std::chrono::seconds(20)));
        return finished.value_or(false);
    }

    static qv::test::TempDir* dir;
    static std::vector<double>* indexTimes;
};

qv::test::TempDir* PlayerTest::dir = nullptr;
std::vector<double>* PlayerTest::indexTimes = nullptr;

TEST_F(PlayerTest, ReadyShowsTheFirstFrameAtZero)
{
    auto player = open(*dir / "index.mp4");
    auto item = player->currentItem();
    ASSERT_EQ(item->status(), PlayerItem::Status::readyToPlay);
    EXPECT_NEAR(item->duration().seconds(), 10.0, 0.05);
    EXPECT_EQ(item->presentationSize(), (Size { 360, 48 }));
    EXPECT_EQ(shownIndex(*player), 0);
    EXPECT_EQ(player->currentTime(), MediaTime::zero());
}

TEST_F(PlayerTest, ExactSeeksShowTheFrameOnScreenAtTheTarget)
{
    struct Case {
        const char* name;
        double time;
    };
    // The movie has a key frame every second and B-frames between.
    const Case cases[] = {
        { "key frame", 2.0 },
        { "mid-GOP", 2.5 },
        { "just before a key frame", 2.99 },
        { "between two frames", 4.51 },
        { "back to an earlier GOP", 1.2 },
        { "ahead in the same GOP", 1.7 },
        { "last frame", 9.99 },
        { "past the end", 12.0 },
        { "start", 0.0 },
    };
    auto player = open(*dir / "index.mp4");
    const double duration = player->currentItem()->duration().seconds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(seekAndWait(*player, c.time));
        const double expectedTime = std::min(c.time, duration);
        EXPECT_EQ(shownIndex(*player), qv::test::frameOnScreenAt(*indexTimes, expectedTime));
        EXPECT_NEAR(player->currentTime().seconds(), expectedTime, 1e-6);
    }
}

TEST_F(PlayerTest, TolerantSeeksLandWithinTheirWindow)
{
    auto player = open(*dir / "index.mp4");
    for (double t : { 5.5, 3.2, 7.9 }) {
        ASSERT_TRUE(seekAndWait(*player, t, 0.5, 0.5));
        const double now = player->currentTime().seconds();
        EXPECT_GE(now, t - 0.5 - 1e-9);
        EXPECT_LE(now, t + 0.5 + 1e-9);
        // The picture is the one that starts at the time the player reads.
        EXPECT_EQ(shownIndex(*player), qv::test::frameOnScreenAt(*indexTimes, now));
    }
}

TEST_F(PlayerTest, SupersededSeeksFinishFalseInOrder)
{
    auto player = open(*dir / "index.mp4");
    std::vector<std::pair<int, bool>> completions;
    auto record
        = [&](int n) { return [&, n](bool finished) { completions.emplace_back(n, finished); }; };

    player->seek(seconds(7.9), {}, {}, record(1));
    player->seek(seconds(3.4), {}, {}, record(2));
    player->seek(seconds(6.1), {}, {}, record(3));
    ASSERT_TRUE(waitUntil([&] { return completions.size() == 3; }));
    EXPECT_EQ(completions,
        (std::vector<std::pair<int, bool>> { { 1, false }, { 2, false }, { 3, true } }));
    EXPECT_EQ(shownIndex(*player), qv::test::frameOnScreenAt(*indexTimes, 6.1));

    // A cancel ends the seek in flight, and a seek after it lands.
    completions.clear();
    player->seek(seconds(8.8), {}, {}, record(4));
    player->cancelPendingSeeks();
    player->seek(seconds(1.5), {}, {}, record(5));
    ASSERT_TRUE(waitUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(completions, (std::vector<std::pair<int, bool>> { { 4, false }, { 5, true } }));
    EXPECT_EQ(shownIndex(*player), 45);

    // A new item ends the seeks of the old one.
    completions.clear();
    player->seek(seconds(9.0), {}, {}, record(6));
    player->replaceCurrentItem(std::make_shared<PlayerItem>(Asset::make(*dir / "index.mp4")));
    ASSERT_TRUE(waitUntil([&] { return completions.size() == 1; }));
    EXPECT_EQ(completions.front(), std::make_pair(6, false));
}

TEST_F(PlayerTest, MidGopTrimPlaysFromItsInPointAtZero)
{
    // Stream copy from 1.5 s keeps the key frame at 1 s and an edit list that starts at 1.5 s.
    const auto trimmed = *dir / "trimmed.mp4";
    ASSERT_EQ(
        qv::test::runProgram({ "ffmpeg", "-v", "error", "-y", "-ss", "1.5", "-i",
                                 (*dir / "index.mp4").string(), "-c", "copy", trimmed.string() })
            .exitCode,
        0);
    auto player = open(trimmed);
    ASSERT_EQ(player->currentItem()->status(), PlayerItem::Status::readyToPlay);
    EXPECT_NEAR(player->currentItem()->duration().seconds(), 8.5, 0.05);
    EXPECT_EQ(shownIndex(*player), 45);
    EXPECT_EQ(player->currentTime(), MediaTime::zero());

    // Playing never shows a frame from before the in point, and time starts at 0.
    std::vector<int> shown;
    QObject::connect(
        player.get(), &Player::frameChanged, [&] { shown.push_back(shownIndex(*player)); });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() >= 0.5; }));
    player->pause();
    ASSERT_FALSE(shown.empty());
    for (int index : shown)
        EXPECT_GE(index, 45);

    ASSERT_TRUE(seekAndWait(*player, 0.0));
    EXPECT_EQ(shownIndex(*player), 45);
    ASSERT_TRUE(seekAndWait(*player, 1.0));
    EXPECT_EQ(shownIndex(*player), 75);
}

TEST_F(PlayerTest, FragmentedMovieLeftByACrashOpensAndSeeks)
{
    const auto fragmented = *dir / "fragmented.mp4";
    ASSERT_EQ(
        qv::test::runProgram(
            { "ffmpeg", "-v", "error", "-y", "-i", (*dir / "index.mp4").string(), "-c", "copy",
                "-movflags", "frag_keyframe+empty_moov+default_base_moof", fragmented.string() })
            .exitCode,
        0);
    // The process died in the middle of a fragment.
    const auto crashed = *dir / "crashed.mp4";
    {
        std::ifstream in(fragmented, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream out(crashed, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * 6 / 10));
    }
    auto player = open(crashed);
    ASSERT_EQ(player->currentItem()->status(), PlayerItem::Status::readyToPlay);
    const double duration = player->currentItem()->duration().seconds();
    EXPECT_GT(duration, 3.0);
    EXPECT_LT(duration, 10.0);
    EXPECT_EQ(shownIndex(*player), 0);
    // Without an edit list its pictures start two frames late; ffprobe agrees on which is shown.
    const auto times = qv::test::frameTimes(crashed);
    ASSERT_TRUE(seekAndWait(*player, 2.5));
    EXPECT_EQ(shownIndex(*player), qv::test::frameOnScreenAt(times, 2.5));
    ASSERT_TRUE(seekAndWait(*player, 5.9));
    EXPECT_EQ(shownIndex(*player), qv::test::frameOnScreenAt(times, 5.9));
}

TEST_F(PlayerTest, Bt709LimitedRangeBarsReadBackWithinTwo)
{
    // Solid RGB bars converted by ffmpeg with the BT.709 matrix into limited range and tagged so;
    // read with BT.601 instead, they would be off by more than ten in some channel.
    const auto bars = *dir / "bars.mp4";
    struct Bar {
        int r, g, b;
    };
    const Bar colours[] = { { 200, 40, 40 }, { 40, 200, 60 }, { 30, 60, 210 }, { 230, 200, 40 } };
    std::string inputs, layout;
    std::vector<std::string> args = { "ffmpeg", "-v", "error", "-y" };
    for (const Bar& c : colours) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", c.r, c.g, c.b);
        args.insert(args.end(),
            { "-f", "lavfi", "-i",
                std::string("color=c=") + colour + ":s=64x64:r=30:d=1,format=rgb24" });
    }
    args.insert(args.end(),
        { "-filter_complex",
            "hstack=inputs=4,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v",
            "libx264", "-crf", "0", "-colorspace", "bt709", "-color_primaries", "bt709",
            "-color_trc", "bt709", "-color_range", "tv", bars.string() });
    ASSERT_EQ(qv::test::runProgram(args).exitCode, 0);

    auto player = open(bars);
    ASSERT_EQ(player->currentItem()->status(), PlayerItem::Status::readyToPlay);
    auto frame = player->latestFrame();
    ASSERT_TRUE(frame);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // What the file holds there, decoded by the BT.709 formula in limited range.
        const int x = 64 * i + 32;
        auto yuv = qv::test::runProgram(
            { "ffmpeg", "-v", "error", "-i", bars.string(), "-frames:v", "1", "-vf",
                "crop=2:2:" + std::to_string(x) + ":32,format=yuv444p", "-f", "rawvideo", "-" });
        ASSERT_EQ(yuv.output.size(), 12u);
        const double y = (uint8_t(yuv.output[0]) - 16) * 255.0 / 219;
        const double cb = (uint8_t(yuv.output[4]) - 128) * 255.0 / 224;
        const double cr = (uint8_t(yuv.output[8]) - 128) * 255.0 / 224;
        const double r = y + 1.5748 * cr, g = y - 0.187324 * cb - 0.468124 * cr,
                     b = y + 1.8556 * cb;
        const uint8_t* px = frame->pixels->row(32) + x * 4;
        EXPECT_NEAR(px[2], r, 2);
        EXPECT_NEAR(px[1], g, 2);
        EXPECT_NEAR(px[0], b, 2);
        EXPECT_EQ(px[3], 255);
        // And the bar's own colour, through 8-bit 4:2:0 and back.
        EXPECT_NEAR(px[2], colours[i].r, 4);
        EXPECT_NEAR(px[1], colours[i].g, 4);
        EXPECT_NEAR(px[0], colours[i].b, 4);
    }
    // The QImage a view paints shares those pixels.
    QImage image = frame->image();
    EXPECT_EQ(image.pixelColor(32, 32),
        QColor(frame->pixels->row(32)[32 * 4 + 2], frame->pixels->row(32)[32 * 4 + 1],
            frame->pixels->row(32)[32 * 4]));
}

// A movie stored on its side shows upright at its turned size: its asset's and item's size,
// the first picture, and pictures at a preview size, decoded ahead and played.
TEST_F(PlayerTest, TurnedMoviesShowUprightAtTheirTurnedSize)
{
    auto upright = [](const VideoFrame& frame, const qv::test::TurnedMovie& movie) {
        const QImage image = frame.image();
        const auto probes = movie.probes(image.width(), image.height());
        for (std::size_t i = 0; i < probes.size(); ++i) {
            const QColor c = image.pixelColor(probes[i].first, probes[i].second);
            const bool red = c.red() > 200 && c.blue() < 60;
            const bool blue = c.blue() > 200 && c.red() < 60;
            if (i == 0 ? !red : !blue)
                return false;
        }
        return true;
    };
    for (const auto& movie : qv::test::kTurnedMovies) {
        SCOPED_TRACE(movie.anticlockwise);
        const auto file = *dir / ("turned" + std::to_string(movie.anticlockwise) + ".mov");
        ASSERT_TRUE(qv::test::makeTurnedMovie(file, movie));
        const Size shown { double(movie.shownWidth), double(movie.shownHeight) };
        const auto info = Asset::make(file)->load();
        ASSERT_TRUE(std::holds_alternative<AssetInfo>(info));
        EXPECT_EQ(std::get<AssetInfo>(info).naturalSize, shown);

        auto player = open(file);
        ASSERT_EQ(player->currentItem()->status(), PlayerItem::Status::readyToPlay);
        EXPECT_EQ(player->currentItem()->presentationSize(), shown);
        auto frame = player->latestFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width(), movie.shownWidth);
        EXPECT_EQ(frame->height(), movie.shownHeight);
        EXPECT_TRUE(upright(*frame, movie));

        // At a preview size half the shown one: every picture fits it, upright.
        player->setPreviewSize({ shown.width / 2, shown.height / 2 });
        ASSERT_TRUE(seekAndWait(*player, 1.5, 0.1, 0.1));
        std::vector<std::shared_ptr<const VideoFrame>> played;
        QObject context;
        QObject::connect(player.get(), &Player::frameChanged, &context,
            [&] { played.push_back(player->latestFrame()); });
        ASSERT_TRUE(seekAndWait(*player, 0.2));
        player->play();
        ASSERT_TRUE(waitUntil([&] { return played.size() >= 12; }, std::chrono::seconds(20)));
        player->pause();
        for (const auto& picture : played) {
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->width(), movie.shownWidth / 2) << picture->time.seconds();
            EXPECT_EQ(picture->height(), movie.shownHeight / 2) << picture->time.seconds();
            EXPECT_TRUE(upright(*picture, movie)) << picture->time.seconds();
        }
    }
}

TEST_F(PlayerTest, PlayingWithSoundKeepsToWallTimeAndManyPlayersPlayAtOnce)
{
    if (!qv::test::havePulseAudio())
        GTEST_SKIP() << "no PulseAudio server";
    auto first = open(*dir / "index.mp4");
    auto second = open(*dir / "index.mp4");
    first->play();
    second->play();
    // Wait until the sound is heard and the clock moves.
    ASSERT_TRUE(waitUntil([&] { return first->currentTime().seconds() > 0.2; }));
    // Our stream is one of the server's sink inputs while it plays.
    auto inputs = qv::test::runProgram({ "pactl", "list", "sink-inputs" });
    EXPECT_NE(inputs.output.find("quorvantelis player"), std::string::npos);

    QElapsedTimer wall;
    wall.start();
    const double start = first->currentTime().seconds();
    const double secondStart = second->currentTime().seconds();
    double mostAhead = 0, mostBehind = 0;
    while (wall.elapsed() < 8000) {
        waitUntil([] { return false; }, std::chrono::milliseconds(100));
        const double off = first->currentTime().seconds() - start - wall.nsecsElapsed() / 1e9;
        mostAhead = std::max(mostAhead, off);
        mostBehind = std::max(mostBehind, -off);
    }
    // The clock follows what is heard. On a quiet machine that keeps to wall time within a few
    // milliseconds. On a starved one (the whole suite at once, a sanitizer) the null sink's
    // timer slips and the stream's buffer can run dry, each time holding back what is heard, so
    // the clock falls behind: by close to a second over these 8 s at the start of a loaded
    // suite. Nothing is heard early, so it never runs ahead (beyond the steps in which the
    // sound server tells the time). A clock at a wrong rate would be seconds off.
    const double wallElapsed = wall.nsecsElapsed() / 1e9;
    const double drift = first->currentTime().seconds() - start - wallElapsed;
    EXPECT_LT(mostAhead, 0.25) << "the clock ran ahead of wall time";
    EXPECT_LT(mostBehind, 2.0) << "the clock fell behind wall time";
    EXPECT_NEAR(drift, 0.0, 2.0) << "the clock drifted from wall time";
    EXPECT_NEAR(second->currentTime().seconds() - secondStart, wallElapsed, 2.0)
        << "the second player's clock";
    // Both reach the end and stop there.
    ASSERT_TRUE(waitUntil(
        [&] { return first->rate() == 0 && second->rate() == 0; }, std::chrono::seconds(10)));
    EXPECT_NEAR(first->currentTime().seconds(), 10.0, 1e-6);
    EXPECT_EQ(shownIndex(*first), 299);
}

// Stream-copied trims often have a little less sound than picture. Past the sound the clock runs
// on by itself: the picture plays, pauses and plays again, and the end comes.
TEST_F(PlayerTest, PlaysOnPastTheEndOfTheSound)
{
    if (!qv::test::havePulseAudio())
        GTEST_SKIP() << "no PulseAudio server";
    const auto shorterSound = [&](const std::string& name, double soundEnd) {
        const auto file = *dir / name;
        EXPECT_EQ(qv::test::runProgram(
                      { "ffmpeg", "-v", "error", "-y", "-i", (*dir / "index.mp4").string(), "-c:v",
                          "copy", "-af", "atrim=end=" + std::to_string(soundEnd), "-c:a", "aac",
                          file.string() })
                      .exitCode,
            0);
        return file;
    };
    const auto playToTheEnd = [&](Player& player) {
        int ends = 0;
        auto connection = QObject::connect(
            player.currentItem().get(), &PlayerItem::didPlayToEndTime, [&] { ++ends; });
        player.play();
        EXPECT_TRUE(waitUntil([&] { return ends == 1; }, std::chrono::seconds(20)));
        QObject::disconnect(connection);
        EXPECT_EQ(player.rate(), 0.0);
        EXPECT_NEAR(player.currentTime().seconds(), 10.0, 1e-6);
        EXPECT_EQ(shownIndex(player), 299);
    };

    // The sound ends 63 ms before the picture: played from beyond it, and from just before it.
    const auto justShort = shorterSound("sound-63ms-short.mp4", 9.937);
    for (double from : { 9.95, 9.9, 9.5 }) {
        SCOPED_TRACE(from);
        auto player = open(justShort);
        ASSERT_TRUE(seekAndWait(*player, from));
        playToTheEnd(*player);
    }

    // Two seconds without sound: a pause holds the time there and a play goes on from it.
    auto player = open(shorterSound("sound-2s-short.mp4", 8.0));
    ASSERT_TRUE(seekAndWait(*player, 8.3));
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() > 8.6; }));
    player->pause();
    const double held = player->currentTime().seconds();
    EXPECT_LT(held, 9.5);
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(player->currentTime().seconds(), held);
    playToTheEnd(*player);
}

// From the instant of Play the time and the picture only rise, on a quiet machine and on one whose
// every core is busy: the clock starts when the sound is heard, and a correction to what is heard
// slows it down rather than stepping back.
TEST_F(PlayerTest, FromPlayTheTimeAndThePictureNeverGoBackQuietOrLoaded)
{
    if (!qv::test::havePulseAudio())
        GTEST_SKIP() << "no PulseAudio server";
    // Each start after an exact seek, which leaves the decoder to find the clock's picture again;
    // with a preview size, from the pictures decoded ahead until they run out.
    auto plain = open(*dir / "index.mp4");
    auto previewed = open(*dir / "index.mp4");
    previewed->setPreviewSize({ 180, 24 });
    const struct {
        Player* player;
        double from;
        bool loaded;
    } starts[] = { { plain.get(), 0.5, false }, { previewed.get(), 2.5, false },
        { plain.get(), 4.5, true }, { previewed.get(), 6.5, true } };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.from);
        Player* player = start.player;
        ASSERT_TRUE(seekAndWait(*player, start.from));
        std::atomic<bool> stopLoad { false };
        std::vector<std::thread> load;
        for (unsigned i = 0; start.loaded && i < std::thread::hardware_concurrency(); ++i)
            load.emplace_back([&] {
                std::atomic<unsigned> spins { 0 };
                while (!stopLoad.load())
                    spins.fetch_add(1);
            });
        struct Sample {
            double time;
            double picture;
        };
        std::vector<Sample> samples;
        std::atomic<bool> sampled { false };
        player->play();
        // Reads the playhead and the picture once a millisecond over 1.5 s of playing, and on
        // until it has played 0.4 s (a busy sound server may start the sound late): the period
        // is the sampling rate of what is measured, not a wait for a condition.
        std::thread sampler([&] {
            const auto begin = std::chrono::steady_clock::now();
            const auto sampling = [&] {
                const auto spent = std::chrono::steady_clock::now() - begin;
                return spent < std::chrono::milliseconds(1500)
                    || (spent < std::chrono::seconds(20)
                        && player->currentTime().seconds() < start.from + 0.4);
            };
            while (sampling()) {
                const auto frame = player->latestFrame();
                samples.push_back({ player->currentTime().seconds(),
                    frame && frame->time.isValid() ? frame->time.seconds() : -1 });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            sampled = true;
        });
        waitUntil([&] { return sampled.load(); });
        sampler.join();
        stopLoad = true;
        for (auto& thread : load)
            thread.join();
        player->pause();

        ASSERT_FALSE(samples.empty());
        double timeBack = 0, pictureBack = 0;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            timeBack = std::max(timeBack, samples[i - 1].time - samples[i].time);
            pictureBack = std::max(pictureBack, samples[i - 1].picture - samples[i].picture);
        }
        std::printf("from %.1f s%s: %zu samples to %.3f s; back at most %.1f ms (time), %.1f ms "
                    "(picture)\n",
            start.from, start.loaded ? ", loaded" : "", samples.size(), samples.back().time,
            timeBack * 1000, pictureBack * 1000);
        EXPECT_GE(samples.front().time, start.from);
        EXPECT_EQ(timeBack, 0.0) << "the time went back";
        EXPECT_EQ(pictureBack, 0.0) << "the picture went back";
        EXPECT_GT(samples.back().time, start.from + 0.3) << "it played";
    }
}

TEST_F(PlayerTest, ObserversSeeStartStopJumpsAndTicksOnTheMainThreadAndPlayStopsAtTheOutPoint)
{
    auto player = open(*dir / "index.mp4");
    auto item = player->currentItem();
    std::vector<double> ticks;
    int ends = 0;
    bool offMain = false;
    QObject::connect(item.get(), &PlayerItem::didPlayToEndTime, [&] { ++ends; });
    auto token = player->addPeriodicTimeObserver(seconds(0.1), [&](MediaTime t) {
        offMain |= QThread::currentThread() != QCoreApplication::instance()->thread();
        ticks.push_back(t.seconds());
    });
    ASSERT_TRUE(seekAndWait(*player, 4.0));
    ASSERT_EQ(ticks.size(), 1u); // the jump
    EXPECT_NEAR(ticks.back(), 4.0, 1e-6);

    item->setForwardPlaybackEndTime(seconds(4.6));
    player->play();
    EXPECT_EQ(ticks.size(), 2u); // the start
    ASSERT_TRUE(waitUntil([&] { return ends == 1; }));
    EXPECT_EQ(player->rate(), 0.0);
    EXPECT_NEAR(player->currentTime().seconds(), 4.6, 1e-6);
    EXPECT_EQ(shownIndex(*player), qv::test::frameOnScreenAt(*indexTimes, 4.59));
    // Ticks every interval while playing, then one at the stop.
    EXPECT_GE(ticks.size(), 5u);
    EXPECT_NEAR(ticks.back(), 4.6, 1e-6);
    EXPECT_FALSE(offMain);
    const size_t afterStop = ticks.size();
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(ticks.size(), afterStop); // nothing while paused

    player->removeTimeObserver(token);
    EXPECT_EQ(player->timeObserverCount(), 0u);
}

TEST_F(PlayerTest, CorruptAndMissingMoviesFailWithFFmpegsMessage)
{
    const auto corrupt = *dir / "corrupt.mov";
    {
        std::ofstream out(corrupt, std::ios::binary);
        for (int i = 0; i < 4096; ++i)
            out.put(static_cast<char>((i * 7919) & 0xff));
    }
    for (const auto& file : { corrupt, *dir / "missing.mov" }) {
        auto player = open(file);
        auto item = player->currentItem();
        ASSERT_EQ(item->status(), PlayerItem::Status::failed);
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->domain, "FFmpeg");
        EXPECT_LT(item->error()->code, 0);
        EXPECT_FALSE(item->error()->message.empty());
        EXPECT_FALSE(player->latestFrame());
    }
}

TEST_F(PlayerTest, ViewTrimmingSetsTheItemsInAndOutPointsAndAnswersOnce)
{
    PlayerView view;
    EXPECT_FALSE(view.canBeginTrimming());
    view.setPlayer(open(*dir / "index.mp4"));
    ASSERT_TRUE(view.canBeginTrimming());
    std::vector<PlayerView::TrimResult> answers;
    view.beginTrimming([&](PlayerView::TrimResult r) { answers.push_back(r); });
    EXPECT_TRUE(view.isTrimming());
    EXPECT_FALSE(view.canBeginTrimming());
    view.finishTrimming(PlayerView::TrimResult::okButton, seconds(1), seconds(3));
    view.finishTrimming(PlayerView::TrimResult::cancelButton);
    EXPECT_EQ(answers, std::vector { PlayerView::TrimResult::okButton });
    auto item = view.player()->currentItem();
    EXPECT_EQ(item->reversePlaybackEndTime(), seconds(1));
    EXPECT_EQ(item->forwardPlaybackEndTime(), seconds(3));
}

} // namespace
