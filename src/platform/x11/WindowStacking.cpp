#include "platform/x11/WindowStacking.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace qv::platform {

bool stackWindowBelow(uint32_t window, uint32_t sibling)
{
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    const uint32_t values[] = { sibling, XCB_STACK_MODE_BELOW };
    xcb_configure_window(x11->connection(), window,
        XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    return true;
}

} // namespace qv::platform
