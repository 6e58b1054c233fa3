#pragma once
// Follows the pointer and the clicks of a running recording for its metadata and the live
// click zoom: the cursor-move feed and the 30-per-second sampling feed record positions
// normalised to the captured area (top-left origin) and keep the smart zoom's samples; the
// click feed records clicks inside the captured area and, for left clicks with the smart zoom
// on, decides 0.24 s later whether to zoom; an accepted click zooms the renderer, records a
// zoom event (bottom-left origin) and schedules the zoom-out.
// The recording's state, its capture rectangle, its timeline and the delayed calls come in
// through Hooks, so the owner (the coordinator) and tests supply them.
// Thread: main.

#include "model/ClickType.h"
#include "platform/core/Geometry.h"
#include "recording/SmartClickZoom.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class MetadataRecorder;
class ZoomRenderer;

class LiveCursorTracker {
public:
    struct Hooks {
        // The captured area in global bottom-left points; none or the zero rectangle: unusable.
        std::function<std::optional<platform::Rect>()> captureRect;
        // The recording timeline's time (video clock first, then wall clock).
        std::function<std::optional<double>()> timestamp;
        // Recording (not paused, not stopped).
        std::function<bool()> isRecording;
        std::function<bool()> isPaused;
        // A broken stream is being restarted, or its first frame is awaited.
        std::function<bool()> isRecovering;
        // The recording state's display name, for the timer's console line ("Paused").
        std::function<std::string()> stateName;
        // Runs `work` on the main thread after `seconds`; the handle cancels it.
        std::function<std::function<void()>(double seconds, std::function<void()> work)> schedule;
    };
    struct Settings {
        bool smartZoom = true;
        double zoomLevel = 2.0;
        double zoomDuration = 0.5;
    };

    LiveCursorTracker(Hooks hooks, Settings settings, std::shared_ptr<MetadataRecorder> recorder,
        std::shared_ptr<ZoomRenderer> renderer);
    ~LiveCursorTracker();

    // The cursor-move handler: every move, also while paused.
    void cursorMoved(platform::Point screenPoint);
    // One firing of the sampling timer; `pointer` reads the pointer's position (none without
    // an X server), only once the state allows a sample.
    void sample(const std::function<std::optional<platform::Point>()>& pointer);
    void sample(platform::Point screenPoint);
    // The sample taken as the recording starts, before the timer runs.
    void initialSample(platform::Point screenPoint);
    // The click handler.
    void clicked(platform::Point screenPoint, ClickType type);
    // Forgets the samples and the last accepted zoom and cancels a pending zoom-out.
    void reset();

    const SmartClickZoom& smartZoom() const { return m_smart; }

    // Top-left normalised position in `rect`, clamped to its edges.
    static platform::Point normalizedTopLeft(
        platform::Point screenPoint, const platform::Rect& rect);

private:
    std::optional<platform::Rect> usableRect() const;
    // The capture rectangle as the screen engine gives it, usable or not; "nil" without one.
    std::string describeRawRect() const;
    void recordSample(platform::Point positionTL);
    void decide(double clickTime, platform::Point positionTL, platform::Point positionBL);

    Hooks m_hooks;
    Settings m_settings;
    std::shared_ptr<MetadataRecorder> m_recorder;
    std::shared_ptr<ZoomRenderer> m_renderer;
    SmartClickZoom m_smart;
    std::function<void()> m_cancelZoomOut;
    // Moves that passed the guard and timer firings: their first three are told on the console.
    int m_moves = 0;
    int m_ticks = 0;
    // Delayed work checks it, so none touches a tracker that is gone.
    std::shared_ptr<LiveCursorTracker*> m_self;
};

} // namespace qv
