// The writer's BGRA converter: chroma from the average of each 2×2 block, and the picture cut
// into bands on threads equal, byte for byte, to one pass. The export's converter keeps a picture's
// memory while the encoder holds it, and its way back from decoded frames to BGRA writes its
// rectangle and nothing beside it.

#include "platform/writer/FrameConverter.h"
#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/ffmpeg/YuvFrame.h"
#include "platform/writer/YuvFrameConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace qv::platform;

namespace {

// Noise with sharp edges and a colour ramp, so every band and every plane has detail.
PixelBuffer detailedPicture(int w, int h)
{
    PixelBuffer pixels(w, h);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = pixels.row(y);
        for (int x = 0; x < w; ++x) {
            const uint32_t noise = random();
            row[4 * x + 0] = static_cast<uint8_t>((x + y) % 7 == 0 ? 255 : noise);
            row[4 * x + 1] = static_cast<uint8_t>(x * 255 / w);
            row[4 * x + 2] = static_cast<uint8_t>(noise >> 8);
            row[4 * x + 3] = static_cast<uint8_t>(noise >> 16);
        }
    }
    return pixels;
}

// Differing bytes between two frames of one format and size, over every plane's visible area.
int differingRows(const AVFrame& a, const AVFrame& b)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a.format));
    int rows = 0;
    for (int plane = 0; plane < 4 && a.data[plane]; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int h = chroma ? AV_CEIL_RSHIFT(a.height, d->log2_chroma_h) : a.height;
        const int bytes
            = av_image_get_linesize(static_cast<AVPixelFormat>(a.format), a.width, plane);
        for (int y = 0; y < h; ++y)
            rows += std::memcmp(a.data[plane] + y * a.linesize[plane],
                        b.data[plane] + y * b.linesize[plane], bytes)
                != 0;
    }
    return rows;
}

// The converter's chroma (Cb, Cr) of one 4:2:0 sample.
std::pair<int, int> chromaAt(const AVFrame& f, int cx, int cy)
{
    return { f.data[1][cy * f.linesize[1] + cx], f.data[2][cy * f.linesize[2] + cx] };
}

} // namespace

TEST(FrameConverter, BandsOnThreadsGiveTheSamePictureAsOnePass)
{
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        AVPixelFormat format;
    };
    // Heights that split unevenly into bands; the encoders' formats; a scaled source.
    const Case cases[] = {
        { 1920, 1080, 1920, 1080, AV_PIX_FMT_YUV420P },
        { 1278, 718, 1278, 718, AV_PIX_FMT_YUV420P },
        { 1280, 720, 1280, 720, AV_PIX_FMT_YUVA444P10LE },
        { 1280, 722, 1280, 722, AV_PIX_FMT_NV12 },
        { 1001, 777, 1280, 720, AV_PIX_FMT_YUV420P },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " "
            + av_get_pix_fmt_name(c.format));
        const PixelBuffer source = detailedPicture(c.sourceWidth, c.sourceHeight);
        FrameConverter onePass(c.width, c.height, c.format, 1);
        FrameConverter bands(c.width, c.height, c.format, 7);
        const AVFrame* expected = onePass.convert(source);
        const AVFrame* actual = bands.convert(source);
        ASSERT_EQ(actual->width, c.width);
        ASSERT_EQ(actual->height, c.height);
        EXPECT_EQ(differingRows(*expected, *actual), 0);
        // Converting again into the reused frame gives the same picture.
        EXPECT_EQ(differingRows(*expected, *bands.convert(source)), 0);
    }
}

TEST(FrameConverter, ChromaIsTheAverageOfEach2x2BlockNotOnePixel)
{
    constexpr int w = 64, h = 32;
    FrameConverter converter(w, h, AV_PIX_FMT_YUV420P, 2);
    PixelBuffer red(w, h), blue(w, h), stripes(w, h);
    red.fill(0, 0, 255);
    blue.fill(255, 0, 0);
    const auto [redCb, redCr] = chromaAt(*converter.convert(red), 3, 3);
    const auto [blueCb, blueCr] = chromaAt(*converter.convert(blue), 3, 3);
    // Red and blue alternate every row in the top half and every column in the bottom half:
    // either way each 2×2 block holds two of each.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool isRed = y < h / 2 ? y % 2 == 0 : x % 2 == 0;
            uint8_t* p = stripes.row(y) + 4 * x;
            p[0] = isRed ? 0 : 255;
            p[1] = 0;
            p[2] = isRed ? 255 : 0;
            p[3] = 255;
        }
    const AVFrame* frame = converter.convert(stripes);
    for (int cy : { 0, 5, h / 4 + 2, h / 2 - 1 })
        for (int cx : { 0, 9, w / 2 - 1 }) {
            SCOPED_TRACE("chroma sample " + std::to_string(cx) + "," + std::to_string(cy));
            const auto [cb, cr] = chromaAt(*frame, cx, cy);
            EXPECT_NEAR(cb, (redCb + blueCb) / 2, 1);
            EXPECT_NEAR(cr, (redCr + blueCr) / 2, 1);
        }
}

TEST(FrameConverter, NeverOverwritesAFrameAnEncoderStillHolds)
{
    FrameConverter converter(64, 32, AV_PIX_FMT_YUV420P, 1);
    PixelBuffer white(64, 32), black(64, 32);
    white.fill(255, 255, 255);
    black.fill(0, 0, 0);
    ff::FramePtr held(av_frame_alloc());
    ASSERT_EQ(av_frame_ref(held.get(), converter.convert(white)), 0); // as a delaying encoder does
    const AVFrame* next = converter.convert(black);
    EXPECT_NE(next->data[0], held->data[0]);
    EXPECT_EQ(held->data[0][0], 235); // still white (limited range)
    EXPECT_EQ(next->data[0][0], 16);
    held.reset();
    // Released again: the next conversion reuses the converter's own frame.
    const uint8_t* memory = converter.convert(white)->data[0];
    EXPECT_EQ(converter.convert(black)->data[0], memory);
}

// An export's hand-off: pictures converted on one thread, read and let go on the writer's, where
// the encoder keeps its own references a few pictures deep, while the converter takes back the
// memory it is given for the next ones and ends before the last are let go. No picture changes
// while it is held, and (under ThreadSanitizer) the pool orders each reuse after the last read.
TEST(YuvFrameConverter, APictureKeepsItsMemoryUntilTheEncoderOnAnotherThreadLetsItGo)
{
    constexpr int kWidth = 64, kHeight = 32, kPictures = 120, kHeldByEncoder = 4;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<const YuvFrame>> queue;
    bool converted = false;
    std::vector<int> expected(kPictures), seen;
    std::thread writer([&] {
        std::deque<ff::FramePtr> held;
        // Every luma sample of a held picture still has the value it was converted with.
        const auto read = [&](const AVFrame& frame) {
            const uint8_t value = frame.data[0][0];
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (frame.data[0][y * frame.linesize[0] + x] != value)
                        return -1;
            return int(value);
        };
        for (;;) {
            std::shared_ptr<const YuvFrame> picture;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return converted || !queue.empty(); });
                if (queue.empty())
                    break;
                picture = std::move(queue.front());
                queue.pop_front();
            }
            ff::FramePtr reference(av_frame_alloc());
            ASSERT_EQ(av_frame_ref(reference.get(), picture->frame()), 0);
            picture.reset();
            held.push_back(std::move(reference));
            if (held.size() > kHeldByEncoder) {
                seen.push_back(read(*held.front()));
                held.pop_front();
            }
        }
        for (; !held.empty(); held.pop_front())
            seen.push_back(read(*held.front()));
    });
    {
        YuvFrameConverter converter;
        PixelBuffer pixels(kWidth, kHeight);
        for (int i = 0; i < kPictures; ++i) {
            const auto grey = static_cast<uint8_t>(i * 37 % 256);
            pixels.fill(grey, grey, grey);
            auto picture = converter.convert(
                pixels.data(), pixels.stride(), kWidth, kHeight, kWidth, kHeight);
            if (!picture) {
                ADD_FAILURE() << "no picture " << i;
                break;
            }
            expected[size_t(i)] = picture->plane(0)[0];
            {
                std::lock_guard lock(mutex);
                queue.push_back(std::move(picture));
            }
            wake.notify_one();
        }
    }
    {
        std::lock_guard lock(mutex);
        converted = true;
    }
    wake.notify_one();
    writer.join();
    EXPECT_EQ(seen, expected);
}

// The compositor draws decoded frames straight into its picture, beside the canvas and the
// corners it has already laid: libswscale's vector code writes whole blocks of pixels, past
// the end of a row whose width is not a multiple of its block. Each rectangle is drawn once
// ending at its rows' end and once with the rows going on to its right (the room the
// conversion writes in place in).
TEST(FrameConverter, DecodedFramesGoIntoTheirRectangleAndNothingBeside)
{
    constexpr int kWidth = 340, kHeight = 40;
    ff::FramePtr decoded(av_frame_alloc());
    decoded->format = AV_PIX_FMT_YUV420P;
    decoded->width = kWidth;
    decoded->height = kHeight;
    ASSERT_EQ(av_frame_get_buffer(decoded.get(), 0), 0);
    for (int y = 0; y < kHeight; ++y)
        std::memset(decoded->data[0] + y * decoded->linesize[0], 81, kWidth); // red
    for (int y = 0; y < kHeight / 2; ++y) {
        std::memset(decoded->data[1] + y * decoded->linesize[1], 90, kWidth / 2);
        std::memset(decoded->data[2] + y * decoded->linesize[2], 240, kWidth / 2);
    }
    const auto frame = YuvFrame::adopt(decoded.release());
    YuvFrameConverter converter;

    constexpr uint8_t kUntouched = 0xA5;
    constexpr int kLeft = 6, kTop = 1, kMargin = 24;
    struct Case {
        int width, height, outWidth, outHeight;
    };
    std::vector<Case> cases;
    for (int w = 2; w <= 40; ++w)
        cases.push_back({ w, 9, w, 9 }); // as decoded
    for (int w : { 318, 322, 326, 330, 334 })
        cases.push_back({ w, 16, w, 16 });
    for (int w : { 30, 158, 206, 318 })
        cases.push_back({ 100, 20, w, 25 }); // scaled
    for (const auto& c : cases)
        for (const int right : { 0, 48 }) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " into "
                + std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight) + ", "
                + std::to_string(right) + " pixels to the right");
            // The rectangle ends `right` pixels before the end of its rows and at the picture's
            // last row, with room to see what lands past either.
            const int stride = (kLeft + c.outWidth + right) * 4;
            std::vector<uint8_t> picture(
                std::size_t(stride) * (kTop + c.outHeight + 2) + kMargin * 4, kUntouched);
            ASSERT_TRUE(converter.toBgra(*frame, 0, 0, c.width, c.height,
                picture.data() + kTop * stride + kLeft * 4, stride, c.outWidth, c.outHeight,
                c.outWidth + right));
            int stray = 0, drawn = 0;
            for (std::size_t i = 0; i < picture.size(); i += 4) {
                const int x = int(i % stride) / 4, y = int(i / stride);
                const bool inside
                    = x >= kLeft && x < kLeft + c.outWidth && y >= kTop && y < kTop + c.outHeight;
                if (!inside)
                    stray += picture[i] != kUntouched || picture[i + 3] != kUntouched;
                else
                    drawn += picture[i + 2] > 200 && picture[i + 1] < 60 && picture[i + 3] == 255;
            }
            EXPECT_EQ(stray, 0);
            EXPECT_EQ(drawn, c.outWidth * c.outHeight);
        }
}
