/*
 * Checks the cursor overlay settings, their animation speed table and the cursor state's derived
 * values. Limits belong to the settings constructor alone: assigning a field or reading JSON can
 * leave a number outside them, so code that consumes settings cannot count on the ranges. The JSON
 * tests start from the default settings and change one thing at a time, so a failure points at
 * that change.
 */
#include "model/CursorOverlaySettings.h"
#include "model/CursorState.h"
#include "model/ModelJson.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numbers>

using namespace qv;
using Json = nlohmann::json;

TEST(CursorOverlaySettings, ConstructorLimitsOnlyTheNumbers)
{
    // The member pointer lets one loop check a different field per row.
    struct Case {
        CursorOverlaySettings settings;
        double CursorOverlaySettings::*field;
        double expected;
    };
    // Arguments are positional, so a row repeats ordinary values up to the one it pushes out of
    // range; that value must land exactly on the nearest limit, such as 5 on 3.0 for scale.
    const Case cases[] = {
        { CursorOverlaySettings(true, 5), &CursorOverlaySettings::scale, 3.0 },
        { CursorOverlaySettings(true, 0.5), &CursorOverlaySettings::scale, 1.0 },
        { CursorOverlaySettings(true, 1.5, -1), &CursorOverlaySettings::smoothing, 0.0 },
        { CursorOverlaySettings(true, 1.5, 0.5, 9), &CursorOverlaySettings::clickScale, 2.0 },
        { CursorOverlaySettings(true, 1.5, 0.5, 1.3, 1.0), &CursorOverlaySettings::clickDuration,
            0.5 },
        { CursorOverlaySettings(true, 1.5, 0.5, 1.3, 0.15, false, true, 2),
            &CursorOverlaySettings::motionBlurIntensity, 1.0 },
        { CursorOverlaySettings(true, 1.5, 0.5, 1.3, 0.15, false, true, 0.25, 0),
            &CursorOverlaySettings::motionBlurThreshold, 0.1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.settings.*c.field, c.expected);

    CursorOverlaySettings defaults = CursorOverlaySettings::defaultSettings();
    EXPECT_EQ(defaults, CursorOverlaySettings());
    // Equality covers the enum field as well as the numbers.
    defaults.animationSpeed = CursorAnimationSpeed::slow;
    EXPECT_NE(defaults, CursorOverlaySettings::defaultSettings());
    defaults.scale = 10; // direct assignment is not limited
    EXPECT_EQ(defaults.scale, 10);
}

TEST(CursorOverlaySettings, JsonHasAllTenKeysAndReadsUnlimited)
{
    Json j = CursorOverlaySettings::defaultSettings();
    EXPECT_EQ(j.size(), 10u);
    EXPECT_EQ(j["animationSpeed"], "Quick");
    EXPECT_EQ(j["motionBlurThreshold"], 0.49);

    Json big = j;
    // 5 is above the constructor's limit of 3.0, which shows that reading bypasses the limiting.
    big["scale"] = 5;
    big["extra"] = "ignored";
    CursorOverlaySettings read = big.get<CursorOverlaySettings>();
    EXPECT_EQ(read.scale, 5);
    // Restoring the default scale makes the whole record equal again, so the unknown key left no
    // trace in it.
    read.scale = 1.5;
    EXPECT_EQ(read, CursorOverlaySettings::defaultSettings());

    // The three keys cover a boolean, an enum and a number; none falls back to a default when
    // absent.
    for (const char* key : { "hideSystemCursor", "animationSpeed", "scale" }) {
        Json missing = j;
        missing.erase(key);
        EXPECT_EQ(qv::test::thrownText<ModelJsonError>(
                      [&] { (void)missing.get<CursorOverlaySettings>(); }),
            "JSON: field \"" + std::string(key) + "\": is missing");
    }
    // Enum texts are case-sensitive, and the error lists the accepted ones in order.
    Json lower = j;
    lower["animationSpeed"] = "quick";
    EXPECT_EQ(
        qv::test::thrownText<ModelJsonError>([&] { (void)lower.get<CursorOverlaySettings>(); }),
        "JSON: field \"animationSpeed\": unknown value (expected one of \"Slow\", \"Mellow\", "
        "\"Quick\", \"Rapid\")");
}

TEST(CursorAnimationSpeed, TableAndRawValues)
{
    EXPECT_EQ(halfLife(CursorAnimationSpeed::slow), 0.2);
    EXPECT_EQ(halfLife(CursorAnimationSpeed::rapid), 0.02);
    EXPECT_EQ(easingStrength(CursorAnimationSpeed::mellow), 2.0);
    EXPECT_EQ(cursorAnimationSpeedFromRawValue("Mellow"), CursorAnimationSpeed::mellow);
    EXPECT_EQ(cursorAnimationSpeedFromRawValue("slow"), std::nullopt);
}

TEST(CursorState, ConstantsAndDerivedValues)
{
    EXPECT_FALSE(CursorState::hidden().isVisible);
    EXPECT_EQ(CursorState::hidden().position, (platform::Point { 0, 0 }));
    EXPECT_EQ(CursorState::hidden().scale, 1.0);
    EXPECT_TRUE(CursorState::defaultState().isVisible);
    EXPECT_EQ(CursorState::defaultState().position, (platform::Point { 0.5, 0.5 }));

    // Velocity (3, 4) gives the speed as its length: sqrt(9 + 16) = 5.
    CursorState s({ 0, 0 }, 1, true, { 3, 4 }, 0);
    EXPECT_EQ(s.speed(), 5);
    s.velocity = { 0, 1 };
    // The angle is measured from the positive x axis in radians, so a velocity along positive y
    // gives a quarter turn.
    EXPECT_DOUBLE_EQ(s.motionBlurAngle(), std::numbers::pi / 2);
    s.velocity = { -1, 0 };
    EXPECT_DOUBLE_EQ(s.motionBlurAngle(), std::numbers::pi);
    // A cursor at rest has no direction; its angle is defined as 0.
    s.velocity = { 0, 0 };
    EXPECT_EQ(s.motionBlurAngle(), 0);
}
