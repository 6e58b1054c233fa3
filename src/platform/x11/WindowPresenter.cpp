#include "platform/x11/WindowPresenter.h"

#include "platform/x11/ShmSegment.h"
#include "platform/x11/ToolkitConnection.h"
#include "platform/x11/XcbReply.h"

#include <QCoreApplication>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace qv::platform {
namespace {

// Whether pictures of `depth` on `visual` are Qt's 32-bit ARGB layout: 8-bit red, green and
// blue at 16, 8 and 0, 32 bits a pixel in whole-word rows, least significant byte first.
bool holdsArgb32(xcb_connection_t* c, xcb_visualid_t visual, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32))
        return false;
    bool format = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            format = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!format)
        return false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth)
                continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                               || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR)
                        && v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00
                        && v.data->blue_mask == 0xff;
        }
    return false;
}

// The shared-memory completion event, when the application runs on X11, the server has the
// extension and `window`'s pixels are Qt's ARGB32 layout; 0 otherwise. Sets `c` to the toolkit's
// connection and `depth` to the window's.
uint8_t completionEventFor(uint32_t window, xcb_connection_t*& c, int& depth)
{
    c = toolkitConnection();
    if (!c || window == 0 || !QCoreApplication::instance())
        return 0;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present)
        return 0;
    auto attributesCookie = xcb_get_window_attributes(c, window);
    auto geometryCookie = xcb_get_geometry(c, window);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, XcbDroppedError()));
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, geometryCookie, XcbDroppedError()));
    if (!attributes || !geometry || !holdsArgb32(c, attributes->visual, geometry->depth))
        return 0;
    depth = geometry->depth;
    return uint8_t(shm->first_event + XCB_SHM_COMPLETION);
}

} // namespace

std::unique_ptr<WindowPresenter> WindowPresenter::create(uint32_t window)
{
    xcb_connection_t* c = nullptr;
    int depth = 0;
    const uint8_t completion = completionEventFor(window, c, depth);
    if (!completion)
        return nullptr;
    std::unique_ptr<WindowPresenter> presenter(new WindowPresenter(c, window, depth, completion));
    QCoreApplication::instance()->installNativeEventFilter(presenter.get());
    return presenter;
}

std::unique_ptr<WindowPresenter> WindowPresenter::createChild(
    uint32_t parent, std::function<void()> exposed)
{
    xcb_connection_t* c = nullptr;
    int depth = 0;
    const uint8_t completion = completionEventFor(parent, c, depth);
    if (!completion)
        return nullptr;
    // The parent's depth and visual, no background (the last picture stays until the next),
    // and no input of its own: pointer events go on to the parent, as if over the widget.
    const uint32_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK;
    const uint32_t values[] = { XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask, values);
    std::unique_ptr<WindowPresenter> presenter(new WindowPresenter(c, window, depth, completion));
    presenter->m_parent = parent;
    presenter->m_exposed = std::move(exposed);
    QCoreApplication::instance()->installNativeEventFilter(presenter.get());
    return presenter;
}

WindowPresenter::WindowPresenter(
    xcb_connection_t* connection, uint32_t window, int depth, uint8_t completionEvent)
    : m_connection(connection)
    , m_window(window)
    , m_depth(depth)
    , m_completionEvent(completionEvent)
{
    m_gc = xcb_generate_id(m_connection);
    const uint32_t noExposures = 0;
    xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

WindowPresenter::~WindowPresenter()
{
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // The server takes requests in order: a put still waiting is done before the detach.
    xcb_free_gc(m_connection, m_gc);
    for (Slot& slot : m_slots)
        slot.segment.reset();
    // A child window goes with us, unless its parent took it already.
    if (m_parent && !m_destroyed)
        xcbDropError(m_connection, xcb_destroy_window_checked(m_connection, m_window));
    xcb_flush(m_connection);
}

WindowPresenter::Buffer WindowPresenter::nextBuffer(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // The buffer not shown last, if the server is done with it; else the other one.
    int pick = m_current == 0 ? 1 : 0;
    if (m_slots[pick].reading && !m_slots[1 - pick].reading)
        pick = 1 - pick;
    Slot& slot = m_slots[pick];
    if (slot.reading) {
        // Both are being read: once the server answers a later request, it has read them.
        ++m_waits;
        XcbReply<xcb_get_input_focus_reply_t> answered(xcb_get_input_focus_reply(
            m_connection, xcb_get_input_focus(m_connection), XcbDroppedError()));
        for (Slot& each : m_slots)
            each.reading = false;
    }
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (!slot.segment || slot.segment->bytes() < bytes) {
        slot.segment.reset();
        auto segment = std::make_unique<ShmSegment>(m_connection, bytes);
        if (!segment->ok())
            return {};
        slot.segment = std::move(segment);
    }
    slot.width = width;
    slot.height = height;
    m_current = pick;
    return { slot.segment->data(), width, height, width * 4, pick };
}

void WindowPresenter::place(int x, int y, int width, int height)
{
    const std::array<int, 4> wanted { x, y, std::max(width, 1), std::max(height, 1) };
    if (!m_parent || m_destroyed || wanted == m_placed)
        return;
    m_placed = wanted;
    const uint32_t values[]
        = { uint32_t(int32_t(x)), uint32_t(int32_t(y)), uint32_t(wanted[2]), uint32_t(wanted[3]) };
    xcb_configure_window(m_connection, m_window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
            | XCB_CONFIG_WINDOW_HEIGHT,
        values);
}

void WindowPresenter::setMapped(bool mapped)
{
    if (!m_parent || m_destroyed || mapped == m_mapped)
        return;
    m_mapped = mapped;
    if (mapped)
        xcb_map_window(m_connection, m_window);
    else
        xcb_unmap_window(m_connection, m_window);
    xcb_flush(m_connection);
}

int WindowPresenter::buffersInUse() const
{
    int inUse = 0;
    for (const Slot& slot : m_slots)
        inUse += slot.reading ? 1 : 0;
    return inUse;
}

void WindowPresenter::present(bool flush)
{
    if (m_current < 0 || !m_slots[m_current].segment || m_destroyed)
        return;
    Slot& slot = m_slots[m_current];
    const auto cookie = xcb_shm_put_image(m_connection, m_window, m_gc, uint16_t(slot.width),
        uint16_t(slot.height), 0, 0, uint16_t(slot.width), uint16_t(slot.height), 0, 0,
        uint8_t(m_depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 1, slot.segment->seg(), 0);
    slot.reading = true;
    slot.sequence = uint16_t(cookie.sequence);
    if (flush)
        xcb_flush(m_connection);
}

bool WindowPresenter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Every event and error carries the (low 16 bits of the) sequence number of the last
    // request the server had taken when it was sent: one at or past a put tells that the put is
    // done, whatever the event is.
    for (Slot& slot : m_slots)
        if (slot.reading && int16_t(uint16_t(event->sequence - slot.sequence)) >= 0)
            slot.reading = false;
    const uint8_t type = event->response_type & 0x7f;
    if (type == m_completionEvent)
        return static_cast<const xcb_shm_completion_event_t*>(message)->drawable == m_window;
    if (!m_parent || m_destroyed || structureEventWindow(message) != m_window)
        return false;
    // Our own window's events are ours alone: the toolkit knows no such window.
    if (type == XCB_DESTROY_NOTIFY) {
        m_destroyed = true;
        m_mapped = false;
        for (Slot& slot : m_slots)
            slot.reading = false;
    } else if (type == XCB_EXPOSE && m_exposed) {
        m_exposed();
    }
    return true;
}

uint32_t WindowPresenter::structureEventWindow(const void* message)
{
    switch (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f) {
    case XCB_EXPOSE:
        return static_cast<const xcb_expose_event_t*>(message)->window;
    case XCB_DESTROY_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        // Each of these has the window that selected it first.
        return static_cast<const xcb_destroy_notify_event_t*>(message)->event;
    default:
        return 0;
    }
}

} // namespace qv::platform
