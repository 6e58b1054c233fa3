#pragma once
// The look of one composited export: camera picture-in-picture, zoom, cursor data and look,
// background, padding, corner radius, shadows and layout. Lengths are for an output 1080 pixels
// high (the vertical stack counts in 1920ths); the stage that draws with one scales it.
//
// One record exists per process (`shared()`): an export writes its look into it and takes its
// own copy at the same moment, under one lock (`writeShared`), and renders from that copy only.
// A second export writing the record later changes nothing of a running one.
//
// Thread: a copy is a plain value (any thread); the shared record only through its static
// functions, from any thread.

#include "export/CursorTrack.h"
#include "model/BackgroundSettings.h"
#include "model/CameraExportSettings.h"
#include "model/CursorClick.h"
#include "model/CursorOverlaySettings.h"
#include "model/ZoomEvent.h"
#include "model/ZoomKeyframe.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct RoundedCameraCompositorSettings {
    CameraExportSettings cameraSettings = CameraExportSettings::defaultSettings();
    std::vector<ZoomSegment> zoomSegments;
    platform::Size cameraNaturalSize { 1920, 1080 };
    CursorTrack cursorPositions;
    CursorOverlaySettings cursorOverlaySettings = CursorOverlaySettings::defaultSettings();
    std::vector<CursorClick> clickEvents;
    std::optional<BackgroundSettings> backgroundSettings;
    bool backgroundEnabled = false;
    double videoPadding = 120.0;
    double videoCornerRadius = 28.0;
    // The aspect ratio the export chose, by its display name; no stage reads it.
    std::string outputAspectRatio = "Original";
    platform::Size originalVideoSize { 0, 0 }; // no stage reads it
    bool verticalStack = false;
    double screenShadowOpacity = 0.4;
    double screenShadowRadius = 30.0;
    double screenShadowOffsetY = 10.0;
    double cameraShadowOpacity = 0.4;
    double cameraShadowRadius = 12.0;
    // Zoom of a recording without segments: its keyframes, else its recorded click zooms.
    std::vector<ZoomKeyframe> zoomKeyframes;
    std::vector<ZoomEvent> zoomEvents;

    // Takes what every composited export takes alike from its request (whose fields are named
    // alike): the recording's cursor track, clicks and zoom, none without a recording, and the
    // look of the cursor, background, padding, corners and shadows.
    template <class Request> void takeExportLook(const Request& r)
    {
        cursorPositions = r.metadata ? CursorTrack(r.metadata->cursorPositions) : CursorTrack();
        clickEvents = r.metadata ? r.metadata->cursorClicks : decltype(clickEvents) {};
        zoomKeyframes = r.metadata ? r.metadata->zoomKeyframes : decltype(zoomKeyframes) {};
        zoomEvents = r.metadata ? r.metadata->zoomEvents : decltype(zoomEvents) {};
        cursorOverlaySettings = r.cursorOverlaySettings;
        backgroundSettings = r.backgroundSettings;
        backgroundEnabled = r.backgroundEnabled;
        videoPadding = r.videoPadding;
        videoCornerRadius = r.videoCornerRadius;
        screenShadowOpacity = r.screenShadowOpacity;
        screenShadowRadius = r.screenShadowRadius;
        cameraShadowOpacity = r.cameraShadowOpacity;
        cameraShadowRadius = r.cameraShadowRadius;
    }

    // The record as it stands now (a copy).
    static RoundedCameraCompositorSettings shared();
    // Applies an export's writes to the record and returns the export's own copy, atomically.
    static RoundedCameraCompositorSettings writeShared(
        const std::function<void(RoundedCameraCompositorSettings&)>& write);
    // Back to the defaults (tests).
    static void resetShared();
};

} // namespace qv
