// Seeking a movie's audio back to its start: an AAC track begins with a priming packet stamped
// before 0, and a seek to 0 must land on it, or the first sound decodes without its overlap.

#include "platform/ffmpeg/MediaDemuxer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

using namespace qv::platform;

namespace {

int64_t firstAudioPts(MediaDemuxer& demuxer)
{
    ff::PacketPtr packet(av_packet_alloc());
    EXPECT_TRUE(demuxer.read(packet.get()));
    return packet->pts;
}

} // namespace

TEST(MediaDemuxerTest, SeekToTheStartLandsOnTheAudioPrimingPacket)
{
    qv::test::TempDir dir;
    const auto movie = dir / "tone.mp4";
    ASSERT_EQ(qv::test::runProgram({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=440:duration=1:sample_rate=48000", "-c:a",
                                       "aac", movie.string() })
                  .exitCode,
        0);

    MediaDemuxer demuxer(movie);
    AVStream* audio = demuxer.audioStream();
    ASSERT_NE(audio, nullptr);
    demuxer.keepOnly(audio);
    const int64_t first = firstAudioPts(demuxer);
    ASSERT_LT(first, 0) << "the fixture's AAC track has no priming packet";

    // Read on past the start, then come back to 0 and to a time before it.
    for (double target : { 0.0, -0.5 }) {
        firstAudioPts(demuxer);
        firstAudioPts(demuxer);
        ASSERT_TRUE(demuxer.seek(audio, target));
        EXPECT_EQ(firstAudioPts(demuxer), first) << "seek to " << target;
    }
}
