#pragma once
// What a capture stream shows. Four forms, as the recording modes need them:
// - a display, leaving out the windows of some applications and some further windows;
// - a display showing only some windows (in their stacking order);
// - a display showing only the windows of some applications, less some windows;
// - one window on its own, whatever covers it.
// Windows marked as kept out of captures never show. Desktop windows (the wallpaper) only
// hide when they are named as windows to leave out, not with their application.

#include "platform/core/ShareableContent.h"

#include <vector>

namespace qv::platform {

class ContentFilter {
public:
    enum class Kind {
        displayExcluding,
        displayIncludingWindows,
        displayIncludingApplications,
        window
    };

    ContentFilter() = default;
    static ContentFilter displayExcluding(const ShareableDisplay& display,
        std::vector<ShareableApplication> excludingApplications,
        std::vector<ShareableWindow> exceptingWindows);
    static ContentFilter displayIncluding(
        const ShareableDisplay& display, std::vector<ShareableWindow> includingWindows);
    static ContentFilter displayIncluding(const ShareableDisplay& display,
        std::vector<ShareableApplication> includingApplications,
        std::vector<ShareableWindow> exceptingWindows);
    static ContentFilter desktopIndependentWindow(const ShareableWindow& window);

    Kind kind() const { return m_kind; }
    const ShareableDisplay& display() const { return m_display; } // empty for Kind::window
    const ShareableWindow& window() const { return m_window; } // Kind::window only
    const std::vector<ShareableApplication>& applications() const { return m_applications; }
    const std::vector<ShareableWindow>& windows() const { return m_windows; }

    // The captured content in global top-left points: the display's frame, or the window's
    // frame when the filter was made.
    Rect contentRect() const;

    // X11 addresses pixels with 16-bit coordinates. A rectangle can be captured when its values
    // are finite, its size is not negative and its pixels lie within that range.
    static constexpr double kMinCoordinate = -32768;
    static constexpr double kMaxCoordinate = 32767;
    static bool isCapturable(const Rect& rect);
    double pointPixelScale() const { return 1.0; }

private:
    Kind m_kind = Kind::displayExcluding;
    ShareableDisplay m_display;
    ShareableWindow m_window;
    std::vector<ShareableApplication> m_applications;
    std::vector<ShareableWindow> m_windows; // included or excepted, as the kind says
};

} // namespace qv::platform
