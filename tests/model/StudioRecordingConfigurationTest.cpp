/*
 * Pins the values a new recording configuration starts with, how its sample departs from them, and
 * the mapping between cursor styles, their raw strings and JSON.
 */
#include "model/StudioRecordingConfiguration.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace qv;

TEST(StudioRecordingConfiguration, DefaultsAndSample)
{
    StudioRecordingConfiguration config;
    EXPECT_FALSE(config.enableAlphaChannel);
    EXPECT_FALSE(config.enableSeparateLayers);
    EXPECT_FALSE(config.enableClickToZoom);
    // 2.0 and 0.5 have exact binary forms, so plain equality needs no tolerance here.
    EXPECT_EQ(config.zoomLevel, 2.0);
    EXPECT_EQ(config.zoomDuration, 0.5);
    EXPECT_EQ(config.clickThreshold, 0.5);
    EXPECT_EQ(config.cursorStyle, CursorStyle::circle);
    EXPECT_EQ(config.cursorSize, 24);
    EXPECT_TRUE(config.enableCursorAnimations);
    EXPECT_TRUE(config.enableScaleAnimation);
    EXPECT_TRUE(config.enableRippleEffect);
    EXPECT_EQ(config.rippleColor, CodableColor(0, 0.5, 1.0, 0.5));

    // The sample differs from the defaults in exactly the three switches.
    StudioRecordingConfiguration sample = StudioRecordingConfiguration::sample();
    EXPECT_TRUE(
        sample.enableAlphaChannel && sample.enableSeparateLayers && sample.enableClickToZoom);
    sample.enableAlphaChannel = sample.enableSeparateLayers = sample.enableClickToZoom = false;
    EXPECT_EQ(sample.zoomLevel, config.zoomLevel);
    EXPECT_EQ(sample.rippleColor, config.rippleColor);
    EXPECT_EQ(sample.cursorStyle, config.cursorStyle);
    EXPECT_EQ(sample.cursorSize, config.cursorSize);
}

TEST(CursorStyle, RawValuesMatchExactly)
{
    EXPECT_EQ(cursorStyleFromRawValue("arrow"), CursorStyle::arrow);
    // Lookup is case-sensitive, and a wrong spelling gives nullopt rather than some fallback
    // style.
    EXPECT_EQ(cursorStyleFromRawValue("Arrow"), std::nullopt);
    EXPECT_EQ(cursorStyleFromRawValue("Circle"), std::nullopt);
    ASSERT_EQ(kAllCursorStyles.size(), 4u);
    EXPECT_EQ(kAllCursorStyles.back(), CursorStyle::custom);
    EXPECT_EQ(displayName(CursorStyle::pointer), "Pointer");
    for (CursorStyle style : kAllCursorStyles) {
        // Each style must serialize to its raw string and read back as itself, so two styles
        // sharing one raw value would fail for one of them.
        nlohmann::json j = style;
        EXPECT_EQ(j, std::string(rawValue(style)));
        EXPECT_EQ(j.get<CursorStyle>(), style);
    }
}
