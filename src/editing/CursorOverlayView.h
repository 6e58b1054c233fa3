#pragma once
// The recorded cursor over the trimmer window's video preview, drawn from the preview's paint
// event: the cursor state of the editor's current time from the window's renderer cache, the
// arrow sized to the container's height, its tip placed on the recorded position inside the
// rectangle where the video is shown, with its shadow and, while the cursor moves fast, a blur.
// Not a widget: the window's preview owns one (both of its previews may share it) and calls
// paint() with its painter; clearCache() when the window disappears.
//
// Thread: the main thread; the caches it owns are used only there.

#include "editing/CursorRendererCache.h"
#include "editing/CursorSpriteCache.h"
#include "model/CursorOverlayFitMode.h"
#include "model/CursorState.h"
#include "platform/core/Geometry.h"

#include <optional>

class QPainter;

namespace qv {

class PerformanceProfiler;

class CursorOverlayView {
public:
    struct Input {
        double currentTime = 0; // seconds of the recording
        CursorOverlayData data;
        // Pixel size of the recorded video: positions are mapped into the rectangle where it is
        // fitted in the container; without it, onto the whole container.
        std::optional<platform::Size> sourceVideoSize;
        CursorOverlayFitMode fitMode = CursorOverlayFitMode::aspectFill;
    };

    CursorOverlayView();
    CursorOverlayView(PerformanceProfiler& profiler, CursorRendererCache::Clock clock);

    // Draws into a container of `containerSize` logical pixels at the painter's origin. The
    // state is computed (and timed as "cursorState.compute") even when nothing is drawn.
    void paint(QPainter& painter, platform::Size containerSize, const Input& input);

    // Empties the renderer and sprite caches.
    void clearCache();

    CursorRendererCache& rendererCache() { return m_rendererCache; }
    CursorSpriteCache& spriteCache() { return m_spriteCache; }

    // The cursor square's edge: 24 × (container height / 1080) × scale.
    static double cursorSize(platform::Size containerSize, double scale);
    // The point for the square's centre that puts its top-left corner, where the arrow's tip
    // is, on the recorded position.
    static platform::Point cursorPosition(const CursorState& state, platform::Size containerSize,
        double cursorSize, std::optional<platform::Size> sourceVideoSize,
        CursorOverlayFitMode fitMode);
    // The blur strength of a state in a container of this height: amount × 20 × height / 1080.
    static double blurStrength(const CursorState& state, platform::Size containerSize);

private:
    PerformanceProfiler& m_profiler;
    CursorRendererCache m_rendererCache;
    CursorSpriteCache m_spriteCache;
};

} // namespace qv
