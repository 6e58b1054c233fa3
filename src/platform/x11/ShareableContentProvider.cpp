/*
 * Gathers what can be captured on an X server: its displays, its windows from front to back, and
 * the applications that own them. load lists the displays first, since a window counts as on
 * screen only where it overlaps one, then takes the window ids from stackingOrder and reverses
 * them. It sends the requests for the whole list, reads the replies in the same order, filters by
 * the options and matches what is left to desktop entries. Errors on single requests are dropped,
 * so a window that vanishes midway is skipped rather than failing the snapshot. The process's own
 * name and identifier are shared state behind a mutex; the rest is local to a call or belongs to
 * the connection passed in.
 */
#include "platform/x11/ShareableContentProvider.h"

#include "platform/desktop/DesktopEntryIndex.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace qv::platform {
namespace {

// load hands these to internAtoms before it looks names up one by one. The type names matter most,
// because kindFromType asks for them again for each window.
const std::vector<const char*> kAtomNames = { "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW", kKeptOutOfCaptureAtom, "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_NORMAL" };

// Gives a null reply when the request failed, for instance because the window is gone; cardinalsOf
// and textOf both accept null and treat it as a missing property.
XcbReply<xcb_get_property_reply_t> propertyReply(X11Connection& c, xcb_get_property_cookie_t cookie)
{
    return XcbReply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c.raw(), cookie, XcbDroppedError()));
}

// A property's 32-bit values; empty when it is missing or of another type.
std::vector<uint32_t> cardinalsOf(const xcb_get_property_reply_t* reply, uint32_t type)
{
    std::vector<uint32_t> values;
    // A missing property comes back with type None, so the comparison with the wanted type covers
    // that case too. The format must be checked before the bytes are read as 32-bit values.
    if (reply && reply->type == type && reply->format == 32) {
        auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes make 3 values.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    return values;
}

std::optional<std::string> textOf(const xcb_get_property_reply_t* reply, uint32_t type)
{
    // None means missing or of another type, while a property that is there but empty gives an
    // empty string. load depends on the difference when it picks a title.
    if (!reply || reply->type != type || reply->format != 8)
        return std::nullopt;
    auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    // Built with an explicit length because the value is not NUL-terminated by the protocol and
    // may hold NULs inside, as WM_CLASS does.
    return std::string(data, static_cast<size_t>(xcb_get_property_value_length(reply)));
}

WindowKind kindFromType(X11Connection& c, const std::vector<uint32_t>& types)
{
    // Several types share a kind: toolbars count as utility windows, and the three menu types all
    // become menu.
    const std::pair<const char*, WindowKind> table[] = {
        { "_NET_WM_WINDOW_TYPE_DESKTOP", WindowKind::desktop },
        { "_NET_WM_WINDOW_TYPE_DOCK", WindowKind::dock },
        { "_NET_WM_WINDOW_TYPE_DIALOG", WindowKind::dialog },
        { "_NET_WM_WINDOW_TYPE_UTILITY", WindowKind::utility },
        { "_NET_WM_WINDOW_TYPE_TOOLBAR", WindowKind::utility },
        { "_NET_WM_WINDOW_TYPE_SPLASH", WindowKind::splash },
        { "_NET_WM_WINDOW_TYPE_MENU", WindowKind::menu },
        { "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", WindowKind::menu },
        { "_NET_WM_WINDOW_TYPE_POPUP_MENU", WindowKind::menu },
        { "_NET_WM_WINDOW_TYPE_NOTIFICATION", WindowKind::notification },
        { "_NET_WM_WINDOW_TYPE_NORMAL", WindowKind::normal },
    };
    // The first type the window lists that we know wins, as EWMH asks.
    for (uint32_t type : types)
        for (const auto& [name, kind] : table)
            if (c.atom(name) == type)
                return kind;
    // A window that states no type is taken as normal; one that lists types, none of them in the
    // table, becomes other.
    return types.empty() ? WindowKind::normal : WindowKind::other;
}

// The kind goes before the states: a dock stays at 20 even when it is also marked below. For kinds
// without a layer of their own, above gives 3, below gives -1, and above wins if both are set.
int layerFor(WindowKind kind, bool above, bool below)
{
    switch (kind) {
    case WindowKind::desktop:
        return -1000;
    case WindowKind::dock:
        return 20;
    case WindowKind::notification:
        return 25;
    case WindowKind::menu:
        return 101;
    default:
        break;
    }
    return above ? 3 : below ? -1 : 0;
}

// Empty when the pid is 0 or negative (load passes 0 for a window without a pid), or when the link
// can't be read, as for a process that has exited or that belongs to another user.
std::string executableOf(int32_t pid)
{
    if (pid <= 0)
        return {};
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, so one unreadable
    // process doesn't end the whole listing.
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : target.string();
}

// Guards both strings below. setOwnApplication writes them and load copies them under one lock
// each, so a reader can't get the identifier of one call with the name of another.
std::mutex ownMutex;
std::string ownIdentifier;
std::string ownName;

} // namespace

void ShareableContentProvider::setOwnApplication(
    const std::string& bundleIdentifier, const std::string& name)
{
    std::lock_guard lock(ownMutex);
    ownIdentifier = bundleIdentifier;
    ownName = name;
}

// The result holds at least one display, and at least one is marked primary, whatever the server
// answers: the fallbacks further down see to both.
std::vector<ShareableDisplay> ShareableContentProvider::displays(X11Connection& c)
{
    std::vector<ShareableDisplay> result;
    if (c.hasRandr()) {
        // Both requests are sent before either reply is awaited, so they share a round trip. The
        // last argument asks for active monitors only.
        auto cookie = xcb_randr_get_monitors(c.raw(), c.root(), 1);
        auto primaryCookie = xcb_randr_get_output_primary(c.raw(), c.root());
        XcbReply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c.raw(), cookie, XcbDroppedError()));
        XcbReply<xcb_randr_get_output_primary_reply_t> primaryOutput(
            xcb_randr_get_output_primary_reply(c.raw(), primaryCookie, XcbDroppedError()));
        if (reply) {
            // A monitor the user defined (xrandr --setmonitor) carries no primary flag of its
            // own: the one holding the primary output is the primary display, as the toolkit
            // and the desktop take it.
            std::optional<size_t> holdsPrimaryOutput;
            std::vector<xcb_get_atom_name_cookie_t> names;
            auto it = xcb_randr_get_monitors_monitors_iterator(reply.get());
            for (; it.rem; xcb_randr_monitor_info_next(&it)) {
                const auto* info = it.data;
                ShareableDisplay display;
                const uint32_t* outputs = xcb_randr_monitor_info_outputs(info);
                int outputCount = xcb_randr_monitor_info_outputs_length(info);
                // A monitor made without outputs is named by its name's atom, as DisplayIdentity
                // names it, so the two agree on which monitor a display is.
                display.displayID = outputCount > 0 ? outputs[0] : info->name;
                display.frame = Rect(info->x, info->y, info->width, info->height);
                display.isPrimary = info->primary;
                // Runs before the display is appended, so result.size() is the index this monitor
                // is about to get. The first monitor that holds the primary output is kept; later
                // ones that share the output don't replace it.
                if (primaryOutput && primaryOutput->output != XCB_NONE && !holdsPrimaryOutput
                    && std::find(outputs, outputs + outputCount, primaryOutput->output)
                        != outputs + outputCount)
                    holdsPrimaryOutput = result.size();
                // One name request is pushed for each display, in step with result, so names[i]
                // belongs to result[i] in the loop that collects them. Reordering result before
                // that loop would mix up the names.
                names.push_back(xcb_get_atom_name(c.raw(), info->name));
                result.push_back(display);
            }
            // The server's own primary flag has precedence; the output is consulted only if no
            // monitor carries the flag.
            if (holdsPrimaryOutput
                && std::none_of(result.begin(), result.end(),
                    [](const ShareableDisplay& d) { return d.isPrimary; }))
                result[*holdsPrimaryOutput].isPrimary = true;
            // The names are asked for together and collected afterwards: one round trip.
            for (size_t i = 0; i < names.size(); ++i) {
                XcbReply<xcb_get_atom_name_reply_t> name(
                    xcb_get_atom_name_reply(c.raw(), names[i], XcbDroppedError()));
                // A failed name request leaves the name empty and keeps the display. The atom's
                // name has no terminating NUL, hence the explicit length.
                if (name)
                    result[i].name.assign(xcb_get_atom_name_name(name.get()),
                        static_cast<size_t>(xcb_get_atom_name_name_length(name.get())));
            }
        }
    }
    // Without RandR, after a failed request or with no active monitor, the whole X screen stands
    // in as one display. The result.front() below needs this entry to exist.
    if (result.empty()) {
        ShareableDisplay display;
        display.displayID = 1;
        display.name = "screen";
        display.frame = Rect(0, 0, c.screen()->width_in_pixels, c.screen()->height_in_pixels);
        display.isPrimary = true;
        result.push_back(display);
    }
    // The primary display comes first, as the other platform lists its main display first.
    std::stable_partition(
        result.begin(), result.end(), [](const ShareableDisplay& d) { return d.isPrimary; });
    // Reached when neither a flag nor the primary output settled it: the first display listed then
    // becomes the primary.
    if (std::none_of(
            result.begin(), result.end(), [](const ShareableDisplay& d) { return d.isPrimary; }))
        result.front().isPrimary = true;
    return result;
}

namespace {

// A window manager lists only the clients it manages; our own override-redirect windows (the
// live overlays) would be missing from every composed picture and from the filters that name
// them. They go on top, in the root's stacking order, where such windows sit. With
// `withUnmapped`, those not on screen too; with `withOthers`, the other programs' on screen that
// carry a class or a name (menus, tooltips, notifications).
void appendOverrideRedirect(
    X11Connection& c, std::vector<uint32_t>& list, bool withUnmapped, bool withOthers)
{
    auto cookie = xcb_query_tree(c.raw(), c.root());
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.raw(), cookie, XcbDroppedError()));
    if (!tree)
        return;
    // Points into the reply, so tree has to outlive both loops. The server lists children from
    // bottom to top, and appending them in that order keeps it.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const uint32_t netWmPid = c.atom("_NET_WM_PID");
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> pids, classes, names;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c.raw(), children[i]));
        pids.push_back(
            xcb_get_property(c.raw(), 0, children[i], netWmPid, XCB_ATOM_CARDINAL, 0, 1));
        if (withOthers) {
            // A length of 0 asks for no data: the type in the reply is enough to tell whether the
            // property exists.
            classes.push_back(xcb_get_property(
                c.raw(), 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 0));
            names.push_back(
                xcb_get_property(c.raw(), 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 0));
        }
    }
    const uint32_t ownPid = static_cast<uint32_t>(getpid());
    for (int i = 0; i < count; ++i) {
        // The replies are taken before any window is skipped, so that each request sent above has
        // its reply collected.
        XcbReply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c.raw(), attributes[i], XcbDroppedError()));
        XcbReply<xcb_get_property_reply_t> pid(
            xcb_get_property_reply(c.raw(), pids[i], XcbDroppedError()));
        bool named = false;
        if (withOthers) {
            XcbReply<xcb_get_property_reply_t> cls(
                xcb_get_property_reply(c.raw(), classes[i], XcbDroppedError()));
            XcbReply<xcb_get_property_reply_t> name(
                xcb_get_property_reply(c.raw(), names[i], XcbDroppedError()));
            named = (cls && cls->type != XCB_ATOM_NONE) || (name && name->type != XCB_ATOM_NONE);
        }
        // Windows without override-redirect are the window manager's business and come from its
        // list, not from here.
        if (!a || !a->override_redirect)
            continue;
        // Type, format and length are checked before the value is read, since another client can
        // store anything under this name.
        const bool own = pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32
            && xcb_get_property_value_length(pid.get()) >= 4
            && *static_cast<const uint32_t*>(xcb_get_property_value(pid.get())) == ownPid;
        const bool viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
        // An own window passes when viewable, or unmapped if withUnmapped is set. Another
        // program's window must be viewable and named, and named stays false unless withOthers is
        // set.
        if (!(own && (viewable || withUnmapped)) && !(named && viewable))
            continue;
        // A window the list already holds keeps its place there and is not added twice.
        if (std::find(list.begin(), list.end(), children[i]) == list.end())
            list.push_back(children[i]);
    }
}

// A window manager's lists outlive it: one that exited leaves them on the root, and the windows
// mapped since are missing from them. Its check window (_NET_SUPPORTING_WM_CHECK on the root,
// naming a window that names itself) goes with it. Lists without any check are taken: a manager
// that sets none, or a test standing in for one.
bool windowManagerGone(X11Connection& c)
{
    const uint32_t check = c.atom("_NET_SUPPORTING_WM_CHECK");
    const auto named = c.cardinalsProperty(c.root(), check, XCB_ATOM_WINDOW);
    // No check window on the root counts as "not gone", so the client lists are still used.
    if (named.empty())
        return false;
    const auto itself = c.cardinalsProperty(named.front(), check, XCB_ATOM_WINDOW);
    // The id alone proves little, as it may since have passed to another window. If the root names
    // window 0x400001, that window must itself name 0x400001.
    return itself.empty() || itself.front() != named.front();
}

} // namespace

// Returns ids from bottom to top. A live window manager's list is extended with override-redirect
// windows; without such a list the root's children are used, and there the two flags have no
// effect.
std::vector<uint32_t> ShareableContentProvider::stackingOrder(
    X11Connection& c, bool withOwnUnmapped, bool withUnmanaged)
{
    std::vector<uint32_t> list;
    if (!windowManagerGone(c)) {
        // The stacking list is preferred because its order is the real one from bottom to top.
        // _NET_CLIENT_LIST is ordered by when windows were first mapped, so with it the order is
        // just an approximation.
        list = c.cardinalsProperty(c.root(), c.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
        if (list.empty())
            list = c.cardinalsProperty(c.root(), c.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    }
    if (!list.empty()) {
        appendOverrideRedirect(c, list, withOwnUnmapped, withUnmanaged);
        return list;
    }
    // No window manager: the root's children, bottom to top, that carry a WM_CLASS or a name.
    auto cookie = xcb_query_tree(c.raw(), c.root());
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.raw(), cookie, XcbDroppedError()));
    if (!tree)
        return list;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_property_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.push_back(
            xcb_get_property(c.raw(), 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c.raw(), cookies[i], XcbDroppedError()));
        // WM_CLASS alone decides here. Whether a window is mapped isn't looked at, so unmapped
        // ones get into the list too and load's on-screen test has to sort them out.
        if (r && r->type == XCB_ATOM_STRING)
            list.push_back(children[i]);
    }
    return list;
}

ShareableContentSnapshot ShareableContentProvider::load(const ShareableContentOptions& options)
{
    // Opened for this call and closed on return. A failure to connect is not caught here and
    // reaches the caller.
    X11Connection connection;
    return load(connection, options);
}

ShareableContentSnapshot ShareableContentProvider::load(
    X11Connection& c, const ShareableContentOptions& given)
{
    ShareableContentOptions options = given;
    // The identifier decides for both fields: when it is empty, a name given in the options is
    // replaced along with it.
    if (options.ownBundleIdentifier.empty()) {
        std::lock_guard lock(ownMutex);
        options.ownBundleIdentifier = ownIdentifier;
        options.ownApplicationName = ownName;
    }
    ShareableContentSnapshot snapshot;
    snapshot.displays = displays(c);
    // entries, and the entry pointers found through it, refer to what entryIndex holds, so
    // entryIndex must stay in scope until the window loop is done.
    auto entryIndex = DesktopEntryIndex::shared(options.applicationFolders);
    const DesktopEntryIndex& entries = *entryIndex;

    c.internAtoms(kAtomNames);
    const uint32_t utf8 = c.atom("UTF8_STRING");
    const uint32_t netWmName = c.atom("_NET_WM_NAME");
    const uint32_t netWmPid = c.atom("_NET_WM_PID");
    const uint32_t netWmType = c.atom("_NET_WM_WINDOW_TYPE");
    const uint32_t netWmState = c.atom("_NET_WM_STATE");
    const uint32_t stateHidden = c.atom("_NET_WM_STATE_HIDDEN");
    const uint32_t stateAbove = c.atom("_NET_WM_STATE_ABOVE");
    const uint32_t stateBelow = c.atom("_NET_WM_STATE_BELOW");
    const uint32_t keptOut = c.atom(kKeptOutOfCaptureAtom);
    const int32_t ownPid = static_cast<int32_t>(getpid());

    // Either option needs the unmapped own windows in the list. Which of them stay is decided per
    // window in the loop below.
    std::vector<uint32_t> order
        = stackingOrder(c, options.keptOutWindowsWhileHidden || options.ownWindowsWhileHidden,
            options.unmanagedWindows);
    std::reverse(order.begin(), order.end()); // front to back, as the snapshot lists windows
    // Applications already in the snapshot, by pid and identifier. The pid alone would not do:
    // windows without one share pid 0, and one process can show windows of several classes.
    std::map<std::pair<int32_t, std::string>, size_t> appIndex;
    // Remembers the path for each pid, empty results included, so /proc is read once per process
    // and not once per window.
    std::map<int32_t, std::string> executables;

    // Every request for every window goes out before the first reply is read: one round trip
    // for the whole list, however many windows there are.
    struct Requests {
        WindowPlacement::Request placement;
        xcb_get_property_cookie_t type, state, keptOut, netName, wmName, pid, wmClass;
    };
    // The length counts 4-byte units, so 1 << 16 allows 262144 bytes and a longer value is cut
    // there. If the property has another type, the server sends that type without data, and the
    // readers then treat it as missing.
    auto property = [&](uint32_t id, uint32_t name, uint32_t type) {
        return xcb_get_property(c.raw(), 0, id, name, type, 0, 1 << 16);
    };
    std::vector<Requests> requests;
    requests.reserve(order.size());
    // Filled by position, in the order of the fields in Requests. The seven property cookies have
    // the same type, so a swapped pair would compile and read the wrong property. requests[i]
    // belongs to order[i].
    for (uint32_t id : order)
        requests.push_back({ WindowPlacement::ask(c, id), property(id, netWmType, XCB_ATOM_ATOM),
            property(id, netWmState, XCB_ATOM_ATOM), property(id, keptOut, XCB_ATOM_CARDINAL),
            property(id, netWmName, utf8), property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING),
            property(id, netWmPid, XCB_ATOM_CARDINAL),
            property(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING) });

    for (size_t i = 0; i < order.size(); ++i) {
        const uint32_t id = order[i];
        const Requests& q = requests[i];
        // Every reply is taken, even of a window left out, so none waits in the connection.
        const auto placement = WindowPlacement::read(c, q.placement);
        // The reply is a temporary that is freed at the end of the statement; this works because
        // cardinalsOf and textOf return copies, not pointers into it.
        auto types = cardinalsOf(propertyReply(c, q.type).get(), XCB_ATOM_ATOM);
        auto states = cardinalsOf(propertyReply(c, q.state).get(), XCB_ATOM_ATOM);
        // The presence of a value counts, not what it is: a stored 0 keeps the window out as well.
        const bool isKeptOut
            = !cardinalsOf(propertyReply(c, q.keptOut).get(), XCB_ATOM_CARDINAL).empty();
        auto netTitle = textOf(propertyReply(c, q.netName).get(), utf8);
        auto plainTitle = textOf(propertyReply(c, q.wmName).get(), XCB_ATOM_STRING);
        auto pids = cardinalsOf(propertyReply(c, q.pid).get(), XCB_ATOM_CARDINAL);
        auto cls = textOf(propertyReply(c, q.wmClass).get(), XCB_ATOM_STRING);
        if (!placement)
            continue; // gone since the list was read

        ShareableWindow window;
        window.windowID = id;
        window.frame = Rect(placement->x, placement->y, placement->width, placement->height);
        window.kind = kindFromType(c, types);
        auto hasState = [&](uint32_t s) {
            return std::find(states.begin(), states.end(), s) != states.end();
        };
        window.windowLayer = layerFor(window.kind, hasState(stateAbove), hasState(stateBelow));
        window.isKeptOutOfCapture = isKeptOut;
        bool onAnyDisplay = std::any_of(
            snapshot.displays.begin(), snapshot.displays.end(), [&](const ShareableDisplay& d) {
                return !d.frame.intersected(window.frame).isEmpty();
            });
        // The hidden state is checked besides the map state, since a window manager may mark a
        // minimized window hidden while it stays mapped.
        window.isOnScreen = placement->viewable && !hasState(stateHidden) && onAnyDisplay;
        const int32_t pid = pids.empty() ? 0 : static_cast<int32_t>(pids.front());
        // An off-screen window survives this filter if it is kept out of capture or belongs to
        // this process and the matching option is set. It is then listed with isOnScreen false.
        if (options.onScreenWindowsOnly && !window.isOnScreen
            && !(options.keptOutWindowsWhileHidden && isKeptOut)
            && !(options.ownWindowsWhileHidden && pid == ownPid))
            continue;
        if (options.excludeDesktopWindows && window.kind == WindowKind::desktop)
            continue;

        // A _NET_WM_NAME that is present but empty still wins; WM_NAME is used only when the other
        // is missing or not UTF8_STRING.
        if (netTitle)
            window.title = *netTitle;
        else if (plainTitle)
            window.title = *plainTitle;

        std::string instance, wmClass;
        if (cls) {
            // Two NUL-terminated strings: instance, then class.
            instance = std::string(cls->c_str());
            // With "xterm", NUL, "XTerm", NUL the size is 12, and 5 + 1 < 12, so the class starts
            // at offset 6. With "xterm" and its NUL alone, 6 < 6 fails and the class stays empty.
            if (instance.size() + 1 < cls->size())
                wmClass = std::string(cls->c_str() + instance.size() + 1);
        }

        ShareableApplication app;
        app.processID = pid;
        auto known = executables.find(pid);
        if (known == executables.end())
            known = executables.emplace(pid, executableOf(pid)).first;
        app.executablePath = known->second;
        // The process's own windows take the configured identity before any desktop entry is
        // tried. Without an application name, the identifier serves as the name.
        if (pid == ownPid && !options.ownBundleIdentifier.empty()) {
            app.bundleIdentifier = options.ownBundleIdentifier;
            app.applicationName = options.ownApplicationName.empty() ? options.ownBundleIdentifier
                                                                     : options.ownApplicationName;
        } else if (const auto* entry = entries.find(instance, wmClass)) {
            app.bundleIdentifier = entry->id;
            app.applicationName = entry->name;
        } else {
            // No desktop entry matched: the class is tried first, then the instance, then the
            // executable's file name, so /usr/bin/foo gives "foo".
            std::string fallback = !wmClass.empty() ? wmClass : instance;
            if (fallback.empty() && !app.executablePath.empty())
                fallback = std::filesystem::path(app.executablePath).filename().string();
            app.bundleIdentifier = fallback;
            app.applicationName = fallback;
        }
        // If every source was empty, the window is still listed, but without an owning
        // application.
        if (!app.bundleIdentifier.empty()) {
            auto key = std::make_pair(pid, app.bundleIdentifier);
            if (!appIndex.count(key)) {
                appIndex.emplace(key, snapshot.applications.size());
                snapshot.applications.push_back(app);
            }
            window.owningApplication = app;
        }
        snapshot.windows.push_back(std::move(window));
    }
    return snapshot;
}

} // namespace qv::platform
