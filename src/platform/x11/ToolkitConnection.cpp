/*
 * Asks the running Qt application for its X11 interface; without an application object the result
 * is null.
 */
#include "platform/x11/ToolkitConnection.h"

#include <QGuiApplication>

namespace qv::platform {

xcb_connection_t* toolkitConnection()
{
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace qv::platform
