/*
 * Reduces a stream's rotation to 0 to 3 clockwise quarter turns and copies decoded pictures turned
 * by that many. of() reads the display matrix or the "rotate" tag, quarterTurns() rounds the
 * angle, and clockwise() brings it into range. turned() handles a whole frame: it passes each
 * plane to turnPlane(), which picks a turnPixels() built for the pixel size. A format that
 * movable() refuses goes through movableCopy() first and then through turned() again. The source
 * frame is left as it was.
 */
#include "platform/ffmpeg/DisplayRotation.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv::platform {

namespace {

// Whole quarter turns clockwise for an angle in degrees clockwise; nothing for another angle.
int quarterTurns(double clockwiseDegrees)
{
    // av_display_rotation_get answers NaN for a singular matrix, and strtod accepts "nan" and
    // "inf"; none of these may reach the cast to int.
    if (!std::isfinite(clockwiseDegrees))
        return 0;
    // One degree of slack: 90.5 gives 1 quarter and passes, while 45 rounds to 1 quarter but lies
    // 45 degrees off and counts as no turn.
    const double quarters = std::round(clockwiseDegrees / 90);
    if (std::abs(clockwiseDegrees - quarters * 90) > 1)
        return 0;
    // The remainder is taken before the cast so that a huge angle still fits an int. It keeps its
    // sign: -90 gives -1, which clockwise() makes 3.
    return static_cast<int>(std::fmod(quarters, 4));
}

// Whether the format's pixels can be moved one by one: every plane a grid of whole pixels, and
// chroma halved alike in both directions (so a turned picture keeps its format).
bool movable(const AVPixFmtDescriptor& desc)
{
    // Hardware frames have no plain planes to read, bit-packed pixels need not start on a byte, a
    // palette is no picture, and a Bayer sample's colour depends on where it lies.
    if (desc.flags
        & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL
            | AV_PIX_FMT_FLAG_BAYER))
        return false;
    // 4:2:0 halves both ways and stays 4:2:0 when turned; 4:2:2 halves only the width, and turned
    // it would need chroma halved in height.
    if (desc.log2_chroma_w != desc.log2_chroma_h)
        return false;
    for (int c = 0; c < desc.nb_components; ++c)
        if (desc.comp[c].step <= 0)
            return false;
    return true;
}

bool isChroma(const AVPixFmtDescriptor& desc, int component)
{
    return !(desc.flags & AV_PIX_FMT_FLAG_RGB) && desc.nb_components >= 3
        && (component == 1 || component == 2);
}

// `frame` in a format whose pixels can be moved: full-resolution chroma of the same depth and
// range, or BGRA for RGB.
ff::FramePtr movableCopy(const AVFrame& frame, const AVPixFmtDescriptor& desc)
{
    const bool rgb = desc.flags & AV_PIX_FMT_FLAG_RGB;
    const bool alpha = desc.flags & AV_PIX_FMT_FLAG_ALPHA;
    const bool deep = desc.comp[0].depth > 8;
    AVPixelFormat target = AV_PIX_FMT_BGRA;
    if (!rgb)
        target = alpha ? (deep ? AV_PIX_FMT_YUVA444P16 : AV_PIX_FMT_YUVA444P)
                       : (deep ? AV_PIX_FMT_YUV444P16 : AV_PIX_FMT_YUV444P);
    ff::SwsPtr sws(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format),
        frame.width, frame.height, target, SWS_POINT, nullptr, nullptr, nullptr));
    ff::FramePtr out(av_frame_alloc());
    if (!sws || !out)
        return nullptr;
    const std::string name = desc.name ? desc.name : "";
    const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG || name.rfind("yuvj", 0) == 0;
    if (!rgb) {
        // The same matrix and range in and out: only the chroma's resolution changes.
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(sws.get(), coefficients, fullRange ? 1 : 0, coefficients,
            fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    }
    out->format = target;
    out->width = frame.width;
    out->height = frame.height;
    if (av_frame_get_buffer(out.get(), 0) < 0 || av_frame_copy_props(out.get(), &frame) < 0)
        return nullptr;
    // Set after av_frame_copy_props, which would overwrite it: a yuvj source may tell its range
    // only by its format, and the 4:4:4 target's format no longer does.
    if (fullRange && !rgb)
        out->color_range = AVCOL_RANGE_JPEG;
    if (sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, out->data, out->linesize)
        <= 0)
        return nullptr;
    return out;
}

template <int Fixed>
void turnPixels(int turns, const uint8_t* source, int sourceStride, int width, int height,
    int bytesPerPixel, uint8_t* target, int targetStride)
{
    // A size known at compile time lets memcpy become a plain load and store; Fixed 0 takes the
    // size at run time.
    const int bytes = Fixed > 0 ? Fixed : bytesPerPixel;
    // In tiles, so that the target's rows written down a column stay in the cache.
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < height; y0 += kTile) {
        const int y1 = std::min(height, y0 + kTile);
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const int x1 = std::min(width, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = source + std::ptrdiff_t(y) * sourceStride;
                for (int x = x0; x < x1; ++x) {
                    int tx = x, ty = y;
                    // In a 1920 × 1080 plane the pixel at (0, 0) goes to (1079, 0) for one turn,
                    // the top right corner, and to (0, 1919) for three, the bottom left.
                    if (turns == 1) {
                        tx = height - 1 - y;
                        ty = x;
                    } else if (turns == 2) {
                        tx = width - 1 - x;
                        ty = height - 1 - y;
                    } else if (turns == 3) {
                        tx = y;
                        ty = width - 1 - x;
                    }
                    std::memcpy(
                        target + std::ptrdiff_t(ty) * targetStride + std::ptrdiff_t(tx) * bytes,
                        row + std::ptrdiff_t(x) * bytes, std::size_t(bytes));
                }
            }
        }
    }
}

} // namespace

DisplayRotation DisplayRotation::clockwise(int quarterTurns)
{
    DisplayRotation rotation;
    // % keeps the sign in C++, so 4 is added: -1 gives 3 and 5 gives 1.
    rotation.m_turns = ((quarterTurns % 4) + 4) % 4;
    return rotation;
}

DisplayRotation DisplayRotation::of(const AVStream* stream)
{
    if (!stream)
        return {};
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A matrix of full size settles the turn even when it yields none; the tag is then not looked
    // at.
    if (matrix && size >= 9 * sizeof(int32_t)) {
        // The matrix tells the anticlockwise turn.
        return clockwise(
            quarterTurns(-av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix))));
    }
    // Older files and demuxers: degrees clockwise.
    if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        char* end = nullptr;
        const double degrees = std::strtod(tag->value, &end);
        if (end != tag->value && *end == '\0')
            return clockwise(quarterTurns(degrees));
    }
    return {};
}

std::pair<int, int> DisplayRotation::shownSize(int width, int height) const
{
    return swapsSides() ? std::pair { height, width } : std::pair { width, height };
}

void DisplayRotation::turnPlane(const uint8_t* source, int sourceStride, int width, int height,
    int bytesPerPixel, uint8_t* target, int targetStride) const
{
    switch (bytesPerPixel) {
    case 1:
        turnPixels<1>(m_turns, source, sourceStride, width, height, 1, target, targetStride);
        break;
    case 2:
        turnPixels<2>(m_turns, source, sourceStride, width, height, 2, target, targetStride);
        break;
    case 4:
        turnPixels<4>(m_turns, source, sourceStride, width, height, 4, target, targetStride);
        break;
    default:
        turnPixels<0>(
            m_turns, source, sourceStride, width, height, bytesPerPixel, target, targetStride);
        break;
    }
}

ff::FramePtr DisplayRotation::turned(const AVFrame& frame) const
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    if (!desc || frame.width <= 0 || frame.height <= 0)
        return nullptr;
    if (!movable(*desc)) {
        ff::FramePtr copy = movableCopy(frame, *desc);
        // One level deep at most, as each format movableCopy() converts to is movable.
        return copy ? turned(*copy) : nullptr;
    }
    ff::FramePtr out(av_frame_alloc());
    if (!out)
        return nullptr;
    const auto [width, height] = shownSize(frame.width, frame.height);
    out->format = frame.format;
    out->width = width;
    out->height = height;
    if (av_frame_get_buffer(out.get(), 0) < 0 || av_frame_copy_props(out.get(), &frame) < 0)
        return nullptr;
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(frame.format));
    for (int plane = 0; plane < planes; ++plane) {
        int bytes = 0;
        bool chroma = false;
        for (int c = 0; c < desc->nb_components; ++c) {
            if (desc->comp[c].plane != plane)
                continue;
            // Components that share a plane move together: NV12's U and V both have step 2 in
            // plane 1, so bytes is 2 and each pair stays whole.
            bytes = std::max(bytes, desc->comp[c].step);
            chroma = chroma || isChroma(*desc, c);
        }
        // Rounded up for odd sizes: a 5 × 3 picture in 4:2:0 has 3 × 2 chroma, and turned to 3 × 5
        // it has 2 × 3.
        const int planeWidth
            = chroma ? AV_CEIL_RSHIFT(frame.width, desc->log2_chroma_w) : frame.width;
        const int planeHeight
            = chroma ? AV_CEIL_RSHIFT(frame.height, desc->log2_chroma_h) : frame.height;
        turnPlane(frame.data[plane], frame.linesize[plane], planeWidth, planeHeight, bytes,
            out->data[plane], out->linesize[plane]);
    }
    return out;
}

} // namespace qv::platform
