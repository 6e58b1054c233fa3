// Zoom events and keyframes, cursor samples and clicks, camera shapes, settings and keyframes.

#include "model/CameraExportSettings.h"
#include "model/CameraKeyframe.h"
#include "model/CursorClick.h"
#include "model/CursorPosition.h"
#include "model/ModelJson.h"
#include "model/ZoomEvent.h"
#include "model/ZoomKeyframe.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qv;
using Json = nlohmann::json;
using qv::json::read;
using qv::json::write;

namespace {
// The quotes are part of the text, so it can be spliced straight into a JSON document as a string.
constexpr const char* kId = "\"00000000-0000-4000-8000-00000000000A\"";

// Each record must fail to read once any one of its keys is taken away.
template <class T> void expectEveryKeyRequired(const Json& complete)
{
    ASSERT_NO_THROW(read<T>(complete));
    for (const auto& item : complete.items()) {
        // A fresh copy per round keeps exactly one key missing and leaves the object being
        // iterated unchanged.
        Json partial = complete;
        partial.erase(item.key());
        try {
            read<T>(partial);
            // Reached only when the read did not throw, so it reports the key that was wrongly
            // optional.
            ADD_FAILURE() << "read without " << item.key();
        } catch (const ModelJsonError& error) {
            EXPECT_EQ(error.field(), item.key());
        }
    }
}
} // namespace

TEST(ZoomRecords, DefaultsRoundTripAndRequiredKeys)
{
    ZoomKeyframe keyframe(3, { 0.2, 0.3 }, 2);
    EXPECT_EQ(keyframe.easeIn, 0.8);
    EXPECT_EQ(keyframe.easeOut, 0.8);
    EXPECT_EQ(keyframe.easing, EasingFunction::easeInOut);
    Json k = write(keyframe);
    EXPECT_EQ(k.size(), 7u);
    EXPECT_EQ(read<ZoomKeyframe>(k), keyframe);
    expectEveryKeyRequired<ZoomKeyframe>(k);

    // Out-of-range values are stored and read back unchanged.
    ZoomKeyframe odd(1, { -0.5, 1.5 }, 0.5, -1, -2, EasingFunction::linear);
    EXPECT_EQ(read<ZoomKeyframe>(write(odd)), odd);
    // The copy differs in its identifier alone, so equality must include it.
    ZoomKeyframe twin = keyframe;
    twin.id = Uuid::create();
    EXPECT_NE(twin, keyframe);

    ZoomEvent event(15.3, { 0.25, 0.2 }, 2, 1.5);
    Json e = write(event);
    EXPECT_EQ(e["easing"], "easeInOut");
    EXPECT_EQ(read<ZoomEvent>(e), event);
    expectEveryKeyRequired<ZoomEvent>(e);

    // The keyframe's centre is flipped vertically against the event's: 1 - 0.2 = 0.8, while x
    // stays 0.25. The event's single duration of 1.5 fills both easing times, and the keyframe
    // gets an identifier of its own.
    ZoomKeyframe matching = ZoomKeyframe::matching(event);
    EXPECT_EQ(matching.time, 15.3);
    EXPECT_DOUBLE_EQ(matching.center.y, 0.8);
    EXPECT_EQ(matching.center.x, 0.25);
    EXPECT_EQ(matching.easeIn, 1.5);
    EXPECT_EQ(matching.easeOut, 1.5);
    EXPECT_NE(matching.id, event.id);
}

TEST(ZoomRecords, EasingTextsMatchExactly)
{
    for (EasingFunction easing : kAllEasingFunctions)
        EXPECT_EQ(easingFunctionFromRawValue(rawValue(easing)), easing);
    // Near misses in case, punctuation and length, the empty text included; none is normalised
    // before comparison.
    for (const char* text : { "EaseInOut", "ease-in", "easeinout", "" }) {
        EXPECT_EQ(easingFunctionFromRawValue(text), std::nullopt) << text;
        // The message has no field name because the value is read alone and not as part of a
        // record.
        EXPECT_THAT(
            test::thrownText<ModelJsonError>([&] { (void)read<EasingFunction>(Json(text)); }),
            testing::StartsWith("JSON: unknown value (expected one of \"linear\""))
            << text;
    }
    // A wrong JSON type is reported before any lookup among the known texts.
    EXPECT_EQ(test::thrownText<ModelJsonError>([] { (void)read<EasingFunction>(Json(1)); }),
        "JSON: expected a string");
}

TEST(CursorRecords, StoredUnchangedWithExactKeys)
{
    // Negative time and coordinates outside 0 to 1 are kept as they are.
    CursorPosition sample(-0.5, { 1.2, -0.1 });
    Json s = write(sample);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(read<CursorPosition>(s), sample);
    expectEveryKeyRequired<CursorPosition>(s);

    CursorClick click(2, { 0.5, 0.5 }, ClickType::doubleClick);
    Json c = write(click);
    EXPECT_EQ(c.size(), 4u);
    EXPECT_EQ(c["clickType"], "doubleClick");
    EXPECT_EQ(read<CursorClick>(c), click);
    expectEveryKeyRequired<CursorClick>(c);
    // Only the click type is overwritten in the otherwise valid record, so the error must name
    // that field.
    for (const char* text : { "LeftClick", "middleClick", "left" }) {
        c["clickType"] = text;
        EXPECT_THAT(test::thrownText<ModelJsonError>([&] { (void)read<CursorClick>(c); }),
            testing::StartsWith("JSON: field \"clickType\": unknown value"))
            << text;
    }
}

TEST(CameraRecords, ShapesSettingsAndKeyframes)
{
    // Stops the test on a wrong size, before the indexing below could run past the end.
    ASSERT_EQ(kAllCameraShapes.size(), 4u);
    EXPECT_EQ(kAllCameraShapes[0], CameraShape::squircle);
    EXPECT_EQ(kAllCameraShapes[2], CameraShape::roundedRect);
    EXPECT_EQ(displayName(CameraShape::roundedRect), "Rounded");
    // The icon names are easy to cross: the rounded shape uses "rectangle", and the plain
    // rectangle uses "square".
    EXPECT_EQ(iconName(CameraShape::roundedRect), "rectangle");
    EXPECT_EQ(iconName(CameraShape::rectangle), "square");
    EXPECT_EQ(cameraShapeFromRawValue("roundedRect"), CameraShape::roundedRect);
    // "Rounded" is a display name; stored data must hold the raw value "roundedRect".
    EXPECT_EQ(cameraShapeFromRawValue("Rounded"), std::nullopt);
    EXPECT_EQ(cameraShapeFromRawValue("RoundedRect"), std::nullopt);

    const CameraExportSettings& d = CameraExportSettings::defaultSettings();
    EXPECT_EQ(d.centerNormalized, (platform::Point { 0.85, 0.18 }));
    EXPECT_EQ(d.widthFraction, 0.22);
    EXPECT_EQ(d.shrinkFactor, 0.66);
    EXPECT_EQ(d.easeDuration, 0.22);
    EXPECT_EQ(d.shape, CameraShape::squircle);

    // A frame is stored as two pairs, origin then size, so [[0.1,0.2],[0.3,0.4]] becomes a
    // rectangle at (0.1, 0.2) measuring 0.3 by 0.4.
    Json k = Json::parse(std::string(R"({"id":)") + kId
        + R"(,"timestamp":1,"frame":[[0.1,0.2],[0.3,0.4]],"easing":"linear"})");
    CameraKeyframe keyframe = read<CameraKeyframe>(k);
    EXPECT_EQ(keyframe.frame, platform::Rect(0.1, 0.2, 0.3, 0.4));
    // JSON numbers compare by value, so a timestamp written as 1.0 still equals the parsed integer
    // 1.
    EXPECT_EQ(write(keyframe), k);
    expectEveryKeyRequired<CameraKeyframe>(k);
    // A flat list of four, a short second pair, a missing pair and an object are refused alike.
    for (const char* frame : { "[0.1,0.2,0.3,0.4]", "[[0.1,0.2],[0.3]]", "[[0.1,0.2]]", "{}" }) {
        k["frame"] = Json::parse(frame);
        EXPECT_THAT(test::thrownText<ModelJsonError>([&] { (void)read<CameraKeyframe>(k); }),
            testing::StartsWith("JSON: field \"frame"))
            << frame;
    }
}
