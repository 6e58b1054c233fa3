#pragma once
// The switches and tuning of a zoom camera evaluation, with the preview's and the export's
// presets. No user setting changes them; the preview switches the springs on while it plays.
// A plain value: any thread.

namespace qv {

struct ZoomCameraOptions {
    bool connectZooms = true; // join neighbouring segments by a pan
    double connectedZoomGap
        = 1.35; // seconds; the largest gap that still joins (overlaps always do)
    double connectedPanDuration = 1.0; // seconds
    double safeZoneRatio = 0.25; // margin of the visible area the cursor may roam; used 0...0.49
    bool freezeFocusDuringZoomOut = true;
    bool useSpringSmoothing = false;
    double zoomSmoothness = 0.5; // softness of the springs; used 0.01...1

    // The editor preview's options: the defaults, springs off.
    static const ZoomCameraOptions& preview()
    {
        static const ZoomCameraOptions options;
        return options;
    }
    // The edited export's options: the defaults with the springs on. ("export" is a keyword.)
    static ZoomCameraOptions forExport()
    {
        ZoomCameraOptions options;
        options.useSpringSmoothing = true;
        return options;
    }

    bool operator==(const ZoomCameraOptions&) const = default;
};

} // namespace qv
