#pragma once
// Converts BGRA pictures (QImage RGB32 or ARGB32 premultiplied rows, alpha ignored) into
// planar 4:2:0 frames with the BT.709 matrix in limited range, the way the movie writer tags
// its files, scaling when the size differs. Each export worker owns one, so conversions run in
// parallel beside the encoder. The frames it makes come from a pool, its own or one it shares
// with the other workers of an export: the encoder hands their memory back as soon as it has
// read them, so a 1080p picture costs no fresh pages. A pool keeps as many frames as were ever
// out at once; shared, that is the export's count, not the sum of each worker's. The pool
// lasts as long as a converter that uses it or any frame made from it.
//
// Thread: one owner at a time; a shared pool from any thread.

#include "platform/ffmpeg/YuvFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SwsContext;
struct AVBufferPool;

namespace qv::platform {

class YuvFrameConverter {
public:
    // Frames for several converters; opaque outside the platform layer.
    class FramePool;
    static std::shared_ptr<FramePool> makeFramePool();

    // With its own pool, or with `pool` shared with other converters.
    explicit YuvFrameConverter(std::shared_ptr<FramePool> pool = nullptr);
    ~YuvFrameConverter();
    YuvFrameConverter(const YuvFrameConverter&) = delete;
    YuvFrameConverter& operator=(const YuvFrameConverter&) = delete;

    // A frame of `outWidth` × `outHeight` (evened down) from the picture; null when the sizes
    // are not positive or memory runs out.
    std::shared_ptr<const YuvFrame> convert(
        const std::uint8_t* bgra, int stride, int width, int height, int outWidth, int outHeight);

    // A decoded frame as the encoder takes it, without going through BGRA: the frame itself
    // when it is already planar 4:2:0 of `width` × `height` with the BT.709 matrix in limited
    // range; its colours carried over to BT.709 when it is BT.601 or untagged (which the
    // conversion to BGRA reads as BT.601). Null for anything else (other formats, sizes, full
    // range, other matrices): those take the way through BGRA.
    std::shared_ptr<const YuvFrame> encoderFrame(const YuvFrame& frame, int width, int height);

    // The other way: the part (x, y, width, height) of a decoded frame into BGRA rows at
    // `bgra` (opaque: alpha 255), scaled to `outWidth` × `outHeight`, with the frame's own colour
    // matrix and range (BT.601 when it has none). The part is moved to even pixels where the
    // frame's chroma needs it. `rowRoom` is the pixels each row holds from `bgra` (at least
    // `outWidth`): nothing past `outWidth` changes, but where there is room the conversion
    // writes the rows in place. False when the frame or the sizes cannot be converted.
    bool toBgra(const YuvFrame& frame, int x, int y, int width, int height, std::uint8_t* bgra,
        int stride, int outWidth, int outHeight, int rowRoom = 0);

    // A frame of `outWidth` × `outHeight` for the encoder whose rectangle (dx, dy, dw, dh)
    // holds the part (x, y, width, height) of a decoded frame scaled in 4:2:0 as `toBgra`
    // scales it, its colours carried over as `encoderFrame` does; the rest is left for the
    // caller to fill (`fromBgra`), and the chroma samples the rectangle's edges share with it
    // too. Null for what `encoderFrame` refuses (other formats, full range, other matrices),
    // for a rectangle outside the frame, and when memory runs out.
    std::shared_ptr<YuvFrame> scaledInto(const YuvFrame& frame, int x, int y, int width, int height,
        int outWidth, int outHeight, int dx, int dy, int dw, int dh);

    // Between a frame for the encoder (BT.709, limited range) and a BGRA picture of its size,
    // the rectangle (x, y, width, height) of each, on the even grid: `fromBgra` as `convert`
    // does, `toBgra709` with each chroma sample on its 2 × 2 pixels (opaque), so that a round
    // trip gives the frame back within a code or two.
    static void fromBgra(
        const std::uint8_t* bgra, int stride, YuvFrame& frame, int x, int y, int width, int height);
    static void toBgra709(
        const YuvFrame& frame, int x, int y, int width, int height, std::uint8_t* bgra, int stride);

private:
    bool scaledOffGrid(const std::uint8_t* const source[4], const int sourceStride[4],
        int sourceHeight, AVFrame& frame, int dx, int dy, int dw, int dh, bool fullChroma);
    // A frame for the encoder from the pool (`frame` is its pictures, to fill); null when
    // memory runs out.
    std::shared_ptr<YuvFrame> pooledFrame(int width, int height, AVFrame*& frame);

    SwsContext* m_sws = nullptr;
    int m_inWidth = 0, m_inHeight = 0, m_outWidth = 0, m_outHeight = 0;
    SwsContext* m_back = nullptr; // for toBgra
    int m_backKey[8] = {};
    SwsContext* m_planar = nullptr; // for scaledInto
    int m_planarKey[5] = {};
    std::vector<std::uint8_t> m_offGrid; // scaledInto's rows off the frame's chroma grid
    std::vector<int> m_columns; // and their chroma samples under the frame's
    std::vector<std::uint8_t> m_bgraRows; // toBgra's rows for widths off libswscale's block
    std::vector<std::uint8_t> m_spill; // what toBgra's blocks write over past each row
    std::vector<std::int16_t> m_lumaChange; // a row's, for encoderFrame
    std::shared_ptr<FramePool> m_pool;
};

} // namespace qv::platform
