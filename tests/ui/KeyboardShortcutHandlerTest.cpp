// The keyboard shortcuts on the offscreen platform: key presses with their native scan codes
// delivered to a window as the platform delivers them, matched by key position with Ctrl and
// Shift, consumed or passed on to the window's widget; and the coordinator's magnifier handler.
#include "ui/panel/KeyboardShortcutHandler.h"

#include "TestSupport.h"
#include "recording/RecordingCoordinator.h"

#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;
using Key = KeyboardShortcuts::ShortcutKey;

namespace {

// A window whose widget keeps the key presses that reach it.
class KeyWidget : public QWidget {
public:
    KeyWidget()
    {
        setFocusPolicy(Qt::StrongFocus);
        resize(100, 100);
        show();
        setFocus();
    }
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

class KeyboardShortcutHandlerTest : public testing::Test {
protected:
    // Sends a press to the window, as the platform does; the scan code names the key's place.
    void press(quint32 scanCode, Qt::KeyboardModifiers modifiers, int qtKey = Qt::Key_M)
    {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, scanCode, 0, 0);
        QCoreApplication::sendEvent(widget.windowHandle(), &event);
    }

    KeyWidget widget;
    KeyboardShortcutHandler handler;
};

TEST_F(KeyboardShortcutHandlerTest, MatchesCtrlShiftAtTheKeysPositions)
{
    std::map<Key, int> calls;
    for (Key key : { Key::toggleMagnifier, Key::stopRecording })
        handler.registerHandler(key, [&calls, key] { ++calls[key]; });
    handler.startMonitoring();
    handler.startMonitoring(); // once is enough; twice still calls once per press

    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        quint32 scanCode;
        Qt::KeyboardModifiers modifiers;
        int qtKey;
        std::optional<Key> called; // the handler called
        bool consumed;
    };
    const Case cases[] = {
        { "Ctrl-Shift-M", KeyboardShortcutHandler::kScanCodeM, ctrlShift, Qt::Key_M,
            Key::toggleMagnifier, true },
        { "Ctrl-Alt-Shift-M", KeyboardShortcutHandler::kScanCodeM, ctrlShift | Qt::AltModifier,
            Qt::Key_M, Key::toggleMagnifier, true },
        // On a French layout the key at M's place types a comma: the place counts.
        { "M's place on another layout", KeyboardShortcutHandler::kScanCodeM, ctrlShift,
            Qt::Key_Comma, Key::toggleMagnifier, true },
        { "M typed from another place", 47, ctrlShift, Qt::Key_M, std::nullopt, false },
        { "Ctrl-M", KeyboardShortcutHandler::kScanCodeM, Qt::ControlModifier, Qt::Key_M,
            std::nullopt, false },
        { "Shift-M", KeyboardShortcutHandler::kScanCodeM, Qt::ShiftModifier, Qt::Key_M,
            std::nullopt, false },
        { "Meta-Shift-M", KeyboardShortcutHandler::kScanCodeM, Qt::MetaModifier | Qt::ShiftModifier,
            Qt::Key_M, std::nullopt, false },
        { "Ctrl-Shift-S", KeyboardShortcutHandler::kScanCodeS, ctrlShift, Qt::Key_S,
            Key::stopRecording, true },
        { "Ctrl-Shift-P, no handler", KeyboardShortcutHandler::kScanCodeP, ctrlShift, Qt::Key_P,
            std::nullopt, true },
        { "Ctrl-Shift-F, no handler", KeyboardShortcutHandler::kScanCodeF, ctrlShift, Qt::Key_F,
            std::nullopt, true },
    };
    for (const auto& c : cases) {
        calls.clear();
        widget.presses = 0;
        press(c.scanCode, c.modifiers, c.qtKey);
        int total = 0;
        for (const auto& [key, count] : calls)
            total += count;
        EXPECT_EQ(total, c.called ? 1 : 0) << c.name;
        if (c.called) {
            EXPECT_EQ(calls[*c.called], 1) << c.name;
        }
        EXPECT_EQ(widget.presses, c.consumed ? 0 : 1) << c.name;
    }
}

TEST_F(KeyboardShortcutHandlerTest, LatestHandlerWinsAndStoppingEndsMatching)
{
    int first = 0, second = 0;
    handler.registerHandler(Key::toggleMagnifier, [&] { ++first; });
    handler.registerHandler(Key::toggleMagnifier, [&] { ++second; });
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

    press(KeyboardShortcutHandler::kScanCodeM, ctrlShift);
    EXPECT_EQ(second, 0) << "nothing is watched before monitoring starts";
    handler.startMonitoring();
    press(KeyboardShortcutHandler::kScanCodeM, ctrlShift);
    press(KeyboardShortcutHandler::kScanCodeM, ctrlShift); // auto-repeat toggles again
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);

    handler.stopMonitoring();
    press(KeyboardShortcutHandler::kScanCodeM, ctrlShift);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(widget.presses, 2);

    handler.startMonitoring();
    handler.unregisterHandler(Key::toggleMagnifier);
    press(KeyboardShortcutHandler::kScanCodeM, ctrlShift);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(widget.presses, 2) << "a recognised shortcut is consumed without a handler too";
}

TEST(KeyboardShortcutKeys, RawValuesAreExactAndCaseSensitive)
{
    for (Key key : { Key::toggleMagnifier, Key::startRecording, Key::stopRecording,
             Key::pauseResume, Key::saveFrame })
        EXPECT_EQ(
            KeyboardShortcutHandler::fromRawValue(KeyboardShortcutHandler::rawValue(key)), key);
    EXPECT_EQ(KeyboardShortcutHandler::rawValue(Key::pauseResume), "pauseResume");
    for (const char* raw : { "ToggleMagnifier", "pauseresume", "", "saveFrame " })
        EXPECT_EQ(KeyboardShortcutHandler::fromRawValue(raw), std::nullopt) << raw;
}

// The coordinator registers the magnifier's handler when it is made and starts watching keys
// when a recording starts; the handler toggles the magnifier from the event loop.
TEST_F(KeyboardShortcutHandlerTest, MagnifierShortcutReachesTheCoordinatorsOverlay)
{
    auto shortcuts = std::make_shared<KeyboardShortcutHandler>();
    RecordingWindows windows;
    windows.shortcuts = shortcuts;
    RecordingCoordinator coordinator(windows);
    shortcuts->startMonitoring();
    ASSERT_FALSE(coordinator.cursorOverlayController().isMagnifierEnabled());
    press(KeyboardShortcutHandler::kScanCodeM, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(qv::test::waitUntil(
        [&] { return coordinator.cursorOverlayController().isMagnifierEnabled(); }));
    EXPECT_EQ(widget.presses, 0);
}

} // namespace
