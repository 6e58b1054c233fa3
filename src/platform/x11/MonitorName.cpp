/*
 * Finds a display's caption in steps, each falling back to the next best name. caption first
 * matches the display to an attached one, then edidOf reads that output's EDID over a connection
 * of its own, and nameInEdid picks the model name out of the bytes. A failure to get the EDID
 * counts as having none, so the listed name is used.
 */
#include "platform/x11/MonitorName.h"

#include "platform/x11/DisplayIdentity.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qv::platform {
namespace {

std::optional<std::vector<uint8_t>> edidOf(uint32_t output, const std::string& displayName)
{
    try {
        X11Connection connection(displayName);
        if (!connection.hasRandr())
            return std::nullopt;
        const uint32_t atom = connection.atom("EDID");
        // The length counts 32-bit units, so 256 asks for up to 1024 bytes.
        auto cookie = xcb_randr_get_output_property(
            connection.raw(), output, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256, 0, 0);
        std::unique_ptr<xcb_randr_get_output_property_reply_t, decltype(&std::free)> reply(
            xcb_randr_get_output_property_reply(connection.raw(), cookie, XcbDroppedError()),
            &std::free);
        // With format 8 an item is one byte, so this demands the full 128-byte base block that
        // nameInEdid reads.
        if (!reply || reply->format != 8 || reply->num_items < 128)
            return std::nullopt;
        const uint8_t* data = xcb_randr_get_output_property_data(reply.get());
        return std::vector<uint8_t>(data, data + reply->num_items);
    } catch (const X11Error&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> MonitorName::nameInEdid(const std::vector<uint8_t>& edid)
{
    if (edid.size() < 128)
        return std::nullopt;
    // Four 18-byte descriptors from offset 54; a display descriptor starts with three zeros.
    for (size_t offset = 54; offset + 18 <= 126; offset += 18) {
        // The offsets are 54, 72, 90 and 108; the last descriptor ends at 126, inside the size
        // checked above.
        const uint8_t* d = edid.data() + offset;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xFC)
            continue;
        std::string name;
        // The text takes bytes 5 to 17, at most 13 characters, and a line feed or zero ends it
        // sooner.
        for (int i = 5; i < 18 && d[i] != 0x0A && d[i] != 0; ++i)
            name.push_back(static_cast<char>(d[i]));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // A name of nothing but spaces is empty by now, and the search goes on to the next
        // descriptor.
        if (!name.empty())
            return name;
    }
    return std::nullopt;
}

std::string MonitorName::caption(const ShareableDisplay& display, const std::string& displayName)
{
    auto screen = DisplayIdentity::screenFor(display, displayName);
    if (!screen)
        return "Display " + std::to_string(display.displayID);
    if (auto edid = edidOf(screen->displayID, displayName))
        if (auto name = nameInEdid(*edid))
            return *name;
    return screen->name;
}

} // namespace qv::platform
