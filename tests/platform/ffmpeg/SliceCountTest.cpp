// Counting the slices of a movie's first picture, in files as ffmpeg writes them: a QuickTime
// movie (units prefixed by their length), a raw stream (units after start codes), a movie of
// another codec, and a picture whose unit lengths make no sense.

#include "platform/ffmpeg/SliceCount.h"
#include "platform/ffmpeg/MediaDemuxer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

using namespace qv::platform;

namespace {

// The slices of `movie`'s first picture.
int firstPictureSlices(const std::filesystem::path& movie, bool breakFirstLength = false)
{
    MediaDemuxer demuxer(movie);
    AVStream* video = demuxer.videoStream();
    EXPECT_NE(video, nullptr);
    if (!video)
        return -1;
    demuxer.keepOnly(video);
    ff::PacketPtr packet(av_packet_alloc());
    EXPECT_TRUE(demuxer.read(packet.get()));
    if (breakFirstLength) {
        EXPECT_EQ(av_packet_make_writable(packet.get()), 0);
        packet->data[0] = 0x7f; // a first unit far longer than the packet
    }
    return h264SliceCount(*video->codecpar, *packet);
}

} // namespace

TEST(SliceCount, CountsTheFirstPicturesSlicesInEachKindOfStream)
{
    qv::test::TempDir dir;
    struct Case {
        const char* file;
        std::vector<std::string> codec;
        int slices;
        bool breakFirstLength = false;
    };
    const Case cases[] = {
        { "four.mov", { "-c:v", "libx264", "-slices", "4" }, 4 },
        { "one.mov", { "-c:v", "libx264", "-threads", "1" }, 1 },
        { "four.h264", { "-c:v", "libx264", "-slices", "4" }, 4 },
        { "other.mov", { "-c:v", "mpeg4" }, 0 },
        { "broken.mov", { "-c:v", "libx264", "-slices", "4" }, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto movie = dir / c.file;
        std::vector<std::string> args { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "testsrc2=size=640x360:rate=30:duration=0.2", "-pix_fmt", "yuv420p" };
        args.insert(args.end(), c.codec.begin(), c.codec.end());
        args.push_back(movie.string());
        ASSERT_EQ(qv::test::runProgram(args).exitCode, 0);
        EXPECT_EQ(firstPictureSlices(movie, c.breakFirstLength), c.slices);
    }
}
