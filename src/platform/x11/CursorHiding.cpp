#include "platform/x11/CursorHiding.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Logging.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace qv::platform {

namespace {

struct HidingState {
    std::mutex mutex;
    int count = 0;
    // The connection that made the hide; the server keeps the pointer hidden while it is open.
    std::unique_ptr<X11Connection> connection;
    std::atomic<bool> hidden { false };
};

HidingState& state()
{
    static HidingState* s = new HidingState; // never destroyed: tokens may outlive statics
    return *s;
}

// True when the request went through; warns with the X error otherwise.
bool check(xcb_connection_t* c, xcb_void_cookie_t cookie, const char* what)
{
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        qCWarning(lcX11) << what << "failed with X error" << int(error->error_code);
        std::free(error);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<CursorHiding::Token> CursorHiding::hide()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.count == 0) {
        std::unique_ptr<X11Connection> connection;
        try {
            connection = std::make_unique<X11Connection>();
        } catch (const X11Error& error) {
            qCWarning(lcX11) << "Cannot hide the pointer:" << error.what();
            return nullptr;
        }
        // The connection has said once that the server cannot hide it.
        if (!connection->hasXFixes())
            return nullptr;
        auto* c = connection->raw();
        if (!check(c, xcb_xfixes_hide_cursor_checked(c, connection->root()), "Hiding the pointer"))
            return nullptr;
        s.connection = std::move(connection);
        s.hidden = true;
    }
    ++s.count;
    return std::unique_ptr<Token>(new Token);
}

CursorHiding::Token::~Token()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (--s.count > 0)
        return;
    s.hidden = false;
    if (s.connection) {
        auto* c = s.connection->raw();
        check(c, xcb_xfixes_show_cursor_checked(c, s.connection->root()), "Showing the pointer");
        s.connection.reset(); // closing it would show the pointer anyway
    }
}

bool CursorHiding::isHidden()
{
    return state().hidden.load();
}

int CursorHiding::hideCount()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.count;
}

} // namespace qv::platform
