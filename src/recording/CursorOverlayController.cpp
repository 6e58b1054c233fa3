#include "recording/CursorOverlayController.h"

#include "platform/core/Console.h"
#include "recording/CursorOverlayWindows.h"

namespace qv {

CursorOverlayController::CursorOverlayController(std::shared_ptr<CursorOverlayWindows> windows)
    : m_windows(std::move(windows))
{
}

void CursorOverlayController::startMonitoring()
{
    if (m_isMonitoring) {
        platform::consoleLine("⚠️ CursorOverlayController: Already monitoring");
        return;
    }
    platform::consoleLine("🎯 CursorOverlayController: Starting mouse event monitoring...");
    m_isMonitoring = true;
    if (m_windows)
        m_windows->monitoringStarted();
    platform::consoleLine("✅ CursorOverlayController: Mouse monitoring started");
}

void CursorOverlayController::stopMonitoring()
{
    m_isMonitoring = false;
    if (m_windows)
        m_windows->monitoringStopped();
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
