/*
 * Builds the description of what a capture shows and checks rectangles against the coordinate
 * limits. Each factory sets a kind and fills the fields that go with it, and contentRect() later
 * goes by that kind to choose between the window's frame and the display's.
 */
#include "platform/x11/ContentFilter.h"

#include <cmath>

namespace qv::platform {

ContentFilter ContentFilter::displayExcluding(const ShareableDisplay& display,
    std::vector<ShareableApplication> excludingApplications,
    std::vector<ShareableWindow> exceptingWindows)
{
    ContentFilter f;
    f.m_kind = Kind::displayExcluding;
    f.m_display = display;
    f.m_applications = std::move(excludingApplications);
    f.m_windows = std::move(exceptingWindows);
    return f;
}

ContentFilter ContentFilter::displayIncluding(
    const ShareableDisplay& display, std::vector<ShareableWindow> includingWindows)
{
    ContentFilter f;
    f.m_kind = Kind::displayIncludingWindows;
    f.m_display = display;
    // Here m_windows lists the windows to show, while the application kinds keep their exceptions
    // in it, so its meaning depends on m_kind.
    f.m_windows = std::move(includingWindows);
    return f;
}

ContentFilter ContentFilter::displayIncluding(const ShareableDisplay& display,
    std::vector<ShareableApplication> includingApplications,
    std::vector<ShareableWindow> exceptingWindows)
{
    ContentFilter f;
    f.m_kind = Kind::displayIncludingApplications;
    f.m_display = display;
    f.m_applications = std::move(includingApplications);
    f.m_windows = std::move(exceptingWindows);
    return f;
}

ContentFilter ContentFilter::desktopIndependentWindow(const ShareableWindow& window)
{
    ContentFilter f;
    f.m_kind = Kind::window;
    f.m_window = window;
    return f;
}

Rect ContentFilter::contentRect() const
{
    return m_kind == Kind::window ? m_window.frame : m_display.frame;
}

bool ContentFilter::isCapturable(const Rect& r)
{
    const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width)
        && std::isfinite(r.height);
    // Right and bottom edges are exclusive, hence the + 1: a width of 1 at x = kMaxCoordinate
    // passes, a width of 2 does not. Empty rectangles pass too.
    return finite && r.width >= 0 && r.height >= 0 && r.x >= kMinCoordinate && r.y >= kMinCoordinate
        && r.x + r.width <= kMaxCoordinate + 1 && r.y + r.height <= kMaxCoordinate + 1;
}

} // namespace qv::platform
