#pragma once
// Which windows and applications each kind of recording shows and leaves out: the content
// filter of a recording mode, built from one snapshot of the shareable content. Pure functions
// of their arguments (the hidden applications come in as bundle identifiers); any thread.

#include "model/BackgroundType.h"
#include "model/RecordingMode.h"
#include "platform/core/ShareableContent.h"
#include "platform/x11/ContentFilter.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

struct ContentFilterRules {
    // The filter of a recording mode; throws RecordingError. hiddenBundleIDs are the
    // applications the user hid from display recordings.
    static platform::ContentFilter forMode(const RecordingMode& mode,
        const platform::ShareableContentSnapshot& content, BackgroundType background,
        const std::vector<std::string>& hiddenBundleIDs);

    static platform::ContentFilter screen(const platform::ShareableDisplay& display,
        const platform::ShareableContentSnapshot& content, BackgroundType background,
        const std::vector<std::string>& hiddenBundleIDs);
    static platform::ContentFilter singleWindowWithWallpaper(
        const platform::ShareableWindow& window, const platform::ShareableContentSnapshot& content);
    static platform::ContentFilter multiWindow(
        const std::vector<platform::ShareableWindow>& windows,
        const std::optional<platform::ShareableDisplay>& display,
        const platform::ShareableContentSnapshot& content, BackgroundType background);
    static platform::ContentFilter application(
        const std::vector<platform::ShareableApplication>& apps,
        const std::optional<platform::ShareableDisplay>& display,
        const platform::ShareableContentSnapshot& content, BackgroundType background);

    // The display that holds most of the window, else the first; none without displays.
    static std::optional<platform::ShareableDisplay> getDisplay(
        const std::optional<platform::ShareableWindow>& window,
        const platform::ShareableContentSnapshot& content);
    // The display of the application's first listed window, else the first display.
    static std::optional<platform::ShareableDisplay> getDisplay(
        const std::optional<platform::ShareableApplication>& app,
        const platform::ShareableContentSnapshot& content);

    // The lists the filters are built from.
    static std::optional<platform::ShareableApplication> getSelfApp(
        const platform::ShareableContentSnapshot& content);
    static std::vector<platform::ShareableWindow> getSelfWindows(
        const platform::ShareableContentSnapshot& content);
    static std::vector<platform::ShareableWindow> getOverlayWindows(
        const platform::ShareableContentSnapshot& content);
    static std::vector<platform::ShareableApplication> getSystemApps(
        const platform::ShareableContentSnapshot& content);
    static std::vector<platform::ShareableApplication> getBlocklistedApps(
        const platform::ShareableContentSnapshot& content,
        const std::vector<std::string>& hiddenBundleIDs);
    static std::vector<platform::ShareableWindow> getWallpaperWindows(
        const platform::ShareableContentSnapshot& content);
    static std::vector<platform::ShareableWindow> getDesktopWindows(
        const platform::ShareableContentSnapshot& content);
    static std::vector<platform::ShareableWindow> getDockWindows(
        const platform::ShareableContentSnapshot& content);
};

} // namespace qv
