#pragma once
// The outlined arrow rasterised once per pixel size and device pixel ratio and kept, with its
// tip at (0, 0) of the sprite's pixel space (on a pixel corner), ready to be moved by a
// fraction of a pixel, shadowed and blurred. Two looks:
// - the preview's: the outline framed in an edge × edge square of logical points, a white
//   outline 3 points wide under a black one 1.5 points wide (mitred, as centred strokes) and a
//   white fill, rasterised at the device pixel ratio;
// - the export's: the outline at a design size (128) with a white outline 3/24 of it wide under
//   a black one half as wide (round joins) and a white fill, scaled to the output's pixels.
// Sizes are kept to 1/64 pixel, and at most 1024 pixels (a larger cursor is drawn at that size
// instead of allocating without bound); the least recently used of more than 32 sprites is
// dropped. A returned sprite stays valid until the next call.
//
// Thread: one consumer on one thread (the preview on the main thread, the compositor on its
// render queue); no locks, nothing shared.

#include "editing/SpriteBuffer.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace qv {

class CursorSpriteCache {
public:
    static constexpr double kExportDesignSize = 128;
    static constexpr double kExportMarginFraction = 0.15;

    // The preview's arrow for a square of `edgePoints` logical points at `devicePixelRatio`.
    const SpriteBuffer& previewArrow(double edgePoints, double devicePixelRatio);
    // The export's arrow with each design unit `pixelScale` output pixels (the cursor frame
    // size over the design size).
    const SpriteBuffer& exportArrow(double pixelScale);

    // Rasterisations without the cache. The export's at scale 1 is the design-size drawing with
    // the margin on each side, the tip on the pixel corner nearest outside it (20 pixels in for
    // 128 and 0.15).
    static SpriteBuffer rasterizePreviewArrow(double edgePixels, double devicePixelRatio);
    static SpriteBuffer rasterizeExportArrow(double pixelScale,
        double designSize = kExportDesignSize, double marginFraction = kExportMarginFraction);

    // How many sprites were rasterised (not found in the cache) so far.
    int rasterizations() const { return m_rasterizations; }

private:
    struct Entry {
        int kind = 0;
        std::int64_t sizeKey = 0;
        std::int64_t ratioKey = 0;
        std::uint64_t lastUse = 0;
        SpriteBuffer sprite;
    };

    const SpriteBuffer& find(int kind, double size, double ratio);

    std::vector<Entry> m_entries;
    std::uint64_t m_clock = 0;
    int m_rasterizations = 0;
};

} // namespace qv
