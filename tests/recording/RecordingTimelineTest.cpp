#include "recording/RecordingTimeline.h"

#include "TestSupport.h"
#include "writing/MediaWriter.h"

#include <gtest/gtest.h>

using namespace qv;
using platform::MediaTime;

namespace {

constexpr int64_t kSecond = 1'000'000'000;

struct FakeClock {
    int64_t now = 50 * kSecond;
    RecordingTimeline::Clock clock()
    {
        return [this] { return now; };
    }
    void advance(double seconds) { now += static_cast<int64_t>(seconds * kSecond); }
};

} // namespace

TEST(RecordingTimeline, WallClockTakesPausesAndDowntimeOutOnce)
{
    FakeClock c;
    RecordingTimeline t(c.clock());
    EXPECT_FALSE(t.timestamp()); // not recording
    t.start();
    c.advance(2);
    EXPECT_DOUBLE_EQ(*t.timestamp(), 2);

    t.pause();
    c.advance(3);
    EXPECT_DOUBLE_EQ(*t.recordingTimestamp(), 2); // stands still while paused
    EXPECT_DOUBLE_EQ(t.resume(), 3);
    EXPECT_DOUBLE_EQ(*t.recordingTimestamp(), 2); // and does not run back on resume
    c.advance(1);
    EXPECT_DOUBLE_EQ(*t.recordingTimestamp(), 3);

    // An interruption that begins before a pause and ends inside it: the shared second is
    // taken out by the pause only.
    t.beginInterruption();
    c.advance(1);
    EXPECT_DOUBLE_EQ(*t.recordingTimestamp(), 3);
    t.pause();
    c.advance(1);
    EXPECT_DOUBLE_EQ(*t.recordingTimestamp(), 3);
    EXPECT_DOUBLE_EQ(t.endInterruption(), 1);
    c.advance(1);
    EXPECT_DOUBLE_EQ(*t.recordingTimestamp(), 3);
    EXPECT_DOUBLE_EQ(t.resume(), 2);
    EXPECT_DOUBLE_EQ(t.timeOffset(), 3 + 1 + 2);
    c.advance(0.5);
    EXPECT_DOUBLE_EQ(*t.recordingTimestamp(), 3.5);

    // One that begins inside a pause and ends after it.
    t.pause();
    c.advance(1);
    t.beginInterruption();
    c.advance(1);
    EXPECT_DOUBLE_EQ(t.resume(), 2);
    c.advance(1);
    EXPECT_DOUBLE_EQ(*t.recordingTimestamp(), 3.5);
    EXPECT_DOUBLE_EQ(t.endInterruption(), 1);
    c.advance(1);
    EXPECT_DOUBLE_EQ(*t.recordingTimestamp(), 4.5);

    t.stop();
    EXPECT_FALSE(t.recordingTimestamp());
}

TEST(RecordingTimeline, VideoClockFollowsWrittenFramesAndNeverRunsBack)
{
    test::TempDir dir;
    auto writer = std::make_shared<MediaWriter>();
    MediaWriter::WriterConfiguration config;
    config.outputURL = dir.path() / "timeline.mov";
    config.videoSettings = MediaWriter::WriterConfiguration::VideoSettings { 320, 240, 30 };
    writer->configure(config);
    writer->startWriting();

    FakeClock c;
    RecordingTimeline t(c.clock());
    t.setWriter(writer);
    t.start();
    c.advance(0.4);
    EXPECT_DOUBLE_EQ(*t.timestamp(), 0.4); // before the first frame: the wall clock

    writer->startSession(MediaTime::fromSeconds(10));
    t.noteVideoFrame(MediaTime::fromSeconds(10.5));
    // The video clock says 0.5; the provider had already given 0.4 and moves on from it.
    EXPECT_DOUBLE_EQ(*t.videoTimestamp(), 0.5);
    EXPECT_DOUBLE_EQ(*t.timestamp(), 0.5);

    // A pause of 2 s: the resume grows the writer's offset before the next frame arrives.
    t.pause();
    c.advance(2);
    writer->addTimeOffset(MediaTime::fromSeconds(t.resume()));
    EXPECT_DOUBLE_EQ(*t.timestamp(), 0.5);
    t.noteVideoFrame(MediaTime::fromSeconds(12.6));
    EXPECT_NEAR(*t.timestamp(), 0.6, 1e-9);

    // A frame before the session's start gives 0, never a negative time.
    RecordingTimeline fresh(c.clock());
    fresh.setWriter(writer);
    fresh.noteVideoFrame(MediaTime::fromSeconds(9));
    EXPECT_DOUBLE_EQ(*fresh.videoTimestamp(), 0);
    writer->cancel();
}
