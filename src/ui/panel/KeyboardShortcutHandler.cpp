/*
 * Turns key presses seen by an application-wide event filter into calls of registered handlers.
 * While monitoring is on, eventFilter() passes each press aimed at a window to handleKeyEvent(),
 * which asks shortcutFor() for a match and runs the handler stored for it. Handlers can be
 * registered before or after monitoring starts, since the map is looked up at the press. The
 * raw-value functions are a separate lookup between shortcuts and their names.
 */
#include "ui/panel/KeyboardShortcutHandler.h"

#include "ui/style/ApplicationEventType.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <array>
#include <utility>

namespace qv::ui {

namespace {

using ShortcutKey = KeyboardShortcuts::ShortcutKey;

// Searched in both directions, by rawValue() and fromRawValue(), so a new shortcut needs an entry
// here to have a name.
constexpr std::array<std::pair<ShortcutKey, std::string_view>, 5> kRawValues { {
    { ShortcutKey::toggleMagnifier, "toggleMagnifier" },
    { ShortcutKey::startRecording, "startRecording" },
    { ShortcutKey::stopRecording, "stopRecording" },
    { ShortcutKey::pauseResume, "pauseResume" },
    { ShortcutKey::saveFrame, "saveFrame" },
} };

// Tested in this order; the first match wins. startRecording has no key.
constexpr std::array<std::pair<quint32, ShortcutKey>, 4> kKeys { {
    { KeyboardShortcutHandler::kScanCodeM, ShortcutKey::toggleMagnifier },
    { KeyboardShortcutHandler::kScanCodeS, ShortcutKey::stopRecording },
    { KeyboardShortcutHandler::kScanCodeP, ShortcutKey::pauseResume },
    { KeyboardShortcutHandler::kScanCodeF, ShortcutKey::saveFrame },
} };

} // namespace

KeyboardShortcutHandler::KeyboardShortcutHandler(QObject* parent)
    : QObject(parent)
{
}

KeyboardShortcutHandler::~KeyboardShortcutHandler()
{
    stopMonitoring();
}

void KeyboardShortcutHandler::registerHandler(ShortcutKey key, std::function<void()> handler)
{
    // Replaces an earlier handler for the same key. An empty function is stored too, but
    // handleKeyEvent() does not call it.
    m_handlers[key] = std::move(handler);
}

void KeyboardShortcutHandler::unregisterHandler(ShortcutKey key)
{
    m_handlers.erase(key);
}

void KeyboardShortcutHandler::startMonitoring()
{
    // Without an application object the flag stays false, so a later call can still install the
    // filter.
    if (m_isMonitoring || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_isMonitoring = true;
}

void KeyboardShortcutHandler::stopMonitoring()
{
    if (!m_isMonitoring)
        return;
    // The application object may already be gone when the destructor gets here; the flag is
    // cleared either way.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_isMonitoring = false;
}

std::optional<KeyboardShortcuts::ShortcutKey> KeyboardShortcutHandler::shortcutFor(
    const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (!(modifiers & Qt::ControlModifier) || !(modifiers & Qt::ShiftModifier))
        return std::nullopt;
    // Scan code 39 passes over the entry for 58 and returns stopRecording from the second one.
    for (const auto& [scanCode, key] : kKeys)
        if (event.nativeScanCode() == scanCode)
            return key;
    return std::nullopt;
}

std::string_view KeyboardShortcutHandler::rawValue(ShortcutKey key)
{
    for (const auto& [candidate, raw] : kRawValues)
        if (candidate == key)
            return raw;
    // Reached only by a value that has no entry in the table.
    return {};
}

std::optional<KeyboardShortcuts::ShortcutKey> KeyboardShortcutHandler::fromRawValue(
    std::string_view raw)
{
    for (const auto& [key, candidate] : kRawValues)
        if (candidate == raw)
            return key;
    return std::nullopt;
}

bool KeyboardShortcutHandler::eventFilter(QObject* watched, QEvent* event)
{
    // A key press reaches the window first, then the widget with the focus (and its parents):
    // looking at it once, at the window, calls a handler once per press.
    if (ApplicationEventType::of(*event) == QEvent::KeyPress && qobject_cast<QWindow*>(watched))
        return handleKeyEvent(static_cast<const QKeyEvent&>(*event));
    return QObject::eventFilter(watched, event);
}

// Returning true makes the filter swallow the event, so false is kept for presses that match no
// shortcut.
bool KeyboardShortcutHandler::handleKeyEvent(const QKeyEvent& event)
{
    const auto key = shortcutFor(event);
    if (!key)
        return false;
    const auto handler = m_handlers.find(*key);
    if (handler != m_handlers.end() && handler->second) {
        auto call = handler->second; // the handler may replace itself
        call();
    }
    return true;
}

} // namespace qv::ui
