/*
 * Pins down two decisions: which of the formats a camera offers is picked, and which driver codes
 * count as a pixel format the program can convert. Small builders make candidate formats that pair
 * a pixel format with its V4L2 code, and a table feeds lists of them to chooseCameraFormat and
 * compares the optional result. The second test asks V4L2CameraBackend for its mapping directly,
 * so neither test needs a device.
 */
#include "platform/camera/CameraFormatChoice.h"
#include "platform/camera/V4L2CameraBackend.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

using namespace qv::platform;

namespace {

CameraFormat mjpeg(int w, int h, double fps)
{
    return { CameraPixelFormat::mjpeg, V4L2_PIX_FMT_MJPEG, w, h, fps };
}
CameraFormat yuyv(int w, int h, double fps)
{
    return { CameraPixelFormat::yuyv, V4L2_PIX_FMT_YUYV, w, h, fps };
}
// H.264 carries a genuine driver code but the unsupported pixel format, so the choice must pass it
// over however large its picture is.
CameraFormat h264(int w, int h, double fps)
{
    return { CameraPixelFormat::unsupported, V4L2_PIX_FMT_H264, w, h, fps };
}

} // namespace

TEST(CameraFormatChoice, LargestPictureAtThirtyFramesOrMore)
{
    struct Case {
        const char* what;
        std::vector<CameraFormat> offered;
        std::optional<CameraFormat> chosen;
    };
    // The rows also fix the order of the rules. At 29.97 frames a 1920x1080 format beats 1280x720
    // at 60, so size decides once the rate is high enough. Below that the rate decides first:
    // 1280x720 at 15 beats 1920x1080 at 5, and also beats 640x480 at the same 15.
    const Case cases[] = {
        { "typical USB webcam: YUYV is slow at large sizes, MJPEG is not",
            { yuyv(640, 480, 30), yuyv(1280, 720, 10), yuyv(1920, 1080, 5), mjpeg(640, 480, 30),
                mjpeg(1280, 720, 30), mjpeg(1920, 1080, 30) },
            mjpeg(1920, 1080, 30) },
        { "30 is preferred to 60 at the same size", { mjpeg(1280, 720, 60), mjpeg(1280, 720, 30) },
            mjpeg(1280, 720, 30) },
        { "29.97 counts as 30", { mjpeg(1920, 1080, 29.97), mjpeg(1280, 720, 60) },
            mjpeg(1920, 1080, 29.97) },
        { "YUYV before MJPEG when both keep up", { mjpeg(1280, 720, 30), yuyv(1280, 720, 30) },
            yuyv(1280, 720, 30) },
        { "nothing reaches 30: the fastest, then the largest",
            { yuyv(1920, 1080, 5), yuyv(1280, 720, 15), yuyv(640, 480, 15) }, yuyv(1280, 720, 15) },
        { "formats we can't read are never chosen", { h264(3840, 2160, 30), yuyv(640, 480, 30) },
            yuyv(640, 480, 30) },
        { "only unreadable formats", { h264(1920, 1080, 30) }, std::nullopt },
        { "nothing offered", {}, std::nullopt },
        { "broken entries are skipped", { mjpeg(0, 0, 30), mjpeg(640, 480, 0), yuyv(320, 240, 30) },
            yuyv(320, 240, 30) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chooseCameraFormat(c.offered), c.chosen);
    }
}

TEST(CameraFormatChoice, DriverCodesMapToWhatWeConvert)
{
    EXPECT_EQ(V4L2CameraBackend::pixelFormatFor(V4L2_PIX_FMT_MJPEG), CameraPixelFormat::mjpeg);
    // Two driver codes share one pixel format, while NV12 shows that a valid V4L2 code can still
    // be unsupported.
    EXPECT_EQ(V4L2CameraBackend::pixelFormatFor(V4L2_PIX_FMT_JPEG), CameraPixelFormat::mjpeg);
    EXPECT_EQ(V4L2CameraBackend::pixelFormatFor(V4L2_PIX_FMT_YUYV), CameraPixelFormat::yuyv);
    EXPECT_EQ(V4L2CameraBackend::pixelFormatFor(V4L2_PIX_FMT_NV12), CameraPixelFormat::unsupported);
}
