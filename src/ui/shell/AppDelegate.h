#pragma once
// What the application does at launch, when its last window closes and when the user launches
// it again while it runs (the reopen): the screen-recording permission is asked for at launch
// only with the argument "--request-screen-recording-permission"; the last window closing
// leaves the process running; a reopen with no visible window brings the main window back, and
// one while any window is visible (the bar, a trimmer, Settings) does nothing else.
// Thread: main.

#include <QStringList>

namespace qv::ui {

class AppDelegate {
public:
    static constexpr const char* kPermissionArgument = "--request-screen-recording-permission";

    void applicationDidFinishLaunching(const QStringList& arguments);
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // With visible windows: true, nothing else. Otherwise the first window that holds the main
    // window's bar comes to the front as the active window and the answer is false; true when
    // there is none, which leaves the reopen to the default handling (a new main window).
    static bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Whether a window of the application is on screen: an ordinary window or dialog, framed or
    // not. Floating panels, overlays, the tray icon, menus and tooltips are not windows the user
    // goes back to.
    static bool hasVisibleWindows();

private:
    static void requestScreenRecordingPermissionIfNeeded(const QStringList& arguments);
};

} // namespace qv::ui
