/*
 * Builds small EDID blocks by hand and checks which descriptor's text is taken as the monitor's
 * name, and that there is no name when none qualifies.
 */
#include "platform/x11/MonitorName.h"

#include <gtest/gtest.h>

using qv::platform::MonitorName;

namespace {

// A 128-byte EDID block whose four descriptors are given (18 bytes each, from offset 54).
std::vector<uint8_t> edidWith(const std::vector<std::vector<uint8_t>>& descriptors)
{
    std::vector<uint8_t> edid(128, 0);
    // The bytes outside the given descriptors stay zero, the EDID header included, so a reader
    // that insisted on the header would find no name here.
    for (size_t i = 0; i < descriptors.size() && i < 4; ++i)
        std::copy(descriptors[i].begin(), descriptors[i].end(),
            edid.begin() + 54 + 18 * static_cast<long>(i));
    return edid;
}

// Five bytes of prefix with the tag at index 3, then text ended by a newline and padded with
// spaces: "DELL U2720Q" takes 5 + 11 + 1 bytes and one space. Text of 13 characters or more loses
// its newline to the final resize.
std::vector<uint8_t> textDescriptor(uint8_t tag, const std::string& text)
{
    std::vector<uint8_t> d { 0, 0, 0, tag, 0 };
    for (char c : text)
        d.push_back(static_cast<uint8_t>(c));
    d.push_back(0x0A);
    while (d.size() < 18)
        d.push_back(' ');
    d.resize(18);
    return d;
}

TEST(MonitorName, TheProductNameDescriptorNamesTheMonitor)
{
    const std::vector<uint8_t> timing(18, 1); // a detailed timing, not a text descriptor
    // The serial number comes before the name, so the tag has to decide and not the position.
    EXPECT_EQ(MonitorName::nameInEdid(edidWith({ timing, textDescriptor(0xFF, "SERIAL123"),
                  textDescriptor(0xFC, "DELL U2720Q") })),
        "DELL U2720Q");
    EXPECT_EQ(
        MonitorName::nameInEdid(edidWith({ textDescriptor(0xFC, "LG HDR 4K   ") })), "LG HDR 4K");
    EXPECT_EQ(
        MonitorName::nameInEdid(edidWith({ timing, textDescriptor(0xFE, "panel") })), std::nullopt);
    EXPECT_EQ(MonitorName::nameInEdid(std::vector<uint8_t>(60, 0)),
        std::nullopt); // too short to hold one
}

} // namespace
