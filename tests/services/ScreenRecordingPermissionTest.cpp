#include "services/ScreenRecordingPermission.h"

#include <gtest/gtest.h>

TEST(ScreenRecordingPermission, X11GrantsCaptureWithoutAskingOrOpeningAnything)
{
    EXPECT_TRUE(qv::ScreenRecordingPermission::isAuthorized());
    testing::internal::CaptureStdout();
    for (bool prompt : { true, false })
        EXPECT_NO_THROW(QCoro::waitFor(qv::ScreenRecordingPermission::ensureAuthorized(prompt)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
