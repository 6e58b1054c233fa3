#pragma once
// The export's compositor: for each output frame, in time order, it decides the canvas and the
// frame's layout (CanvasLayout, the description the trimmer's preview draws too) and hands the
// frame on as an immutable plan that any worker draws (CompositorFrameRenderer). It owns
// everything that has state or is made once per export: its own copy of the look, the zoom
// (stepped in time order), the recorded-cursor renderer, the cursor sprites, the canvas, and the
// screen's and camera's shadows.
//
// Layouts: the canvas alone without a screen picture; the vertical stack when it is on and the
// frame has a camera picture; else the standard layout (the padded, rounded screen over its
// shadow when the background is on, else the screen centred; zoomed; the cursor; the camera
// picture-in-picture over its shadow, above the cursor).
//
// Thread: one consumer (the export's planner thread); no locks.

#include "editing/CursorOverlayRenderer.h"
#include "editing/CursorSpriteCache.h"
#include "export/BackgroundImage.h"
#include "export/CanvasLayout.h"
#include "export/CompositorFramePlan.h"
#include "export/OverlayTimeMapping.h"
#include "export/RoundedCameraCompositorSettings.h"
#include "export/ScreenZoom.h"
#include "export/ZoomState.h"
#include "platform/core/Geometry.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qv {

class RoundedCameraCompositor {
public:
    RoundedCameraCompositor(RoundedCameraCompositorSettings settings, platform::Size renderSize,
        OverlayTimeMapping overlayTime = {});
    ~RoundedCameraCompositor();

    // The frame at output time `time`. `screen` and `camera` are the source pictures of that
    // time (null when the track has none); `trackIDs` names the tracks for the diagnostics.
    CompositorFramePlan plan(std::int64_t index, double time, const SourcePicture& screen,
        const SourcePicture& camera, std::span<const std::int32_t> trackIDs = {});

    const RoundedCameraCompositorSettings& settings() const { return m_settings; }
    platform::Size renderSize() const { return m_renderSize; }
    QSize outputSize() const { return m_outputSize; }
    // The render size rounded to even whole pixels (at least 2 × 2) for the encoder.
    static QSize outputSizeFor(platform::Size renderSize);

private:
    void printFrameDiagnostics(double time, std::span<const std::int32_t> trackIDs,
        const SourcePicture& screen, const SourcePicture& camera) const;
    void planStandard(CompositorFramePlan& plan, const CanvasLayout& layout, double time);
    void planVerticalStack(CompositorFramePlan& plan, const CanvasLayout& layout);
    // The shadow under the camera picture (none at opacity 0), with its console lines.
    std::shared_ptr<const CompositorKernels::Shadow> cameraShadow(
        const std::optional<CanvasLayout::Shadow>& shadow);
    const CursorOverlayRenderer& cursorRenderer();

    RoundedCameraCompositorSettings m_settings;
    platform::Size m_renderSize;
    QSize m_outputSize;
    OverlayTimeMapping m_overlayTime;

    ScreenZoom m_zoom;
    std::unique_ptr<CursorOverlayRenderer> m_cursorRenderer;
    CursorSpriteCache m_sprites;
    BackgroundImage m_background;
    std::shared_ptr<const QImage> m_black;

    struct ScreenShadowKey {
        platform::Rect frame;
        double radius = 0;
        bool operator==(const ScreenShadowKey&) const = default;
    };
    std::optional<ScreenShadowKey> m_screenShadowKey;
    std::shared_ptr<const CompositorKernels::Shadow> m_screenShadow;

    struct CameraShadowEntry {
        QRectF frame;
        double radius = 0;
        std::shared_ptr<const CompositorKernels::Shadow> shadow;
    };
    std::vector<CameraShadowEntry> m_cameraShadows; // the latest few
};

} // namespace qv
