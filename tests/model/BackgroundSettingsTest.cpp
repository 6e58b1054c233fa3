/*
 * Checks how background settings, gradients, colours and image URLs turn into JSON and back, which
 * input is refused, and how colours pass through QColor. Most decoding tests go from text to a
 * parsed Json value to the typed object, and errors are judged by the path of the field they name.
 * The preset tests tie the table of presets to the names used in files, which are case-sensitive.
 */
#include "model/BackgroundSettings.h"
#include "model/ModelJson.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <limits>

using namespace qv;
using Json = nlohmann::json;

namespace {
// The text must be valid JSON: a syntax error would throw nlohmann's own exception here, not the
// ModelJsonError the callers catch.
BackgroundSettings decodeBackground(const std::string& text)
{
    return Json::parse(text).get<BackgroundSettings>();
}
} // namespace

TEST(BackgroundSettings, RoundTripKeepsEveryField)
{
    // Fills every optional part. The colour has components outside 0 to 1, which must not be
    // clamped, and the path has a space and a non-ASCII letter, which the URL must hold as %20 and
    // %C3%BC.
    BackgroundSettings all(StudioBackgroundType::image, gradientSettings(GradientPreset::ocean),
        CodableColor(1.5, -0.25, 0.5, 0.75), Url::fromLocalFile("/tmp/my backdrop/ü.png"), 0.4);
    // The angle no longer matches the preset. Both are stored, so reading back must not reset the
    // angle from the preset's name.
    all.gradient->angle = -30;
    Json j = all;
    EXPECT_EQ(j["imageURL"], "file:///tmp/my%20backdrop/%C3%BC.png");
    EXPECT_EQ(j["gradient"]["preset"], "ocean");
    EXPECT_EQ(j.get<BackgroundSettings>(), all);

    BackgroundSettings plain(StudioBackgroundType::solidColor);
    Json minimal = plain;
    // Empty optionals are left out of the object, not written as null.
    EXPECT_EQ(minimal, Json::parse(R"({"type":"solidColor","opacity":1.0})"));
    EXPECT_EQ(minimal.get<BackgroundSettings>(), plain);
}

TEST(BackgroundSettings, OptionalKeysReadAbsentWhenMissingOrNull)
{
    // Unknown members are skipped, whatever they contain.
    auto b = decodeBackground(R"({"type":"gradient","opacity":0.5,"gradient":null,"color":null,
                                  "imageURL":null,"unknown":{"deep":[1,2]}})");
    EXPECT_EQ(b.type, StudioBackgroundType::gradient);
    EXPECT_FALSE(b.gradient || b.color || b.imageURL);
    EXPECT_EQ(b.opacity, 0.5);

    // An empty colour list is accepted, and an angle of 400 is neither refused nor wrapped to 40.
    auto g = Json::parse(R"({"colors":[],"angle":400})").get<GradientSettings>();
    EXPECT_FALSE(g.preset);
    EXPECT_EQ(g.angle, 400);
    EXPECT_EQ(
        Json::parse(R"({"colors":[],"angle":1,"preset":"custom"})").get<GradientSettings>().preset,
        GradientPreset::custom);
}

// Any URL is kept as it was read and written back unchanged; only a "file:" URL on this host
// names a local file.
TEST(BackgroundSettings, AnyImageURLIsKeptAndOnlyALocalFileURLNamesAFile)
{
    struct Case {
        const char* url;
        std::optional<std::filesystem::path> file;
    };
    // A host other than localhost, or an encoded zero byte in the path, rules out a local file.
    // The scheme may be in capitals, a single slash is enough, and a query is not part of the
    // path.
    const Case cases[] = {
        { "https://example.com/back%20drop.png?size=large#top", std::nullopt },
        { "data:image/png;base64,iVBORw0KGgo=", std::nullopt },
        { "backdrop.png", std::nullopt },
        { "file://server/share/back.png", std::nullopt },
        { "file:///a%00b.png", std::nullopt },
        { "file:///tmp/my%20backdrop/%C3%BC.png", "/tmp/my backdrop/ü.png" },
        { "file://localhost/tmp/back.png", "/tmp/back.png" },
        { "FILE:///tmp/back.png?x=1", "/tmp/back.png" },
        { "file:/tmp/back.png", "/tmp/back.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const Json stored = Json::parse(R"({"type":"image","opacity":1})");
        Json withURL = stored;
        withURL["imageURL"] = c.url;
        const auto background = withURL.get<BackgroundSettings>();
        ASSERT_TRUE(background.imageURL);
        // The text must stay as it was read, with its escapes and the case of its scheme.
        EXPECT_EQ(background.imageURL->text(), c.url);
        EXPECT_EQ(background.imageURL->localFile(), c.file);
        EXPECT_EQ(qv::json::write(background)["imageURL"], c.url);
    }
    EXPECT_EQ(Url::fromLocalFile("/tmp/back.png").localFile(), "/tmp/back.png");
    // An empty URL object can exist in memory, but writing it is refused, as reading an empty
    // string is.
    EXPECT_EQ(qv::test::thrownText<ModelJsonError>([] {
        (void)qv::json::write(BackgroundSettings(StudioBackgroundType::image, {}, {}, Url()));
    }),
        "JSON: field \"imageURL\": cannot write an empty URL");
}

TEST(BackgroundSettings, MalformedObjectsFailNamingTheField)
{
    struct Case {
        const char* text;
        // The path from the root object to the bad value, with list positions counted from 0. It
        // is empty when the root itself is not an object.
        const char* field;
    };
    // Type and preset names must match in case, and true is not a number. URLs are refused for a
    // bad escape such as %zz, a raw space, a scheme that starts with a digit, a raw non-ASCII
    // letter, or no text at all.
    const Case cases[] = {
        { R"({"type":"gradient"})", "opacity" },
        { R"({"opacity":1})", "type" },
        { R"({"type":"Gradient","opacity":1})", "type" },
        { R"({"type":"gradient","opacity":"1"})", "opacity" },
        { R"({"type":"gradient","opacity":1,"color":{"red":1,"green":1,"blue":1}})",
            "color.alpha" },
        { R"({"type":"gradient","opacity":1,"gradient":{"colors":[],"angle":1,"preset":"Custom"}})",
            "gradient.preset" },
        { R"({"type":"gradient","opacity":1,"gradient":{"colors":[{"red":1,"green":0,"blue":0,"alpha":1},
             {"red":1,"green":0,"blue":0,"alpha":true}],"angle":1}})",
            "gradient.colors[1].alpha" },
        { R"({"type":"image","opacity":1,"imageURL":"not a url"})", "imageURL" },
        { R"({"type":"image","opacity":1,"imageURL":"file:///a%zz"})", "imageURL" },
        { R"({"type":"image","opacity":1,"imageURL":"https://example.com/a b.png"})", "imageURL" },
        { R"({"type":"image","opacity":1,"imageURL":"1http://example.com/a.png"})", "imageURL" },
        { R"({"type":"image","opacity":1,"imageURL":"file:///caf\u00e9.png"})", "imageURL" },
        { R"({"type":"image","opacity":1,"imageURL":""})", "imageURL" },
        { R"({"type":"image","opacity":1,"imageURL":5})", "imageURL" },
        { R"([])", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            decodeBackground(c.text);
            ADD_FAILURE() << "decoded";
        } catch (const ModelJsonError& error) {
            EXPECT_EQ(error.field(), c.field) << error.what();
        }
    }
}

TEST(BackgroundSettings, NonFiniteNumbersCannotBeWritten)
{
    BackgroundSettings b(StudioBackgroundType::gradient, gradientSettings(GradientPreset::sunset));
    // The sunset preset has three colours, so index 2 is the last, and the error must carry that
    // index.
    b.gradient->colors[2].blue = std::numeric_limits<double>::quiet_NaN();
    // Encoding goes through write(): nlohmann's converting constructor leaks when a to_json throws.
    try {
        Json j = qv::json::write(b);
        FAIL() << j.dump();
    } catch (const ModelJsonError& error) {
        EXPECT_EQ(error.field(), "gradient.colors[2].blue");
    }
    b = BackgroundSettings(StudioBackgroundType::solidColor);
    b.opacity = INFINITY;
    EXPECT_EQ(qv::test::thrownText<ModelJsonError>([&] { (void)qv::json::write(b); }),
        "JSON: field \"opacity\": cannot write a number that is infinite or not a number");
}

TEST(GradientPreset, TableAndRawValues)
{
    ASSERT_EQ(kAllGradientPresets.size(), 7u);
    EXPECT_EQ(kAllGradientPresets.front(), GradientPreset::sunset);
    EXPECT_EQ(kAllGradientPresets.back(), GradientPreset::custom);
    // Each preset must carry its own name, opaque colours and a raw name that leads back to it.
    // The custom preset starts with two colours, the others have three.
    for (GradientPreset preset : kAllGradientPresets) {
        GradientSettings g = gradientSettings(preset);
        EXPECT_EQ(g.preset, preset);
        EXPECT_EQ(g.colors.size(), preset == GradientPreset::custom ? 2u : 3u);
        for (const auto& color : g.colors)
            EXPECT_EQ(color.alpha, 1.0);
        EXPECT_EQ(gradientPresetFromRawValue(rawValue(preset)), preset);
    }
    EXPECT_EQ(gradientSettings(GradientPreset::custom).angle, 135);
    GradientSettings aurora = gradientSettings(GradientPreset::aurora);
    EXPECT_EQ(aurora.angle, 45);
    EXPECT_EQ(aurora.colors.back(), CodableColor(0.5, 0.2, 0.7, 1.0));
    EXPECT_EQ(displayName(GradientPreset::midnight), "Midnight");
    // A name that differs just in case gives no value, and the lookup does not throw.
    EXPECT_EQ(gradientPresetFromRawValue("Sunset"), std::nullopt);
    EXPECT_EQ(studioBackgroundTypeFromRawValue("solidColor"), StudioBackgroundType::solidColor);
    EXPECT_EQ(studioBackgroundTypeFromRawValue("solidcolor"), std::nullopt);
}

TEST(CodableColor, DesktopColourConversion)
{
    // An HSV colour is converted to RGB first.
    CodableColor red = CodableColor::fromQColor(QColor::fromHsvF(0.0f, 1.0f, 1.0f, 0.5f));
    // QColor stores ordinary components as 16-bit integers, in steps of about 0.000015, so exact
    // equality cannot be expected.
    EXPECT_NEAR(red.red, 1.0, 1e-4);
    EXPECT_NEAR(red.green, 0.0, 1e-4);
    EXPECT_NEAR(red.blue, 0.0, 1e-4);
    EXPECT_NEAR(red.alpha, 0.5, 1e-4);

    QColor back = CodableColor(0.2, 0.4, 0.6, 0.8).qColor();
    EXPECT_NEAR(back.redF(), 0.2, 1e-4);
    EXPECT_NEAR(back.alphaF(), 0.8, 1e-4);
    // Components outside 0 to 1 survive the round trip through the extended form.
    CodableColor wide = CodableColor::fromQColor(CodableColor(1.25, -0.5, 0.5).qColor());
    // Qt keeps extended components as half-precision floats, so the tolerance is wider here.
    EXPECT_NEAR(wide.red, 1.25, 1e-3);
    EXPECT_NEAR(wide.green, -0.5, 1e-3);
    // Without a fourth argument a colour is opaque.
    EXPECT_EQ(CodableColor(0.1, 0.2, 0.3).alpha, 1.0);
}
