// Without a sound server a player still plays, keeping time by the monotonic clock, and says so
// once for the whole process. The server is made unreachable for this whole program before any
// player starts.

#include "platform/playback/Asset.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"

#include "MovieFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <cstdlib>

using namespace qv::platform;

namespace {

std::atomic<int> noOutputLines { 0 };

void countWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains("No audio output"))
        ++noOutputLines;
}

TEST(PlayerWithoutSoundServer, PlaysOnTheMonotonicClockAndSaysSoOnce)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/qv-no-server", 1);
    qInstallMessageHandler(countWarnings);
    qv::test::TempDir dir;
    qv::test::IndexMovieOptions options;
    options.seconds = 2;
    ASSERT_TRUE(qv::test::makeIndexMovie(dir / "movie.mp4", options));

    for (int round = 0; round < 2; ++round) {
        Player player;
        auto item = std::make_shared<PlayerItem>(Asset::make(dir / "movie.mp4"));
        int ends = 0;
        QObject::connect(item.get(), &PlayerItem::didPlayToEndTime, [&] { ++ends; });
        player.replaceCurrentItem(item);
        ASSERT_TRUE(
            qv::test::waitUntil([&] { return item->status() == PlayerItem::Status::readyToPlay; }));
        QElapsedTimer wall;
        wall.start();
        player.play();
        ASSERT_TRUE(qv::test::waitUntil([&] { return ends == 1; }, std::chrono::seconds(20)));
        // It took the movie's length to get there, as a clock would.
        EXPECT_GE(wall.elapsed(), 1900);
        EXPECT_NEAR(player.currentTime().seconds(), 2.0, 1e-6);
        EXPECT_EQ(player.rate(), 0.0);
    }
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(noOutputLines.load(), 1);
}

} // namespace
