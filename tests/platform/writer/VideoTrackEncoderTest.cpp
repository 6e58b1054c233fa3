// The software encoders' threads: ProRes 4444 spreads each picture over the cores, and x264
// keeps no more frame threads (each holding pictures of its own) than a live recording needs
// and codes a live recording's pictures in slices.

#include "platform/writer/VideoTrackEncoder.h"
#include "platform/ffmpeg/SliceCount.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <thread>

using namespace qv::platform;

TEST(VideoTrackEncoder, SoftwareEncodersUseTheCoresWithinTheirMemory)
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores < 2)
        GTEST_SKIP() << "one core: nothing to spread";
    struct Case {
        const char* encoder;
        VideoCodecType codec;
        int width, height;
        int threadType; // the threading the opened encoder runs
        int maxThreads;
    };
    const Case cases[] = {
        { "prores_ks", VideoCodecType::proRes4444, 1920, 1080, FF_THREAD_SLICE, 64 },
        { "libx264", VideoCodecType::h264, 1920, 1080, 0, cores },
        // About 45 MB of pictures per frame thread at 4K.
        { "libx264", VideoCodecType::h264, 3840, 2160, 0, 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + std::to_string(c.height) + "p");
        VideoTrackSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.frameRate = 60;
        settings.codec = c.codec;
        settings.averageBitRate = 20'000'000;
        VideoTrackEncoder encoder(settings, { c.encoder, std::nullopt }, true);
        const AVCodecContext* context = encoder.context();
        EXPECT_GT(context->thread_count, 1);
        EXPECT_LE(context->thread_count, c.maxThreads);
        if (c.threadType) {
            EXPECT_EQ(context->active_thread_type, c.threadType);
        }

        // The threaded encoder still gives a packet for each picture.
        PixelBuffer picture(c.width, c.height);
        picture.fill(30, 90, 200);
        int packets = 0;
        const auto count = [&](AVPacket*) { ++packets; };
        for (int i = 0; i < 3; ++i)
            encoder.encode(picture, i * 1500, count);
        encoder.flush(count);
        EXPECT_EQ(packets, 3);
    }
}

// A live recording's pictures come in slices, at least eight rows of blocks each and eight at
// most, so that a player decodes one picture on several threads at once.
TEST(VideoTrackEncoder, LiveRecordingPicturesComeInSlices)
{
    struct Case {
        int width, height;
        int slices;
    };
    const Case cases[] = { { 3840, 2160, 8 }, { 1920, 1080, 8 }, { 1280, 720, 5 }, { 640, 480, 3 },
        { 320, 200, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        VideoTrackSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.frameRate = 30;
        settings.realTime = true;
        settings.averageBitRate = 8'000'000;
        VideoTrackEncoder encoder(settings, { "libx264", std::nullopt }, true);
        AVCodecParameters* parameters = avcodec_parameters_alloc();
        ASSERT_GE(avcodec_parameters_from_context(parameters, encoder.context()), 0);

        PixelBuffer picture(c.width, c.height);
        picture.fill(30, 90, 200);
        int counted = -1;
        const auto count = [&](AVPacket* packet) {
            if (counted < 0)
                counted = h264SliceCount(*parameters, *packet);
        };
        encoder.encode(picture, 0, count);
        encoder.flush(count);
        avcodec_parameters_free(&parameters);
        EXPECT_EQ(counted, c.slices);
    }
}
