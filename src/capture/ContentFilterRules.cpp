/*
 * Turns a recording mode and one snapshot of displays, applications and windows into the content
 * filter a capture stream works from. The entry point branches on the mode's kind. Display
 * recordings start from everything on the display and subtract lists, while window and application
 * recordings start from nothing and add lists. The small list builders each scan the snapshot
 * afresh, and the filter builders merge their results without duplicates. Nothing is kept between
 * calls, so a filter describes the desktop at the moment of the snapshot. A kind that needs a
 * display throws when the snapshot has none.
 */
#include "capture/ContentFilterRules.h"

#include "model/Constants.h"
#include "model/RecordingError.h"

#include <algorithm>

namespace qv {

using platform::ContentFilter;
using platform::Rect;
using platform::ShareableApplication;
using platform::ShareableContentSnapshot;
using platform::ShareableDisplay;
using platform::ShareableWindow;
using platform::WindowKind;

namespace {

// Splits our own windows in two: a title listed here makes a window an overlay, any other title
// makes it an ordinary window of ours. getSelfWindows() and getOverlayWindows() take opposite
// sides of this test, so changing a title moves that window from one list to the other.
bool isOverlayTitle(const std::string& title)
{
    return title == Constants::WindowTitle::mousePointer
        || title == Constants::WindowTitle::screenMagnifier
        || title == Constants::WindowTitle::cameraOverlay;
}

// A window without an owning application belongs to nobody here, so the owner is tested before it
// is read.
bool ownedBy(const ShareableWindow& window, std::string_view bundleIdentifier)
{
    return window.owningApplication
        && window.owningApplication->bundleIdentifier == bundleIdentifier;
}

// Keeps the order of first appearance and compares with sameAs(). Since the growing list itself is
// searched, repeats inside the added items are dropped too: {A} with {B, A, B} becomes {A, B}.
// Repeats already in the list stay.
template <typename T> void appendUnique(std::vector<T>& list, const std::vector<T>& more)
{
    for (const auto& item : more)
        if (std::none_of(list.begin(), list.end(), [&](const T& x) { return x.sameAs(item); }))
            list.push_back(item);
}

// The result has a value whenever this returns, because the case without a display throws. The
// filter builders rely on that when they dereference it unchecked.
std::optional<ShareableDisplay> orFirstDisplay(
    std::optional<ShareableDisplay> display, const ShareableContentSnapshot& content)
{
    if (!display && !content.displays.empty())
        display = content.displays.front();
    if (!display)
        throw RecordingError::captureDeviceUnavailable();
    return display;
}

} // namespace

ContentFilter ContentFilterRules::forMode(const RecordingMode& mode,
    const ShareableContentSnapshot& content, BackgroundType background,
    const std::vector<std::string>& hiddenBundleIDs)
{
    switch (mode.kind()) {
    case RecordingMode::Kind::screen:
        return screen(
            mode.as<RecordingMode::Screen>()->display, content, background, hiddenBundleIDs);
    case RecordingMode::Kind::screenArea:
        return screen(
            mode.as<RecordingMode::ScreenArea>()->display, content, background, hiddenBundleIDs);
    case RecordingMode::Kind::window: {
        const auto& window = mode.as<RecordingMode::Window>()->window;
        // With the wallpaper behind it, the window has to be taken from a display together with
        // the desktop windows. With any other background it is captured by itself, independent of
        // a display.
        if (background == BackgroundType::wallpaper)
            return singleWindowWithWallpaper(window, content);
        return ContentFilter::desktopIndependentWindow(window);
    }
    case RecordingMode::Kind::windows: {
        const auto& windows = mode.as<RecordingMode::Windows>()->windows;
        // The type of this optional selects the getDisplay() overload, and the first chosen window
        // decides the display for the whole group. With no window chosen it stays empty and the
        // first display is used.
        std::optional<ShareableWindow> first;
        if (!windows.empty())
            first = windows.front();
        return multiWindow(windows, getDisplay(first, content), content, background);
    }
    case RecordingMode::Kind::application: {
        const auto& apps = mode.as<RecordingMode::Application>()->apps;
        std::optional<ShareableApplication> first;
        if (!apps.empty())
            first = apps.front();
        return application(apps, getDisplay(first, content), content, background);
    }
    case RecordingMode::Kind::iOSDevice:
        throw RecordingError::invalidConfiguration(
            "iOS device recording uses the device capture, not the screen capture");
    case RecordingMode::Kind::systemAudio:
        // Sound needs no particular picture, but the filter is still built on a display, so the
        // first one serves with nothing left out.
        if (content.displays.empty())
            throw RecordingError::captureDeviceUnavailable();
        return ContentFilter::displayExcluding(content.displays.front(), {}, {});
    }
    throw RecordingError::invalidConfiguration("Unknown recording mode");
}

ContentFilter ContentFilterRules::screen(const ShareableDisplay& display,
    const ShareableContentSnapshot& content, BackgroundType background,
    const std::vector<std::string>& hiddenBundleIDs)
{
    std::vector<ShareableApplication> apps;
    std::vector<ShareableWindow> windows;
    // Our overlays are not in this list, so this step leaves the pointer highlight, magnifier and
    // camera visible in display recordings while our other windows disappear.
    if (getSelfApp(content))
        windows = getSelfWindows(content);
    apps = getSystemApps(content);
    appendUnique(apps, getBlocklistedApps(content, hiddenBundleIDs));
    // Any background but the wallpaper removes the desktop picture and the desktop icons. The two
    // lists overlap, since getDesktopWindows() also returns the wallpaper windows, and
    // appendUnique() keeps each one single.
    if (background != BackgroundType::wallpaper) {
        appendUnique(windows, getWallpaperWindows(content));
        appendUnique(windows, getDesktopWindows(content));
    }
    return ContentFilter::displayExcluding(display, std::move(apps), std::move(windows));
}

ContentFilter ContentFilterRules::singleWindowWithWallpaper(
    const ShareableWindow& window, const ShareableContentSnapshot& content)
{
    auto display = orFirstDisplay(getDisplay(std::optional(window), content), content);
    // The chosen window goes in first and the wallpaper windows of the whole snapshot follow, not
    // just those on the picked display.
    std::vector<ShareableWindow> windows { window };
    appendUnique(windows, getWallpaperWindows(content));
    return ContentFilter::displayIncluding(*display, std::move(windows));
}

ContentFilter ContentFilterRules::multiWindow(const std::vector<ShareableWindow>& chosen,
    const std::optional<ShareableDisplay>& display, const ShareableContentSnapshot& content,
    BackgroundType background)
{
    auto d = orFirstDisplay(display, content);
    std::vector<ShareableWindow> windows = chosen;
    if (background == BackgroundType::wallpaper)
        appendUnique(windows, getWallpaperWindows(content));
    return ContentFilter::displayIncluding(*d, std::move(windows));
}

ContentFilter ContentFilterRules::application(const std::vector<ShareableApplication>& chosen,
    const std::optional<ShareableDisplay>& display, const ShareableContentSnapshot& content,
    BackgroundType background)
{
    auto d = orFirstDisplay(display, content);
    std::vector<ShareableApplication> apps = chosen;
    std::vector<ShareableWindow> excepted;
    // Our application joins the included ones while its windows are excepted. Ordinary windows and
    // overlays together make up each window of ours in the snapshot, so none of those shows, even
    // when the user chose our application.
    if (auto self = getSelfApp(content)) {
        appendUnique(apps, { *self });
        excepted = getSelfWindows(content);
        // The live overlays (pointer highlight, magnifier, camera) belong to the recorder, not
        // to the recorded applications: they stay out of application recordings.
        appendUnique(excepted, getOverlayWindows(content));
    }
    if (background == BackgroundType::wallpaper) {
        // The desktop picture comes with the application that draws the desktop; its panels
        // and docks stay out.
        for (const auto& window : getWallpaperWindows(content)) {
            // Only the first wallpaper window with an owner contributes its application; wallpaper
            // windows without an owner are passed over.
            if (window.owningApplication) {
                appendUnique(apps, { *window.owningApplication });
                break;
            }
        }
        // Including the desktop's application would bring its dock windows along, so they are
        // excepted by kind, whichever application owns them.
        appendUnique(excepted, getDockWindows(content));
    }
    return ContentFilter::displayIncluding(*d, std::move(apps), std::move(excepted));
}

std::optional<ShareableDisplay> ContentFilterRules::getDisplay(
    const std::optional<ShareableWindow>& window, const ShareableContentSnapshot& content)
{
    const auto& displays = content.displays;
    if (displays.empty())
        return std::nullopt;
    if (window) {
        // The display that holds most of the window.
        const ShareableDisplay* best = nullptr;
        // Starting at 0 with a strict comparison means a display that doesn't overlap can't win,
        // and on a tie the earlier display stays. A 400 by 300 window at x 1800, across displays
        // meeting at x 1920, covers 36000 on the left and 84000 on the right, so the right one is
        // chosen.
        double bestArea = 0;
        for (const auto& display : displays) {
            Rect overlap = display.frame.intersected(window->frame);
            double area = overlap.width * overlap.height;
            if (area > bestArea) {
                bestArea = area;
                best = &display;
            }
        }
        if (best)
            return *best;
    }
    return displays.front();
}

std::optional<ShareableDisplay> ContentFilterRules::getDisplay(
    const std::optional<ShareableApplication>& app, const ShareableContentSnapshot& content)
{
    if (content.displays.empty())
        return std::nullopt;
    // The first match in snapshot order settles it, even if the application has larger windows on
    // another display. An application without listed windows gets the first display.
    if (app) {
        for (const auto& window : content.windows)
            if (window.owningApplication && window.owningApplication->sameAs(*app))
                return getDisplay(std::optional(window), content);
    }
    return content.displays.front();
}

std::optional<ShareableApplication> ContentFilterRules::getSelfApp(
    const ShareableContentSnapshot& content)
{
    for (const auto& app : content.applications)
        if (app.bundleIdentifier == Constants::bundleIdentifier())
            return app;
    // None means the snapshot doesn't list us; screen() and application() then skip the steps that
    // deal with our own windows.
    return std::nullopt;
}

std::vector<ShareableWindow> ContentFilterRules::getSelfWindows(
    const ShareableContentSnapshot& content)
{
    std::vector<ShareableWindow> result;
    for (const auto& w : content.windows)
        if (ownedBy(w, Constants::bundleIdentifier()) && !isOverlayTitle(w.title))
            result.push_back(w);
    return result;
}

std::vector<ShareableWindow> ContentFilterRules::getOverlayWindows(
    const ShareableContentSnapshot& content)
{
    std::vector<ShareableWindow> result;
    for (const auto& w : content.windows)
        if (ownedBy(w, Constants::bundleIdentifier()) && isOverlayTitle(w.title))
            result.push_back(w);
    return result;
}

std::vector<ShareableApplication> ContentFilterRules::getSystemApps(
    const ShareableContentSnapshot& content)
{
    // The desktop's own panels and docks count as system applications beside the listed ones.
    std::vector<ShareableApplication> result;
    for (const auto& app : content.applications) {
        // Ownership of one dock window is enough. The two tests are joined by "or", so an
        // application that meets both is still added once.
        bool ownsDock = std::any_of(
            content.windows.begin(), content.windows.end(), [&](const ShareableWindow& w) {
                return w.kind == WindowKind::dock && w.owningApplication
                    && w.owningApplication->sameAs(app);
            });
        if (Constants::isSystemExcludedApp(app.bundleIdentifier) || ownsDock)
            result.push_back(app);
    }
    return result;
}

std::vector<ShareableApplication> ContentFilterRules::getBlocklistedApps(
    const ShareableContentSnapshot& content, const std::vector<std::string>& hiddenBundleIDs)
{
    std::vector<ShareableApplication> result;
    // Walks the snapshot rather than the hidden identifiers, so a hidden application that isn't in
    // the snapshot simply has no effect.
    for (const auto& app : content.applications)
        if (std::find(hiddenBundleIDs.begin(), hiddenBundleIDs.end(), app.bundleIdentifier)
            != hiddenBundleIDs.end())
            result.push_back(app);
    return result;
}

std::vector<ShareableWindow> ContentFilterRules::getWallpaperWindows(
    const ShareableContentSnapshot& content)
{
    std::vector<ShareableWindow> result;
    for (const auto& w : content.windows)
        if (w.kind == WindowKind::desktop)
            result.push_back(w);
    return result;
}

std::vector<ShareableWindow> ContentFilterRules::getDesktopWindows(
    const ShareableContentSnapshot& content)
{
    std::vector<ShareableWindow> result;
    for (const auto& w : content.windows) {
        // An icons window is recognised by its title plus an owner whose bundle identifier is
        // empty. The title alone isn't enough: a normal application's window called "Desktop"
        // stays in the recording, and so does one without an owner.
        bool iconsWindow = w.title == "Desktop" && w.owningApplication
            && w.owningApplication->bundleIdentifier.empty();
        if (w.kind == WindowKind::desktop || iconsWindow)
            result.push_back(w);
    }
    return result;
}

std::vector<ShareableWindow> ContentFilterRules::getDockWindows(
    const ShareableContentSnapshot& content)
{
    std::vector<ShareableWindow> result;
    for (const auto& w : content.windows)
        if (w.kind == WindowKind::dock)
            result.push_back(w);
    return result;
}

} // namespace qv
