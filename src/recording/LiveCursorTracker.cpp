/*
 * Turns screen points into positions within the captured area and feeds them to the metadata
 * recorder, the smart zoom and the renderer. Moves, timer samples and the initial sample meet in
 * recordSample(), which builds the history that decide() later judges a click by. A left click
 * takes two delayed steps: the decision, then, if accepted, the zoom-out. The capture rectangle is
 * asked for anew on each use, so positions follow the area as it is at that moment.
 */
#include "recording/LiveCursorTracker.h"

#include "metadata/MetadataRecorder.h"
#include "platform/core/Console.h"
#include "recording/ZoomRenderer.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qv {

namespace {

double clamp01(double v)
{
    return std::max(0.0, std::min(1.0, v));
}

// Only the first calls of each feed are told on the console: it fires 30 times a second.
constexpr int kToldCalls = 3;

// "(0.250, 0.500)"
std::string pair(platform::Point p)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.3f, %.3f)", p.x, p.y);
    return text;
}

} // namespace

LiveCursorTracker::LiveCursorTracker(Hooks hooks, Settings settings,
    std::shared_ptr<MetadataRecorder> recorder, std::shared_ptr<ZoomRenderer> renderer)
    : m_hooks(std::move(hooks))
    , m_settings(settings)
    , m_recorder(std::move(recorder))
    , m_renderer(std::move(renderer))
    , m_self(std::make_shared<LiveCursorTracker*>(this))
{
}

LiveCursorTracker::~LiveCursorTracker()
{
    // Only the zoom-out has a handle to cancel; a decision still waiting finds m_self expired and
    // does nothing.
    if (m_cancelZoomOut)
        m_cancelZoomOut();
}

platform::Point LiveCursorTracker::normalizedTopLeft(platform::Point p, const platform::Rect& r)
{
    // In a rectangle at (100, 50) of 800 by 600, the point (300, 200) gives x = 200 / 800 = 0.25
    // and y = 1 - 150 / 600 = 0.75. The size must not be zero, which usableRect() sees to for the
    // callers here.
    return { clamp01((p.x - r.minX()) / r.width), clamp01(1 - (p.y - r.minY()) / r.height) };
}

std::optional<platform::Rect> LiveCursorTracker::usableRect() const
{
    auto rect = m_hooks.captureRect ? m_hooks.captureRect() : std::nullopt;
    if (!rect || *rect == platform::Rect() || rect->width == 0 || rect->height == 0)
        return std::nullopt;
    return rect;
}

void LiveCursorTracker::recordSample(platform::Point positionTL)
{
    if (m_recorder)
        m_recorder->recordCursorPosition(positionTL);
    // Without a timeline time the recorder still gets the position, but the smart zoom does not,
    // since its samples are placed by time.
    if (auto t = m_hooks.timestamp())
        m_smart.addSample(*t, positionTL);
}

void LiveCursorTracker::cursorMoved(platform::Point screenPoint)
{
    if (m_hooks.isRecovering())
        return;
    const int n = ++m_moves;
    const bool tell = n <= kToldCalls;
    if (tell)
        platform::consoleLine("🖱️ cursorMoveHandler called #" + std::to_string(n) + " at ("
            + std::to_string(static_cast<long long>(screenPoint.x)) + ", "
            + std::to_string(static_cast<long long>(screenPoint.y)) + ")");
    // The renderer takes the raw screen point, before the rectangle is checked, so it is updated
    // even when nothing can be recorded.
    if (m_renderer)
        m_renderer->updateCursor(screenPoint);
    const auto rect = usableRect();
    if (!rect) {
        if (tell)
            platform::consoleLine("   ⚠️ captureRect unavailable or zero");
        return;
    }
    const auto position = normalizedTopLeft(screenPoint, *rect);
    recordSample(position);
    if (tell)
        platform::consoleLine("   ✅ Recorded cursor position: " + pair(position));
}

void LiveCursorTracker::sample(platform::Point screenPoint)
{
    sample([screenPoint] { return std::optional<platform::Point>(screenPoint); });
}

void LiveCursorTracker::sample(const std::function<std::optional<platform::Point>()>& pointer)
{
    // Counted before the state checks, so firings that come while not recording or paused use up
    // the three told ones.
    const int n = ++m_ticks;
    const bool tell = n <= kToldCalls;
    if (!m_hooks.isRecording()) {
        if (tell)
            platform::consoleLine("⚠️ Cursor timer: not recording (state: "
                + (m_hooks.stateName ? m_hooks.stateName() : std::string()) + ")");
        return;
    }
    if (m_hooks.isPaused()) {
        if (tell)
            platform::consoleLine("⚠️ Cursor timer: paused");
        return;
    }
    if (m_hooks.isRecovering())
        return;
    const auto at = pointer();
    if (!at)
        return; // no pointer to read (the X server went away)
    const auto rect = usableRect();
    if (!rect) {
        if (tell)
            platform::consoleLine(
                "⚠️ Cursor timer: captureRect invalid - " + describeRawRect());
        return;
    }
    const auto position = normalizedTopLeft(*at, *rect);
    recordSample(position);
    if (tell)
        platform::consoleLine(
            "✅ Cursor timer sample #" + std::to_string(n) + ": pos=" + pair(position));
}

void LiveCursorTracker::initialSample(platform::Point screenPoint)
{
    // Checks no recording state, unlike the timer's sample(): the caller picks the moment.
    const auto rect = usableRect();
    if (!rect)
        return;
    const auto position = normalizedTopLeft(screenPoint, *rect);
    recordSample(position);
    platform::consoleLine("📍 Initial cursor position recorded: " + pair(position));
}

std::string LiveCursorTracker::describeRawRect() const
{
    const auto rect = m_hooks.captureRect ? m_hooks.captureRect() : std::nullopt;
    if (!rect)
        return "nil";
    char text[160];
    std::snprintf(
        text, sizeof text, "(%g, %g, %g, %g)", rect->x, rect->y, rect->width, rect->height);
    return text;
}

void LiveCursorTracker::clicked(platform::Point p, ClickType type)
{
    if (m_hooks.isPaused() || m_hooks.isRecovering())
        return;
    const auto rect = usableRect();
    // Clicks outside the area are dropped, whereas moves outside it are recorded at the nearest
    // edge.
    if (!rect || !rect->contains(p))
        return;
    const double x = clamp01((p.x - rect->minX()) / rect->width);
    const double yBL = clamp01((p.y - rect->minY()) / rect->height);
    // The same click with both origins: 0.25 up from the bottom is y = 0.75 in `tl` and 0.25 in
    // `bl`. The recorded zoom event takes `bl`, everything else `tl`.
    const platform::Point tl { x, 1 - yBL }, bl { x, yBL };
    if (m_recorder)
        m_recorder->recordCursorClick(tl, type);
    if (!m_settings.smartZoom || type != ClickType::leftClick)
        return;
    // The click's own time is kept for the decision; samples that arrive during the delay are in
    // m_smart by the time decide() runs.
    const double t = m_hooks.timestamp().value_or(0.0);
    std::weak_ptr<LiveCursorTracker*> self = m_self;
    m_hooks.schedule(SmartClickZoom::kDecisionDelay, [self, t, tl, bl] {
        if (auto tracker = self.lock())
            (*tracker)->decide(t, tl, bl);
    });
}

void LiveCursorTracker::decide(double t, platform::Point tl, platform::Point bl)
{
    // Asked again because the recording may have stopped or paused during the delay; the click
    // then causes no zoom.
    if (!m_hooks.isRecording() || m_hooks.isPaused())
        return;
    const auto d = m_smart.decide(t, tl, m_settings.zoomDuration);
    char line[128];
    if (!d.accept) {
        std::snprintf(line, sizeof line, "🖱️ Smart click-to-zoom skipped at %.2fs", t);
        platform::consoleLine(line);
        return;
    }
    std::snprintf(line, sizeof line,
        "🖱️ Smart click-to-zoom accepted at %.2fs (confidence: %.2f)", t, d.confidence);
    platform::consoleLine(line);
    if (m_recorder)
        m_recorder->recordZoomEvent(
            bl, m_settings.zoomLevel, d.duration, EasingFunction::easeInOut);
    m_smart.noteAccepted(t, tl);
    if (m_renderer)
        m_renderer->triggerClickZoom(tl);
    // The zoom-out of an earlier click would otherwise end this newer zoom too soon.
    if (m_cancelZoomOut)
        m_cancelZoomOut();
    std::weak_ptr<LiveCursorTracker*> self = m_self;
    // A duration of 0.5 s puts the zoom-out 1.05 s after the decision.
    m_cancelZoomOut = m_hooks.schedule(std::max(0.25, d.duration + 0.55), [self] {
        // The handle is dropped first, as its work has now run and there is nothing left to
        // cancel.
        if (auto tracker = self.lock()) {
            (*tracker)->m_cancelZoomOut = nullptr;
            if ((*tracker)->m_renderer)
                (*tracker)->m_renderer->endClickZoom();
        }
    });
}

void LiveCursorTracker::reset()
{
    if (m_cancelZoomOut)
        m_cancelZoomOut();
    // Cleared after the cancel, so neither the destructor nor the next accepted click cancels the
    // same work twice.
    m_cancelZoomOut = nullptr;
    m_smart.reset();
}

} // namespace qv
