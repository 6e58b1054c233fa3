/*
 * Builds the description of what to capture: each factory sets a kind and fills just the fields
 * that go with it, and that kind later decides how ScreenGrabber reads the application and window
 * lists.
 */
#include "platform/ContentFilter.h"

namespace qv::platform {

ContentFilter ContentFilter::displayExcluding(const ShareableDisplay& display,
                                              std::vector<ShareableApplication> excludingApplications,
                                              std::vector<ShareableWindow> exceptingWindows)
{
    ContentFilter f;
    f.m_kind = Kind::DisplayExcluding;
    f.m_display = display;
    // ScreenGrabber leaves out windows of these applications, except desktop windows, which stay
    // in the picture.
    f.m_applications = std::move(excludingApplications);
    f.m_windows = std::move(exceptingWindows);
    return f;
}

ContentFilter ContentFilter::displayIncluding(const ShareableDisplay& display,
                                              std::vector<ShareableWindow> includingWindows)
{
    ContentFilter f;
    f.m_kind = Kind::DisplayIncludingWindows;
    f.m_display = display;
    // The application list stays empty, as for this kind the windows alone decide what is drawn.
    f.m_windows = std::move(includingWindows);
    return f;
}

ContentFilter ContentFilter::displayIncluding(const ShareableDisplay& display,
                                              std::vector<ShareableApplication> includingApplications,
                                              std::vector<ShareableWindow> exceptingWindows)
{
    ContentFilter f;
    f.m_kind = Kind::DisplayIncludingApplications;
    f.m_display = display;
    f.m_applications = std::move(includingApplications);
    f.m_windows = std::move(exceptingWindows);
    return f;
}

ContentFilter ContentFilter::desktopIndependentWindow(const ShareableWindow& window)
{
    ContentFilter f;
    f.m_kind = Kind::Window;
    f.m_window = window;
    return f;
}

Rect ContentFilter::contentRect() const
{
    // The frame stored when the filter was made; it does not follow a window that moves later,
    // whereas a grab asks the server for the current one.
    return m_kind == Kind::Window ? m_window.frame : m_display.frame;
}

} // namespace qv::platform
