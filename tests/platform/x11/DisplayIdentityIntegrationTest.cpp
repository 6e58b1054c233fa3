/*
 * Checks on a live X server that exactly one attached display is primary, and that a display from
 * the list can be looked up again by its identifier. The first listed display serves as the sample
 * for the lookups. The last test needs no server, since it asks for a display name where none is
 * expected to listen.
 */
#include "platform/x11/DisplayIdentity.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using qv::platform::DisplayIdentity;
using qv::platform::ShareableDisplay;

TEST(DisplayIdentity, MapsCaptureDisplaysToAttachedMonitors)
{
    if (!qv::test::haveX11())
        GTEST_SKIP() << "no X server";
    const auto displays = DisplayIdentity::attachedDisplays();
    ASSERT_FALSE(displays.empty());
    EXPECT_EQ(std::count_if(displays.begin(), displays.end(),
                  [](const ShareableDisplay& d) { return d.isPrimary; }),
        1);
    const ShareableDisplay& first = displays.front();
    EXPECT_NE(first.displayID, 0u);
    EXPECT_FALSE(first.name.empty());
    EXPECT_GT(first.frame.width, 0);
    EXPECT_GT(first.frame.height, 0);

    // Found again by its identifier alone, whatever else the capture display carries.
    ShareableDisplay capture;
    capture.displayID = first.displayID;
    const auto screen = DisplayIdentity::screenFor(capture);
    // The lambda runs only when the lookup fails, and lists the displays afresh to show whether
    // the set changed meanwhile.
    ASSERT_TRUE(screen) << [&] {
        std::string seen = "looked for " + std::to_string(first.displayID) + " (" + first.name
            + "); attached now:";
        for (const auto& d : DisplayIdentity::attachedDisplays())
            seen += " " + std::to_string(d.displayID) + " (" + d.name + ")";
        return seen;
    }();
    EXPECT_EQ(screen->name, first.name);
    // Holds only if the first display listed is the main screen.
    EXPECT_TRUE(DisplayIdentity::isMainScreen(capture));

    ShareableDisplay unplugged = first;
    // The name and frame stay those of an attached monitor, so a lookup that fell back on them
    // would wrongly find one.
    unplugged.displayID = 0xFFFFFFF0u;
    EXPECT_FALSE(DisplayIdentity::screenFor(unplugged).has_value());
    EXPECT_FALSE(DisplayIdentity::isMainScreen(unplugged));
}

TEST(DisplayIdentity, NoServerMeansNoDisplays)
{
    EXPECT_TRUE(DisplayIdentity::attachedDisplays(":9999").empty());
}
