#include "services/ScreenRecordingPermission.h"

#include "DisplayVariable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// An X server lets every client read the screen: the gate lets each request through at once,
// asking nothing and printing nothing, whether or not a server answers. Registering asks the
// server for its displays and, when none answers, says so on the console and still returns.
TEST(ScreenRecordingPermission, GrantsWithoutAskingAndRegistrationReportsAServerThatIsNotThere)
{
    struct Case {
        const char* display; // nullptr: the test's own X server
        std::string registrationLine;
    };
    std::vector<Case> cases { { "unix:65000",
        "⚠️ Screen capture permission registration failed: "
        "the display server lists no displays\n" } };
    if (qv::test::haveX11())
        cases.push_back({ nullptr, "" });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "the test's X server");
        std::optional<qv::test::DisplayVariable> display;
        if (c.display)
            display.emplace(c.display);
        EXPECT_TRUE(qv::ScreenRecordingPermission::isAuthorized());
        testing::internal::CaptureStdout();
        for (bool prompt : { true, false })
            EXPECT_NO_THROW(
                qv::test::runTask(qv::ScreenRecordingPermission::ensureAuthorized(prompt)));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(
            qv::test::runTask(qv::ScreenRecordingPermission::registerWithScreenCaptureKit()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.registrationLine);
    }
}
