/*
 * Carries pointer events from the monitor's thread to the main thread and fans them out there.
 * Each event is dropped if it lies over our own windows, then typed, run through the click filter,
 * drawn by the overlay windows and, for moves and drags, told to the move handler. Whether the
 * system cursor is hidden follows from two facts, a running monitor and an enabled custom cursor,
 * so it is worked out again after each change to either. Calls that come later hold weak
 * references to tokens instead of the controller itself.
 */
#include "recording/CursorOverlayController.h"

#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/MainThread.h"
#include "platform/x11/X11Connection.h"
#include "recording/CursorOverlayWindows.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

#include <cstdio>
#include <string>

namespace qv {

namespace {

// The desktop's kind of a monitor event: buttons 1, 3 and 2/8+ are left, right and other; a
// move with a button held is that button's drag.
MouseEventType eventType(const platform::PointerEvent& event, int heldButton)
{
    using Kind = platform::PointerEvent::Kind;
    auto byButton
        = [](int button, MouseEventType left, MouseEventType right, MouseEventType other) {
              return button == 1 ? left : button == 3 ? right : other;
          };
    switch (event.kind) {
    case Kind::press:
        return byButton(event.button, MouseEventType::leftMouseDown, MouseEventType::rightMouseDown,
            MouseEventType::otherMouseDown);
    case Kind::release:
        return byButton(event.button, MouseEventType::leftMouseUp, MouseEventType::rightMouseUp,
            MouseEventType::otherMouseUp);
    case Kind::scroll:
        return MouseEventType::scrollWheel;
    case Kind::move:
        break;
    }
    if (!event.buttonHeld)
        return MouseEventType::mouseMoved;
    // No held button is known when the press was never handled here, for example because it fell
    // over our own window or came before monitoring began; such a drag counts as a left one.
    return byButton(heldButton == 0 ? 1 : heldButton, MouseEventType::leftMouseDragged,
        MouseEventType::rightMouseDragged, MouseEventType::otherMouseDragged);
}

bool isMoveOrDrag(MouseEventType type)
{
    return type == MouseEventType::mouseMoved || type == MouseEventType::leftMouseDragged
        || type == MouseEventType::rightMouseDragged || type == MouseEventType::otherMouseDragged;
}

} // namespace

// Both tokens hold this same address and own nothing; what matters is when they expire. A stop
// replaces m_self, while m_alive lasts as long as the controller.
CursorOverlayController::CursorOverlayController(std::shared_ptr<CursorOverlayWindows> windows)
    : m_windows(std::move(windows))
    , m_self(std::make_shared<CursorOverlayController*>(this))
    , m_alive(std::make_shared<CursorOverlayController*>(this))
{
}

CursorOverlayController::~CursorOverlayController()
{
    // Members are destroyed in reverse order of declaration, so without this line the monitor
    // would outlive the handlers, the filter and the token.
    m_monitor.reset();
}

void CursorOverlayController::startMonitoring()
{
    if (m_monitor) {
        platform::consoleLine("⚠️ CursorOverlayController: Already monitoring");
        return;
    }
    platform::consoleLine("🎯 CursorOverlayController: Starting mouse event monitoring...");
    platform::consoleLine(
        "   Click threshold: " + platform::shortestDecimal(m_filter.threshold()) + "s");
    platform::consoleLine(
        std::string("   Click handler set: ") + (m_clickHandler ? "true" : "false"));
    // The desktop's double-click time and distance, as the toolkit reads them from its settings.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_filter.setDoubleClick(gui->styleHints()->mouseDoubleClickInterval() / 1000.0,
            gui->styleHints()->mouseDoubleClickDistance());
    // The token is locked on the main thread, not on the monitor's, so the check and the call run
    // where the controller is used, and a stop cannot fall between them.
    std::weak_ptr<CursorOverlayController*> self = m_self;
    auto monitor
        = std::make_unique<platform::PointerMonitor>([self](const platform::PointerEvent& event) {
              platform::runOnMain([self, event] {
                  if (auto controller = self.lock())
                      (*controller)->handlePointerEvent(event);
              });
          });
    // The origin is passed on before the start, so a setGlobalOrigin() made while monitoring waits
    // for the next start.
    monitor->setOrigin(m_origin);
    try {
        monitor->start();
    } catch (const platform::X11Error& error) {
        platform::consoleLine(
            std::string("⚠️ CursorOverlayController: Mouse monitoring unavailable: ")
            + error.what());
        // The failed monitor was never stored, so isMonitoring() stays false, the cursor and
        // windows are left alone, and a later start can try again.
        return;
    }
    m_monitor = std::move(monitor);
    platform::consoleLine("✅ CursorOverlayController: Mouse monitoring started");
    // Must follow the assignment of m_monitor, which it reads to decide whether to hide.
    updateCursorHiding();
    if (m_windows) {
        // The origin goes first, because monitoringStarted() shows the overlay at the pointer and
        // needs the right display to place it.
        if (const auto origin = m_monitor->measuredFrom())
            m_windows->setGlobalOrigin(*origin);
        m_windows->monitoringStarted();
    }
}

void CursorOverlayController::stopMonitoring()
{
    m_monitor.reset();
    // Events posted before the stop must not arrive after it.
    m_self = std::make_shared<CursorOverlayController*>(this);
    if (m_windows)
        m_windows->monitoringStopped();
    // With m_monitor already null this releases the hide, whatever the custom cursor setting is.
    updateCursorHiding();
}

void CursorOverlayController::updateCursorHiding()
{
    // One hide while the drawn cursor follows the pointer; every other state shows the cursor,
    // and only a hide of ours is ever undone.
    const bool hide = m_monitor && m_customCursorEnabled;
    // The token is the hide: holding one blocks a second request, so repeated calls with the same
    // state change nothing.
    if (hide && !m_cursorHidden)
        m_cursorHidden = platform::CursorHiding::hide();
    else if (!hide)
        m_cursorHidden.reset();
}

void CursorOverlayController::setHideOverlays(bool hide)
{
    if (m_windows)
        m_windows->setOverlaysHidden(hide);
}

void CursorOverlayController::handlePointerEvent(const platform::PointerEvent& event)
{
    using Kind = platform::PointerEvent::Kind;
    // The desktop gives what happens over our own windows to us, not to a global monitor: no
    // overlay follows the pointer onto the panel, the bar or Settings, and no move is told.
    if (event.overOwnWindow)
        return;
    const MouseEventType type = eventType(event, m_heldButton);
    // The latest press wins. Press 1, press 3, release 1 leaves 3 held, as the release names
    // another button; releasing 3 then clears it.
    if (event.kind == Kind::press)
        m_heldButton = event.button;
    else if (event.kind == Kind::release && event.button == m_heldButton)
        m_heldButton = 0;
    // The click's feedback first, so the pointer window drawn for the same event animates.
    detectClick(event);
    if (m_windows)
        m_windows->mouseEvent(type, event.position, m_isAnimating);
    if (isMoveOrDrag(type) && m_cursorMoveHandler)
        m_cursorMoveHandler(event.position);
}

void CursorOverlayController::detectClick(const platform::PointerEvent& event)
{
    const auto decision = m_filter.press(event);
    // Moves, scrolls and releases pass through here too and end at this line, as do presses of
    // buttons other than left and right.
    if (!decision.kind)
        return;
    platform::consoleLine(std::string("🖱️ CursorOverlayController: Click detected - Type: ")
        + std::string(rawValue(*decision.kind)));
    // A filtered click is only logged: it starts no animation, does not replace the last click and
    // does not reach the handler.
    if (!decision.accepted) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.3f", decision.elapsedSeconds);
        platform::consoleLine("   ⏭️ Filtered rapid click (threshold: "
            + platform::shortestDecimal(m_filter.threshold()) + "s, elapsed: " + elapsed + "s)");
        return;
    }
    const platform::Point position = event.position;
    // Whole numbers, the fraction dropped toward zero.
    platform::consoleLine("   📍 Position: (" + std::to_string(static_cast<long long>(position.x))
        + ", " + std::to_string(static_cast<long long>(position.y)) + ")");
    // Runs before the handler, so a handler that asks isAnimating() or lastClickPosition() already
    // sees this click.
    triggerClickAnimation(position, *decision.kind);
    platform::consoleLine("   🔔 Calling clickHandler...");
    platform::consoleLine(
        std::string("   clickHandler exists: ") + (m_clickHandler ? "true" : "false"));
    if (m_clickHandler)
        m_clickHandler(position, *decision.kind);
    platform::consoleLine("   ✅ clickHandler called");
}

void CursorOverlayController::triggerClickAnimation(platform::Point position, ClickType type)
{
    m_lastClickPosition = position;
    m_lastClickType = type;
    m_isAnimating = true;
    if (m_windows)
        m_windows->clickAccepted(position, type);
    // A later click does not restart it: the feedback ends 0.3 s after the first.
    std::weak_ptr<CursorOverlayController*> self = m_alive;
    // With a threshold of 0.1 s, clicks at 0 and 0.2 s set two timers: the first clears the flag
    // at 0.3 s, and the second finds it cleared at 0.5 s. Stopping the monitor does not cancel
    // them, so the flag cannot stay set.
    QTimer::singleShot(kClickAnimationMs, [self] {
        if (auto controller = self.lock())
            (*controller)->m_isAnimating = false;
    });
}

void CursorOverlayController::configureCustomCursor(std::optional<CursorStyle> style, double size,
    bool enabled, bool scaleAnimation, bool rippleEffect, std::optional<CodableColor> rippleColor)
{
    m_customCursorEnabled = enabled;
    if (m_windows)
        m_windows->configureCustomCursor(
            style, size, enabled, scaleAnimation, rippleEffect, rippleColor);
    // Lets a change made during monitoring hide or show the cursor at once instead of at the next
    // start.
    updateCursorHiding();
}

void CursorOverlayController::setHighlightEnabled(bool enabled)
{
    // Kept even without windows, so isHighlightEnabled() still answers with the last setting.
    m_isHighlightEnabled = enabled;
    if (m_windows)
        m_windows->setHighlightVisible(enabled);
}

void CursorOverlayController::setMagnifierEnabled(bool enabled)
{
    // toggleMagnifier() inverts this field, so it has to change whether or not there are windows.
    m_isMagnifierEnabled = enabled;
    if (m_windows)
        m_windows->setMagnifierVisible(enabled);
}

} // namespace qv
