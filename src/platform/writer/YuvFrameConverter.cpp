#include "platform/writer/YuvFrameConverter.h"

#include "platform/ffmpeg/FFmpegHandles.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace qv::platform {

namespace {

constexpr int kAlign = 64; // row starts for SIMD
constexpr int kBgraBlock = 16; // pixels libswscale writes at a time, at most

constexpr int kMatrixBits = 14; // fixed point of the change of matrix below

// The change from BT.601 to BT.709 colours in limited range, as the conversion through RGB
// does it: luma moves by a part of each chroma difference, chroma is a mix of both chroma
// differences (grey stays grey). Fixed point, 1 << kMatrixBits.
struct Rematrix {
    int yFromU, yFromV, uFromU, uFromV, vFromU, vFromV;
};

Rematrix bt601ToBt709()
{
    using Triple = std::array<double, 3>;
    // y in 0...1, pb and pr in -0.5...0.5; (kr, kb) are a matrix's luma weights of red and blue.
    const auto toRgb = [](double kr, double kb, const Triple& ypp) {
        const double r = ypp[0] + 2 * (1 - kr) * ypp[2], b = ypp[0] + 2 * (1 - kb) * ypp[1];
        return Triple { r, (ypp[0] - kr * r - kb * b) / (1 - kr - kb), b };
    };
    const auto fromRgb = [](double kr, double kb, const Triple& rgb) {
        const double y = kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2];
        return Triple { y, (rgb[2] - y) / (2 * (1 - kb)), (rgb[0] - y) / (2 * (1 - kr)) };
    };
    const auto convert
        = [&](const Triple& ypp) { return fromRgb(0.2126, 0.0722, toRgb(0.299, 0.114, ypp)); };
    const Triple pb = convert({ 0, 1, 0 }), pr = convert({ 0, 0, 1 });
    const auto fixed = [](double k) { return int(std::lround(k * (1 << kMatrixBits))); };
    const double lumaPerChroma = 219.0 / 224.0; // the code ranges' steps
    return { fixed(pb[0] * lumaPerChroma), fixed(pr[0] * lumaPerChroma), fixed(pb[1]), fixed(pr[1]),
        fixed(pb[2]), fixed(pr[2]) };
}

std::uint8_t clampByte(int value)
{
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Writes `in` (4:2:0, even sizes, pointers at the top left of the part) into `out` with the
// matrix applied: chroma from both chroma differences, luma moved by the change of the chroma
// sample over it. `in` may be `out`. Loops the compiler vectorises.
void rematrix(const std::uint8_t* const in[3], const int inStride[3], std::uint8_t* const out[3],
    const int outStride[3], int width, int height, const Rematrix& m,
    std::vector<std::int16_t>& delta)
{
    // The coefficients in locals and each step in a loop of its own: byte stores may alias
    // anything, which kept every loop but the last from vectors.
    const int yu = m.yFromU, yv = m.yFromV, uu = m.uFromU, uv = m.uFromV, vu = m.vFromU,
              vv = m.vFromV;
    const int chroma = width / 2;
    delta.resize(static_cast<std::size_t>(width + 3 * chroma));
    std::int16_t* change = delta.data();
    std::int16_t* newU = change + width;
    std::int16_t* newV = newU + chroma;
    std::int16_t* step = newV + chroma;
    const int half = 1 << (kMatrixBits - 1);
    for (int cy = 0; cy < height / 2; ++cy) {
        const std::uint8_t* u = in[1] + std::ptrdiff_t(cy) * inStride[1];
        const std::uint8_t* v = in[2] + std::ptrdiff_t(cy) * inStride[2];
        for (int cx = 0; cx < chroma; ++cx) {
            const int du = u[cx] - 128, dv = v[cx] - 128;
            newU[cx] = static_cast<std::int16_t>(128 + ((uu * du + uv * dv + half) >> kMatrixBits));
            newV[cx] = static_cast<std::int16_t>(128 + ((vu * du + vv * dv + half) >> kMatrixBits));
            step[cx] = static_cast<std::int16_t>((yu * du + yv * dv + half) >> kMatrixBits);
        }
        std::uint8_t* outU = out[1] + std::ptrdiff_t(cy) * outStride[1];
        std::uint8_t* outV = out[2] + std::ptrdiff_t(cy) * outStride[2];
        for (int cx = 0; cx < chroma; ++cx) {
            outU[cx] = clampByte(newU[cx]);
            outV[cx] = clampByte(newV[cx]);
        }
        for (int cx = 0; cx < chroma; ++cx) {
            change[2 * cx] = step[cx];
            change[2 * cx + 1] = step[cx];
        }
        for (int y = 2 * cy; y < 2 * cy + 2; ++y) {
            const std::uint8_t* luma = in[0] + std::ptrdiff_t(y) * inStride[0];
            std::uint8_t* outLuma = out[0] + std::ptrdiff_t(y) * outStride[0];
            for (int x = 0; x < width; ++x) {
                // In 16-bit lanes: twice the pixels a vector.
                const auto sum = static_cast<std::int16_t>(luma[x] + change[x]);
                outLuma[x] = static_cast<std::uint8_t>(std::clamp<std::int16_t>(sum, 0, 255));
            }
        }
    }
}

// BGRA rows (full range) into 4:2:0 with the BT.709 matrix in limited range, each chroma
// sample from the average of its 2 × 2 pixels: one pass in 16-bit lanes (coefficients with 8
// fraction bits, within a code of the exact value) that the compiler vectorises, several times
// faster than libswscale's general path for this pair of formats. Even sizes; `bgra` and
// `out` point at the top left of the part.
void bgraToBt709(const std::uint8_t* bgra, int stride, std::uint8_t* const out[3],
    const int outStride[3], int width, int height)
{
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    const auto fixed = [](double value) { return int(std::lround(value * 256)); };
    const double ys = 219.0 / 255, cs = 224.0 / 255 / 2;
    const std::uint16_t yr = fixed(kr * ys), yg = fixed(kg * ys), yb = fixed(kb * ys);
    const std::int16_t ur = fixed(-kr / (1 - kb) * cs), ug = fixed(-kg / (1 - kb) * cs);
    const std::int16_t vg = fixed(-kg / (1 - kr) * cs), vb = fixed(-kb / (1 - kr) * cs);
    const std::int16_t ub = fixed(cs), vr = ub;
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* top = bgra + std::ptrdiff_t(y) * stride;
        const std::uint8_t* bottom = top + stride;
        std::uint8_t* lumaTop = out[0] + std::ptrdiff_t(y) * outStride[0];
        std::uint8_t* lumaBottom = lumaTop + outStride[0];
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* a = top + 4 * x;
            const std::uint8_t* b = bottom + 4 * x;
            lumaTop[x] = std::uint8_t(
                std::uint16_t(yr * a[2] + yg * a[1] + yb * a[0] + (16 << 8) + 128) >> 8);
            lumaBottom[x] = std::uint8_t(
                std::uint16_t(yr * b[2] + yg * b[1] + yb * b[0] + (16 << 8) + 128) >> 8);
        }
        std::uint8_t* u = out[1] + std::ptrdiff_t(y / 2) * outStride[1];
        std::uint8_t* v = out[2] + std::ptrdiff_t(y / 2) * outStride[2];
        for (int cx = 0; cx < width / 2; ++cx) {
            const std::uint8_t* a = top + 8 * cx;
            const std::uint8_t* b = bottom + 8 * cx;
            const std::uint16_t sb = (a[0] + a[4] + b[0] + b[4] + 2) >> 2;
            const std::uint16_t sg = (a[1] + a[5] + b[1] + b[5] + 2) >> 2;
            const std::uint16_t sr = (a[2] + a[6] + b[2] + b[6] + 2) >> 2;
            // Within 0...65535 (the negative terms stay under 128 << 8): exact in 16 bits.
            u[cx]
                = std::uint8_t(std::uint16_t(ur * sr + ug * sg + ub * sb + (128 << 8) + 128) >> 8);
            v[cx]
                = std::uint8_t(std::uint16_t(vr * sr + vg * sg + vb * sb + (128 << 8) + 128) >> 8);
        }
    }
}

// 4:2:0 with the BT.709 matrix in limited range into opaque BGRA rows (full range), each chroma
// sample on its 2 × 2 pixels: the inverse of bgraToBt709 within rounding. Fixed point with 16
// fraction bits; even sizes, pointers at the top left of the part.
void bt709ToBgra(const std::uint8_t* const in[3], const int inStride[3], std::uint8_t* bgra,
    int stride, int width, int height)
{
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    const auto fixed = [](double value) { return int(std::lround(value * 65536)); };
    const double ys = 255.0 / 219, cs = 255.0 / 224;
    const int ky = fixed(ys), rv = fixed(2 * (1 - kr) * cs), bu = fixed(2 * (1 - kb) * cs);
    const int gu = fixed(2 * kb * (1 - kb) / kg * cs), gv = fixed(2 * kr * (1 - kr) / kg * cs);
    const int half = 1 << 15;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* luma = in[0] + std::ptrdiff_t(y) * inStride[0];
        const std::uint8_t* u = in[1] + std::ptrdiff_t(y / 2) * inStride[1];
        const std::uint8_t* v = in[2] + std::ptrdiff_t(y / 2) * inStride[2];
        std::uint8_t* line = bgra + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int l = (luma[x] - 16) * ky + half;
            const int du = u[x / 2] - 128, dv = v[x / 2] - 128;
            line[4 * x] = clampByte((l + bu * du) >> 16);
            line[4 * x + 1] = clampByte((l - gu * du - gv * dv) >> 16);
            line[4 * x + 2] = clampByte((l + rv * dv) >> 16);
            line[4 * x + 3] = 255;
        }
    }
}

// The planes of `frame` from the pixel (x, y) on (even); four, as libswscale reads.
struct PlanesAt {
    std::uint8_t* data[4];
    int stride[4];
    PlanesAt(const AVFrame& frame, int x, int y)
        : data { frame.data[0] + std::ptrdiff_t(y) * frame.linesize[0] + x,
            frame.data[1] + std::ptrdiff_t(y / 2) * frame.linesize[1] + x / 2,
            frame.data[2] + std::ptrdiff_t(y / 2) * frame.linesize[2] + x / 2, nullptr }
        , stride { frame.linesize[0], frame.linesize[1], frame.linesize[2], 0 }
    {
    }
};

bool onEvenGrid(const AVFrame& frame, int x, int y, int width, int height)
{
    return x >= 0 && y >= 0 && width > 0 && height > 0 && x % 2 == 0 && y % 2 == 0 && width % 2 == 0
        && height % 2 == 0 && x + width <= frame.width && y + height <= frame.height;
}

// Whether a decoded frame's colours reach the encoder by rematrix (BT.601 or untagged, which
// the conversion to BGRA reads as BT.601) rather than as they are (BT.709).
bool readsAsBt601(const AVFrame& frame)
{
    return frame.colorspace == AVCOL_SPC_UNSPECIFIED || frame.colorspace == AVCOL_SPC_BT470BG
        || frame.colorspace == AVCOL_SPC_SMPTE170M;
}

void tagBt709(AVFrame& frame)
{
    frame.color_range = AVCOL_RANGE_MPEG;
    frame.colorspace = AVCOL_SPC_BT709;
    frame.color_primaries = AVCOL_PRI_BT709;
    frame.color_trc = AVCOL_TRC_BT709;
}

} // namespace

// One size of frame at a time: a new size starts a new pool, and the old one closes once its
// last frame has gone back to it.
class YuvFrameConverter::FramePool {
public:
    // The buffer of one frame of `bytes`, from the pool for frames of `width` × `height`, and
    // that pool (which the frame holds); null when memory runs out.
    std::pair<AVBufferRef*, std::shared_ptr<AVBufferPool>> take(
        int width, int height, std::size_t bytes)
    {
        std::shared_ptr<AVBufferPool> pool;
        {
            std::lock_guard lock(m_mutex);
            if (!m_pool || width != m_width || height != m_height) {
                // Each frame holds the pool it came from, which closes with the last of them
                // (or with this) once every picture has gone back through the pool's lock.
                // Closed by FFmpeg's own count, which ThreadSanitizer cannot see, a close here
                // while the writer hands a picture back looked unordered with that hand-back.
                m_pool.reset(av_buffer_pool_init(bytes, nullptr),
                    [](AVBufferPool* p) { av_buffer_pool_uninit(&p); });
                if (!m_pool)
                    return {};
                m_width = width;
                m_height = height;
            }
            pool = m_pool;
        }
        return { av_buffer_pool_get(pool.get()), pool };
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<AVBufferPool> m_pool; // frames of m_width × m_height
    int m_width = 0, m_height = 0;
};

std::shared_ptr<YuvFrameConverter::FramePool> YuvFrameConverter::makeFramePool()
{
    return std::make_shared<FramePool>();
}

YuvFrameConverter::YuvFrameConverter(std::shared_ptr<FramePool> pool)
    : m_pool(pool ? std::move(pool) : makeFramePool())
{
}

YuvFrameConverter::~YuvFrameConverter()
{
    sws_freeContext(m_sws);
    sws_freeContext(m_back);
    sws_freeContext(m_planar);
}

std::shared_ptr<YuvFrame> YuvFrameConverter::pooledFrame(int width, int height, AVFrame*& frame)
{
    const int lumaStride = FFALIGN(width, kAlign);
    const int chromaStride = FFALIGN((width + 1) / 2, kAlign);
    const int chromaHeight = (height + 1) / 2;
    const std::size_t lumaBytes = std::size_t(lumaStride) * height;
    const std::size_t chromaBytes = std::size_t(chromaStride) * chromaHeight;
    auto [buffer, pool] = m_pool->take(width, height, lumaBytes + 2 * chromaBytes + kAlign);
    if (!buffer)
        return nullptr;
    frame = av_frame_alloc();
    if (!frame) {
        av_buffer_unref(&buffer);
        return nullptr;
    }
    auto result = YuvFrame::adopt(frame, std::move(pool));
    frame->buf[0] = buffer;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->data[0] = frame->buf[0]->data;
    frame->data[1] = frame->data[0] + lumaBytes;
    frame->data[2] = frame->data[1] + chromaBytes;
    frame->linesize[0] = lumaStride;
    frame->linesize[1] = chromaStride;
    frame->linesize[2] = chromaStride;
    tagBt709(*frame);
    return result;
}

std::shared_ptr<const YuvFrame> YuvFrameConverter::encoderFrame(
    const YuvFrame& source, int width, int height)
{
    const AVFrame* in = source.frame();
    if (!in || in->format != AV_PIX_FMT_YUV420P || in->width != width || in->height != height
        || width % 2 != 0 || height % 2 != 0 || in->color_range == AVCOL_RANGE_JPEG || !in->buf[0])
        return nullptr;
    if (in->colorspace == AVCOL_SPC_BT709) {
        // The same pictures under a frame of our own: none of the decoder's frame type, flags
        // or side data reaches the encoder.
        AVFrame* frame = av_frame_alloc();
        if (!frame)
            return nullptr;
        auto result = YuvFrame::adopt(frame);
        frame->format = in->format;
        frame->width = width;
        frame->height = height;
        for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
            frame->data[i] = in->data[i];
            frame->linesize[i] = in->linesize[i];
            if (in->buf[i] && !(frame->buf[i] = av_buffer_ref(in->buf[i])))
                return nullptr;
        }
        tagBt709(*frame);
        return result;
    }
    if (!readsAsBt601(*in))
        return nullptr;
    static const Rematrix matrix = bt601ToBt709();
    AVFrame* frame = nullptr;
    auto result = pooledFrame(width, height, frame);
    if (result)
        rematrix(in->data, in->linesize, frame->data, frame->linesize, width, height, matrix,
            m_lumaChange);
    return result;
}

std::shared_ptr<YuvFrame> YuvFrameConverter::scaledInto(const YuvFrame& source, int x, int y,
    int width, int height, int outWidth, int outHeight, int dx, int dy, int dw, int dh)
{
    const AVFrame* in = source.frame();
    if (!in || in->format != AV_PIX_FMT_YUV420P || in->color_range == AVCOL_RANGE_JPEG
        || (in->colorspace != AVCOL_SPC_BT709 && !readsAsBt601(*in)) || width <= 0 || height <= 0
        || outWidth % 2 != 0 || outHeight % 2 != 0 || dx < 0 || dy < 0 || dw <= 0 || dh <= 0
        || dx + dw > outWidth || dy + dh > outHeight)
        return nullptr;
    // Crop on the chroma grid, as toBgra does.
    x = std::clamp(x / 2 * 2, 0, in->width - 1);
    y = std::clamp(y / 2 * 2, 0, in->height - 1);
    width = std::clamp(width, 1, in->width - x);
    height = std::clamp(height, 1, in->height - y);
    // An odd size has as many chroma samples as half its pixels rounded up, which libswscale
    // scales by their own ratio, not the pixels': those are scaled at full size instead (as
    // the conversion to BGRA does) and averaged onto the frame's grid.
    const bool fullChroma = dw % 2 != 0 || dh % 2 != 0;
    const AVPixelFormat scaledFormat = fullChroma ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
    const int key[5] = { width, height, dw, dh, scaledFormat };
    if (!m_planar || !std::equal(std::begin(key), std::end(key), std::begin(m_planarKey))) {
        sws_freeContext(m_planar);
        const bool same = width == dw && height == dh;
        m_planar = sws_getContext(width, height, AV_PIX_FMT_YUV420P, dw, dh, scaledFormat,
            same ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_planar)
            return nullptr;
        std::copy(std::begin(key), std::end(key), std::begin(m_planarKey));
    }
    AVFrame* frame = nullptr;
    auto result = pooledFrame(outWidth, outHeight, frame);
    if (!result)
        return nullptr;
    const PlanesAt from(*in, x, y);
    // libswscale's vector output writes whole blocks past the end of a row (never past the
    // last rows'): into the rest of the row, or the start of the next, which are filled after.
    if (dx % 2 == 0 && dy % 2 == 0 && !fullChroma) {
        const PlanesAt to(*frame, dx, dy);
        if (sws_scale(m_planar, from.data, in->linesize, 0, height, to.data, to.stride) <= 0)
            return nullptr;
    } else if (!scaledOffGrid(
                   from.data, in->linesize, height, *frame, dx, dy, dw, dh, fullChroma)) {
        return nullptr;
    }
    if (in->colorspace != AVCOL_SPC_BT709) {
        static const Rematrix matrix = bt601ToBt709();
        const int left = dx & ~1, top = dy & ~1;
        const PlanesAt to(*frame, left, top);
        rematrix(to.data, to.stride, to.data, to.stride, ((dx + dw + 1) & ~1) - left,
            ((dy + dh + 1) & ~1) - top, matrix, m_lumaChange);
    }
    return result;
}

// A rectangle that starts on an odd pixel has its own chroma grid, a pixel off the frame's:
// its chroma scaled into rows of our own (a sample for each pixel, or for each 2 × 2), and each
// chroma sample of the frame the average of the samples of the pixels it stands for (those
// beside the rectangle take its nearest).
bool YuvFrameConverter::scaledOffGrid(const std::uint8_t* const source[4],
    const int sourceStride[4], int sourceHeight, AVFrame& frame, int dx, int dy, int dw, int dh,
    bool fullChroma)
{
    const int shift = fullChroma ? 0 : 1;
    const int cw = (dw + shift) >> shift, ch = (dh + shift) >> shift;
    // Luma straight into the frame (libswscale's blocks past each row land where the caller
    // fills after), chroma into rows of our own with room for those blocks.
    const int chromaStride = FFALIGN(cw, kAlign) + kAlign;
    const std::size_t chromaBytes = std::size_t(chromaStride) * ch;
    m_offGrid.resize(2 * chromaBytes + kAlign);
    auto* base = reinterpret_cast<std::uint8_t*>(
        FFALIGN(reinterpret_cast<std::uintptr_t>(m_offGrid.data()), std::uintptr_t(kAlign)));
    std::uint8_t* planes[4] = { frame.data[0] + std::ptrdiff_t(dy) * frame.linesize[0] + dx, base,
        base + chromaBytes, nullptr };
    const int strides[4] = { frame.linesize[0], chromaStride, chromaStride, 0 };
    if (sws_scale(m_planar, source, sourceStride, 0, sourceHeight, planes, strides) <= 0)
        return false;
    // The frame's chroma samples over the rectangle, and for each of their two pixels in a
    // direction the rectangle's sample it lies in.
    const int firstX = dx / 2, lastX = (dx + dw - 1) / 2;
    const int firstY = dy / 2, lastY = (dy + dh - 1) / 2;
    const auto sample = [shift](int pixel, int start, int count) {
        return std::clamp((pixel - start) >> shift, 0, count - 1);
    };
    m_columns.resize(std::size_t(lastX - firstX + 1) * 2);
    for (int i = firstX; i <= lastX; ++i) {
        m_columns[std::size_t(i - firstX) * 2] = sample(2 * i, dx, cw);
        m_columns[std::size_t(i - firstX) * 2 + 1] = sample(2 * i + 1, dx, cw);
    }
    for (int p = 1; p <= 2; ++p)
        for (int j = firstY; j <= lastY; ++j) {
            const std::uint8_t* upper
                = planes[p] + std::ptrdiff_t(sample(2 * j, dy, ch)) * chromaStride;
            const std::uint8_t* lower
                = planes[p] + std::ptrdiff_t(sample(2 * j + 1, dy, ch)) * chromaStride;
            std::uint8_t* out = frame.data[p] + std::ptrdiff_t(j) * frame.linesize[p];
            for (int i = firstX; i <= lastX; ++i) {
                const int a = m_columns[std::size_t(i - firstX) * 2];
                const int b = m_columns[std::size_t(i - firstX) * 2 + 1];
                out[i] = std::uint8_t((upper[a] + upper[b] + lower[a] + lower[b] + 2) >> 2);
            }
        }
    return true;
}

void YuvFrameConverter::fromBgra(
    const std::uint8_t* bgra, int stride, YuvFrame& frame, int x, int y, int width, int height)
{
    const AVFrame* out = frame.frame();
    if (!bgra || !out || !onEvenGrid(*out, x, y, width, height))
        return;
    const PlanesAt to(*out, x, y);
    bgraToBt709(
        bgra + std::ptrdiff_t(y) * stride + 4 * x, stride, to.data, to.stride, width, height);
}

void YuvFrameConverter::toBgra709(
    const YuvFrame& frame, int x, int y, int width, int height, std::uint8_t* bgra, int stride)
{
    const AVFrame* in = frame.frame();
    if (!bgra || !in || !onEvenGrid(*in, x, y, width, height))
        return;
    const PlanesAt from(*in, x, y);
    bt709ToBgra(
        from.data, from.stride, bgra + std::ptrdiff_t(y) * stride + 4 * x, stride, width, height);
}

bool YuvFrameConverter::toBgra(const YuvFrame& source, int x, int y, int width, int height,
    std::uint8_t* bgra, int stride, int outWidth, int outHeight, int rowRoom)
{
    const AVFrame* frame = source.frame();
    if (!frame || !bgra || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return false;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL))
        return false;
    // Crop on the chroma grid.
    const int stepX = 1 << descriptor->log2_chroma_w, stepY = 1 << descriptor->log2_chroma_h;
    x = std::clamp(x / stepX * stepX, 0, frame->width - 1);
    y = std::clamp(y / stepY * stepY, 0, frame->height - 1);
    width = std::clamp(width, 1, frame->width - x);
    height = std::clamp(height, 1, frame->height - y);
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709
        : frame->colorspace == AVCOL_SPC_BT2020_NCL || frame->colorspace == AVCOL_SPC_BT2020_CL
        ? SWS_CS_BT2020
        : SWS_CS_ITU601;
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P
        || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
    const int key[8] = { format, width, height, outWidth, outHeight, space, fullRange, 1 };
    if (!m_back || !std::equal(std::begin(key), std::end(key), std::begin(m_backKey))) {
        sws_freeContext(m_back);
        // Without SWS_ACCURATE_RND: a picture at its own size then takes libswscale's vector
        // conversion (0.5 ms at 1080p, seven times faster) and a scaled one its vector output,
        // within three codes of the exact rounding and almost always equal to it.
        const bool same = width == outWidth && height == outHeight;
        m_back = sws_getContext(width, height, format, outWidth, outHeight, AV_PIX_FMT_BGRA,
            same ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_back)
            return false;
        const int* coefficients = sws_getCoefficients(space);
        sws_setColorspaceDetails(
            m_back, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
        std::copy(std::begin(key), std::end(key), std::begin(m_backKey));
    }
    int planeStep[4] = {};
    for (int c = 0; c < descriptor->nb_components; ++c)
        planeStep[descriptor->comp[c].plane]
            = std::max(planeStep[descriptor->comp[c].plane], int(descriptor->comp[c].step));
    const uint8_t* planes[4] = {};
    for (int i = 0; i < 4 && frame->data[i]; ++i) {
        const bool chroma = (i == 1 || i == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
        const int px = chroma ? x >> descriptor->log2_chroma_w : x;
        const int py = chroma ? y >> descriptor->log2_chroma_h : y;
        planes[i] = frame->data[i] + py * frame->linesize[i] + px * planeStep[i];
    }
    // libswscale's vector code writes whole blocks of pixels: with a width that is not a
    // multiple of its block it writes past the end of each row, over the canvas beside the
    // picture, the start of the next row, or past the last row's end. Where each row has room
    // for that, what lies there is kept aside and put back (a few pixels a row); otherwise such
    // widths go through rows of our own, and only the picture is copied out of them.
    const bool whole = outWidth % kBgraBlock == 0;
    const int rowBytes = (outWidth / kBgraBlock + 2) * kBgraBlock * 4;
    const int spillBytes = rowBytes - outWidth * 4;
    const bool spillsInRow = !whole && rowRoom * 4 >= rowBytes;
    const bool direct = whole || spillsInRow;
    if (spillsInRow) {
        m_spill.resize(std::size_t(spillBytes) * std::size_t(outHeight));
        for (int row = 0; row < outHeight; ++row)
            std::memcpy(m_spill.data() + std::ptrdiff_t(row) * spillBytes,
                bgra + std::ptrdiff_t(row) * stride + outWidth * 4, std::size_t(spillBytes));
    } else if (!direct) {
        m_bgraRows.resize(std::size_t(rowBytes) * std::size_t(outHeight + 1));
    }
    uint8_t* out[1] = { direct ? bgra : m_bgraRows.data() };
    const int outStrides[1] = { direct ? stride : rowBytes };
    const bool converted
        = sws_scale(m_back, planes, frame->linesize, 0, height, out, outStrides) > 0;
    if (spillsInRow)
        for (int row = 0; row < outHeight; ++row)
            std::memcpy(bgra + std::ptrdiff_t(row) * stride + outWidth * 4,
                m_spill.data() + std::ptrdiff_t(row) * spillBytes, std::size_t(spillBytes));
    if (!converted)
        return false;
    if (!direct)
        for (int row = 0; row < outHeight; ++row)
            std::memcpy(bgra + std::ptrdiff_t(row) * stride,
                m_bgraRows.data() + std::ptrdiff_t(row) * rowBytes, std::size_t(outWidth) * 4);
    return true;
}

std::shared_ptr<const YuvFrame> YuvFrameConverter::convert(
    const std::uint8_t* bgra, int stride, int width, int height, int outWidth, int outHeight)
{
    outWidth &= ~1;
    outHeight &= ~1;
    if (!bgra || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return nullptr;
    if (width == outWidth && height == outHeight) {
        AVFrame* frame = nullptr;
        auto result = pooledFrame(width, height, frame);
        if (result)
            bgraToBt709(bgra, stride, frame->data, frame->linesize, width, height);
        return result;
    }
    if (!m_sws || width != m_inWidth || height != m_inHeight || outWidth != m_outWidth
        || outHeight != m_outHeight) {
        sws_freeContext(m_sws);
        m_sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, outWidth, outHeight,
            AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_sws)
            return nullptr;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB in, BT.709 limited range out, as the writer tags it.
        sws_setColorspaceDetails(m_sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        m_inWidth = width;
        m_inHeight = height;
        m_outWidth = outWidth;
        m_outHeight = outHeight;
    }
    AVFrame* frame = nullptr;
    auto result = pooledFrame(outWidth, outHeight, frame);
    if (!result)
        return nullptr;
    const uint8_t* planes[1] = { bgra };
    const int strides[1] = { stride };
    sws_scale(m_sws, planes, strides, 0, height, frame->data, frame->linesize);
    return result;
}

} // namespace qv::platform
