#include "recording/CursorOverlayController.h"

#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/x11/X11Connection.h"
#include "recording/CursorOverlayWindows.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <charconv>
#include <cstdio>
#include <string>

namespace qv {

namespace {

// The shortest text that reads back as the same number, with at least one decimal.
std::string shortestDecimal(double value)
{
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    std::string out(text, ec == std::errc() ? end : text);
    if (out.find_first_of(".en") == std::string::npos)
        out += ".0";
    return out;
}

} // namespace

CursorOverlayController::CursorOverlayController(std::shared_ptr<CursorOverlayWindows> windows)
    : m_windows(std::move(windows))
    , m_self(std::make_shared<CursorOverlayController*>(this))
{
}

CursorOverlayController::~CursorOverlayController()
{
    m_monitor.reset();
}

void CursorOverlayController::startMonitoring()
{
    if (m_monitor) {
        platform::consoleLine("⚠️ CursorOverlayController: Already monitoring");
        return;
    }
    platform::consoleLine("🎯 CursorOverlayController: Starting mouse event monitoring...");
    // The desktop's double-click time and distance, as the toolkit reads them from its settings.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_filter.setDoubleClick(gui->styleHints()->mouseDoubleClickInterval() / 1000.0,
            gui->styleHints()->mouseDoubleClickDistance());
    std::weak_ptr<CursorOverlayController*> self = m_self;
    auto monitor
        = std::make_unique<platform::PointerMonitor>([self](const platform::PointerEvent& event) {
              platform::runOnMain([self, event] {
                  if (auto controller = self.lock())
                      (*controller)->handlePointerEvent(event);
              });
          });
    try {
        monitor->start();
    } catch (const platform::X11Error& error) {
        platform::consoleLine(
            std::string("⚠️ CursorOverlayController: Mouse monitoring unavailable: ")
            + error.what());
        return;
    }
    m_monitor = std::move(monitor);
    if (m_windows)
        m_windows->monitoringStarted();
    platform::consoleLine("✅ CursorOverlayController: Mouse monitoring started");
}

void CursorOverlayController::stopMonitoring()
{
    m_monitor.reset();
    // Events posted before the stop must not arrive after it.
    m_self = std::make_shared<CursorOverlayController*>(this);
    if (m_windows)
        m_windows->monitoringStopped();
}

void CursorOverlayController::handlePointerEvent(const platform::PointerEvent& event)
{
    using Kind = platform::PointerEvent::Kind;
    if (event.kind == Kind::Move) {
        if (m_cursorMoveHandler)
            m_cursorMoveHandler(event.position);
        return;
    }
    if (event.kind != Kind::Press)
        return;
    const auto decision = m_filter.press(event);
    if (!decision.kind)
        return;
    if (!decision.accepted) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.3f", decision.elapsedSeconds);
        platform::consoleLine("   ⏭️ Filtered rapid click (threshold: "
            + shortestDecimal(m_filter.threshold()) + "s, elapsed: " + elapsed + "s)");
        return;
    }
    if (m_clickHandler)
        m_clickHandler(event.position, *decision.kind);
}

void CursorOverlayController::configureCustomCursor(std::optional<CursorStyle> style, double size,
    bool enabled, bool scaleAnimation, bool rippleEffect, std::optional<CodableColor> rippleColor)
{
    m_customCursorEnabled = enabled;
    if (m_windows)
        m_windows->configureCustomCursor(
            style, size, enabled, scaleAnimation, rippleEffect, rippleColor);
}

void CursorOverlayController::setHighlightEnabled(bool enabled)
{
    m_isHighlightEnabled = enabled;
    if (m_windows)
        m_windows->setHighlightVisible(enabled);
}

void CursorOverlayController::setMagnifierEnabled(bool enabled)
{
    m_isMagnifierEnabled = enabled;
    if (m_windows)
        m_windows->setMagnifierVisible(enabled);
}

} // namespace qv
