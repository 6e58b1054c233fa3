#include "platform/x11/ConfigureEchoFilter.h"

#include <QCoreApplication>
#include <QPointer>

#include <xcb/xcb.h>

#include <algorithm>

namespace qv::platform {

ConfigureEchoFilter* ConfigureEchoFilter::instance()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    // Lives as long as the process, so no application ever holds a dangling filter; a later
    // application gets it installed again.
    static auto* filter = new ConfigureEchoFilter;
    static QPointer<QCoreApplication> installedOn;
    if (installedOn != app) {
        app->installNativeEventFilter(filter);
        installedOn = app;
    }
    return filter;
}

void ConfigureEchoFilter::expect(uint32_t window, Geometry geometry)
{
    auto& places = m_expected[window];
    if (!places.empty() && places.back() == geometry)
        return;
    // Reports come in the order of the requests; a place this many requests old is not
    // waited for any more.
    if (places.size() == kPlacesKept)
        places.erase(places.begin());
    places.push_back(geometry);
}

void ConfigureEchoFilter::forget(uint32_t window)
{
    m_expected.erase(window);
}

bool ConfigureEchoFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_expected.empty() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // A report the client sent itself (0x80) is not the server's own: leave it to Qt.
    if (event->response_type != XCB_CONFIGURE_NOTIFY)
        return false;
    const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
    if (configure->event != configure->window)
        return false;
    const auto found = m_expected.find(configure->window);
    if (found == m_expected.end())
        return false;
    auto& places = found->second;
    const Geometry reported { configure->x, configure->y, configure->width, configure->height };
    const auto match = std::find(places.begin(), places.end(), reported);
    if (match == places.end())
        return false;
    // The requests before it were answered already, or never will be (they changed nothing).
    places.erase(places.begin(), match);
    return true;
}

} // namespace qv::platform
