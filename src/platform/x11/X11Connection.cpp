/*
 * Opens an X connection, finds out which extensions it can use, and answers atom and property
 * lookups over it. The constructor retries the connect, picks the screen, then asks for extensions
 * and their versions in two batches, so that it does not wait for each answer in turn. Atoms are
 * cached per connection, and internAtoms fills that cache ahead so that atom() can answer without
 * the server. Marking a window as kept out of capture updates both KeptOutWindows and a property
 * on the window itself.
 */
#include "platform/x11/X11Connection.h"

#include "platform/x11/KeptOutWindows.h"
#include "platform/x11/X11Logging.h"
#include "platform/x11/XcbReply.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace qv::platform {

// Keyed by std::string, so names are copied and compared by content; the caller's pointers need
// not outlive the call.
struct X11Connection::Atoms {
    std::map<std::string, uint32_t> byName;
};

namespace {

// Each missing extension is told of once in the process, with what goes without it: every
// capture, window list and pointer watch opens connections of its own.
void sayOnceWhatIsMissing(bool composite, bool xfixes, bool randr)
{
    static std::once_flag compositeSaid, xfixesSaid, randrSaid;
    if (!composite)
        std::call_once(compositeSaid, [] {
            qCWarning(lcX11) << "The X server has no Composite extension (0.2 or later): a window "
                                "is recorded as the screen shows it, with what covers it, and "
                                "windows left out of a display recording show in it";
        });
    if (!xfixes)
        std::call_once(xfixesSaid, [] {
            qCWarning(lcX11) << "The X server has no XFIXES extension: recordings show no "
                                "pointer, and the pointer cannot be hidden";
        });
    if (!randr)
        std::call_once(randrSaid, [] {
            qCWarning(lcX11) << "The X server has no RandR extension (1.5 or later): the whole "
                                "screen is one display, and changes of monitors go unnoticed";
        });
}

} // namespace

xcb_connection_t* connectToXServer(const char* displayName, int* screenNumber)
{
    // One lock for the process, held until xcb_connect returns, so a slow connect holds up the
    // others; the constructor sleeps between its attempts without it.
    static std::mutex connecting;
    std::lock_guard lock(connecting);
    return xcb_connect(displayName, screenNumber);
}

X11Connection::X11Connection(const std::string& displayName)
    : m_atoms(std::make_unique<Atoms>())
{
    int screenNumber = 0;
    // A busy server can refuse a burst of new clients for a moment; try a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Waits 40, 80, 120 and 160 ms before attempts two to five, so giving up takes at least
        // 400 ms and blocks the calling thread.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(40 * attempt));
        m_connection
            = connectToXServer(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
        if (m_connection && !xcb_connection_has_error(m_connection))
            break;
        // xcb_connect reports failure through a connection in error state, which still has to be
        // freed. It is done here because the destructor does not run when the constructor throws.
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    if (!m_connection) {
        const char* env = std::getenv("DISPLAY");
        throw X11Error("Cannot connect to the X server"
            + (displayName.empty() ? std::string(env ? " " + std::string(env) : "")
                                   : " " + displayName));
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // screenNumber comes from the display name: for ":0.1" it is 1, so the iterator steps once
    // from the first screen.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    // Points into the setup data the connection owns, so it is valid only until xcb_disconnect.
    m_screen = it.data;
    m_screenNumber = screenNumber;

    // A request of an extension the server lacks makes libxcb close the whole connection, so
    // each extension's presence is asked first (one round trip for all), and only the present
    // ones are asked for their version.
    xcb_extension_t* const extensions[]
        = { &xcb_shm_id, &xcb_composite_id, &xcb_xfixes_id, &xcb_randr_id, &xcb_shape_id };
    // Sends the queries without waiting; present() below is what waits for the answers.
    for (xcb_extension_t* extension : extensions)
        xcb_prefetch_extension_data(m_connection, extension);
    auto present = [this](xcb_extension_t* extension) {
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(m_connection, extension);
        return data && data->present;
    };
    // Filled only for a request that was sent, so the reads below have a real cookie to wait for.
    // All requests go out before the first reply is read.
    std::optional<xcb_shm_query_version_cookie_t> shm;
    std::optional<xcb_composite_query_version_cookie_t> composite;
    std::optional<xcb_xfixes_query_version_cookie_t> xfixes;
    std::optional<xcb_randr_query_version_cookie_t> randr;
    if (present(&xcb_shm_id))
        shm = xcb_shm_query_version(m_connection);
    if (present(&xcb_composite_id))
        composite = xcb_composite_query_version(m_connection, 0, 4);
    if (present(&xcb_xfixes_id))
        xfixes = xcb_xfixes_query_version(m_connection, 4, 0);
    if (present(&xcb_randr_id))
        randr = xcb_randr_query_version(m_connection, 1, 5);
    if (shm) {
        XcbReply<xcb_shm_query_version_reply_t> r(
            xcb_shm_query_version_reply(m_connection, *shm, XcbDroppedError()));
        m_hasShm = r != nullptr;
    }
    if (composite) {
        XcbReply<xcb_composite_query_version_reply_t> r(
            xcb_composite_query_version_reply(m_connection, *composite, XcbDroppedError()));
        // The server may answer with less than the 0.4 asked for: 0.2 is enough, 0.1 is not, and a
        // missing reply leaves the flag false.
        m_hasComposite = r && (r->major_version > 0 || r->minor_version >= 2);
    }
    if (xfixes) {
        XcbReply<xcb_xfixes_query_version_reply_t> r(
            xcb_xfixes_query_version_reply(m_connection, *xfixes, XcbDroppedError()));
        m_hasXFixes = r && r->major_version >= 1;
    }
    if (randr) {
        XcbReply<xcb_randr_query_version_reply_t> r(
            xcb_randr_query_version_reply(m_connection, *randr, XcbDroppedError()));
        // 1.5 and 2.0 pass, 1.4 does not.
        m_hasRandr
            = r && (r->major_version > 1 || (r->major_version == 1 && r->minor_version >= 5));
    }
    // SHAPE's first version has all the capture asks: which parts of a window it paints.
    m_hasShape = present(&xcb_shape_id);
    // Without MIT-SHM (or from another machine, where attaching a segment fails) the screen is
    // read through plain GetImage: slower, and nothing is lost. What the others serve is lost.
    sayOnceWhatIsMissing(m_hasComposite, m_hasXFixes, m_hasRandr);
}

X11Connection::~X11Connection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

uint32_t X11Connection::root() const
{
    return m_screen ? m_screen->root : 0;
}

bool X11Connection::hasError() const
{
    return !m_connection || xcb_connection_has_error(m_connection);
}

uint32_t X11Connection::atom(const char* name)
{
    auto it = m_atoms->byName.find(name);
    if (it != m_atoms->byName.end())
        return it->second;
    // With only_if_exists 0 the server creates an unknown atom, so NONE below means the request
    // failed; that result is cached too and not asked for again.
    auto cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    uint32_t value = XCB_ATOM_NONE;
    if (auto* reply = xcb_intern_atom_reply(m_connection, cookie, XcbDroppedError())) {
        value = reply->atom;
        std::free(reply);
    }
    m_atoms->byName.emplace(name, value);
    return value;
}

void X11Connection::internAtoms(const std::vector<const char*>& names)
{
    // The name pointers are kept only until the replies are read in this call. A name listed twice
    // is asked for twice, and the second emplace changes nothing.
    std::vector<std::pair<const char*, xcb_intern_atom_cookie_t>> pending;
    for (const char* name : names)
        if (!m_atoms->byName.count(name))
            pending.emplace_back(name,
                xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name));
    for (auto& [name, cookie] : pending) {
        uint32_t value = XCB_ATOM_NONE;
        if (auto* reply = xcb_intern_atom_reply(m_connection, cookie, XcbDroppedError())) {
            value = reply->atom;
            std::free(reply);
        }
        m_atoms->byName.emplace(name, value);
    }
}

std::vector<uint32_t> X11Connection::cardinalsProperty(
    uint32_t window, uint32_t property, uint32_t type)
{
    std::vector<uint32_t> values;
    // The length counts 32-bit units: 1 << 16 of them is 262144 bytes, and a longer value is cut
    // there.
    auto cookie = xcb_get_property(m_connection, 0, window, property, type, 0, 1 << 16);
    auto* reply = xcb_get_property_reply(m_connection, cookie, XcbDroppedError());
    if (!reply)
        return values;
    // When the type differs, the server reports the actual type and no data; the format check
    // keeps 8-bit or 16-bit items from being read as 32-bit values.
    if (reply->type == type && reply->format == 32) {
        auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        int count = xcb_get_property_value_length(reply) / 4;
        values.assign(data, data + count);
    }
    std::free(reply);
    return values;
}

std::optional<std::string> X11Connection::textProperty(
    uint32_t window, uint32_t property, uint32_t type)
{
    auto cookie = xcb_get_property(m_connection, 0, window, property, type, 0, 1 << 16);
    auto* reply = xcb_get_property_reply(m_connection, cookie, XcbDroppedError());
    if (!reply)
        return std::nullopt;
    std::optional<std::string> text;
    // A property that is present but empty gives an empty string; a missing one, or another type
    // or format, gives nullopt.
    if (reply->type == type && reply->format == 8) {
        auto* data = static_cast<const char*>(xcb_get_property_value(reply));
        text = std::string(data, static_cast<size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return text;
}

void X11Connection::flush()
{
    xcb_flush(m_connection);
}

void setWindowKeptOutOfCapture(X11Connection& connection, uint32_t window, bool keptOut)
{
    if (keptOut)
        KeptOutWindows::add(window);
    else
        KeptOutWindows::remove(window);
    uint32_t atom = connection.atom(kKeptOutOfCaptureAtom);
    if (keptOut) {
        uint32_t one = 1;
        xcb_change_property(
            connection.raw(), XCB_PROP_MODE_REPLACE, window, atom, XCB_ATOM_CARDINAL, 32, 1, &one);
    } else {
        xcb_delete_property(connection.raw(), window, atom);
    }
    // Neither property request has a reply to wait for, so without this it could sit in libxcb's
    // buffer.
    connection.flush();
}

bool isWindowKeptOutOfCapture(X11Connection& connection, uint32_t window)
{
    // Only the presence of a value counts: a 0 would mark the window too.
    return !connection
                .cardinalsProperty(
                    window, connection.atom(kKeptOutOfCaptureAtom), XCB_ATOM_CARDINAL)
                .empty();
}

} // namespace qv::platform
