#include "model/RecordingMetadata.h"
#include "model/ModelJson.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace qv;
using Json = nlohmann::json;

namespace {

constexpr const char* kFile = "Recording.metadata.json";

// A complete file with one element in every list and a background, as the recorder and the
// editor write it.
Json fullFile()
{
    RecordingMetadata m = RecordingMetadata::sample();
    m.zoomKeyframes.push_back(ZoomKeyframe(15.3, { 0.5, 0.5 }, 2));
    m.zoomSegments.push_back(ZoomSegment(2, 5, 2, 0.8, 0.8, EasingFunction::linear, 0.75, 0.06,
        ZoomSegmentMode::automatic, platform::Point { 0.2, 0.3 }, true, "dwell", "dwell"));
    m.cursorPositions.push_back(CursorPosition(0.1, { 0.4, 0.6 }));
    m.backgroundSettings->imageURL = Url::fromLocalFile("/tmp/back.png");
    return Json::parse(m.encodedJson());
}

RecordingMetadata decode(const Json& j)
{
    return RecordingMetadata::decode(j.dump(), kFile);
}

} // namespace

TEST(RecordingMetadata, RoundTripAndSortedPrettyText)
{
    RecordingMetadata original = decode(fullFile());
    std::string text = original.encodedJson();
    EXPECT_EQ(RecordingMetadata::decode(text, kFile), original);

    // Root keys stand in sorted order, one member per line.
    const char* order[] = { "\"backgroundSettings\"", "\"cameraPositions\"", "\"cursorClicks\"",
        "\"cursorPositions\"", "\"duration\"", "\"frameRate\"", "\"resolution\"", "\"version\"",
        "\"zoomEvents\"", "\"zoomKeyframes\"", "\"zoomSegments\"" };
    std::size_t last = 0;
    for (const char* key : order) {
        std::size_t at = text.find(std::string("\n  ") + key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_NE(text.find("\"frameRate\": 60,"), std::string::npos);
    EXPECT_NE(text.find(R"("imageURL": "file:\/\/\/tmp\/back.png")"), std::string::npos);

    // Every number reads back to the same double.
    RecordingMetadata precise(0.1 + 0.2, { 1e-300, 123456789.123456789 }, 30);
    precise.cursorPositions.push_back(
        CursorPosition(1.0 / 3.0, { std::nextafter(0.5, 1.0), 2e-9 }));
    EXPECT_EQ(RecordingMetadata::decode(precise.encodedJson(), kFile), precise);
}

TEST(RecordingMetadata, EmptyRecordAndVersionAndNullBackground)
{
    RecordingMetadata empty(0, { 0, 0 }, 60);
    Json j = Json::parse(empty.encodedJson());
    EXPECT_EQ(j["resolution"], Json::parse("[0, 0]"));
    EXPECT_EQ(j["version"], "1.0");
    EXPECT_FALSE(j.contains("backgroundSettings"));
    for (const char* list : { "zoomEvents", "zoomKeyframes", "zoomSegments", "cameraPositions",
             "cursorClicks", "cursorPositions" })
        EXPECT_EQ(j[list], Json::array()) << list;
    EXPECT_EQ(decode(j), empty);

    for (const char* version : { "\"2.0\"", "2", "null", "{}" }) {
        j["version"] = Json::parse(version);
        RecordingMetadata read = decode(j);
        EXPECT_EQ(read.version(), "1.0");
        EXPECT_EQ(Json::parse(read.encodedJson())["version"], "1.0");
    }
    j.erase("version");
    j["backgroundSettings"] = nullptr;
    j["somethingNew"] = { { "nested", { 1, 2, 3 } } };
    RecordingMetadata read = decode(j);
    EXPECT_FALSE(read.backgroundSettings);
    EXPECT_FALSE(Json::parse(read.encodedJson()).contains("backgroundSettings"));
}

TEST(RecordingMetadata, MalformedFilesFailNamingFileAndField)
{
    struct Case {
        const char* name;
        Json (*mutate)(Json);
        const char* field;
    };
    const Case cases[] = {
        { "missing duration",
            [](Json j) {
                j.erase("duration");
                return j;
            },
            "duration" },
        { "missing resolution",
            [](Json j) {
                j.erase("resolution");
                return j;
            },
            "resolution" },
        { "missing frameRate",
            [](Json j) {
                j.erase("frameRate");
                return j;
            },
            "frameRate" },
        { "missing zoomEvents",
            [](Json j) {
                j.erase("zoomEvents");
                return j;
            },
            "zoomEvents" },
        { "missing zoomKeyframes",
            [](Json j) {
                j.erase("zoomKeyframes");
                return j;
            },
            "zoomKeyframes" },
        { "missing zoomSegments",
            [](Json j) {
                j.erase("zoomSegments");
                return j;
            },
            "zoomSegments" },
        { "missing cameraPositions",
            [](Json j) {
                j.erase("cameraPositions");
                return j;
            },
            "cameraPositions" },
        { "missing cursorClicks",
            [](Json j) {
                j.erase("cursorClicks");
                return j;
            },
            "cursorClicks" },
        { "missing cursorPositions",
            [](Json j) {
                j.erase("cursorPositions");
                return j;
            },
            "cursorPositions" },
        { "fractional frame rate",
            [](Json j) {
                j["frameRate"] = 59.94;
                return j;
            },
            "frameRate" },
        { "frame rate too large",
            [](Json j) {
                j["frameRate"] = 1e30;
                return j;
            },
            "frameRate" },
        { "duration as text",
            [](Json j) {
                j["duration"] = "120";
                return j;
            },
            "duration" },
        { "list as object",
            [](Json j) {
                j["cursorClicks"] = Json::object();
                return j;
            },
            "cursorClicks" },
        { "one bad click",
            [](Json j) {
                j["cursorClicks"][0]["clickType"] = "tap";
                return j;
            },
            "cursorClicks[0].clickType" },
        { "one bad sample",
            [](Json j) {
                j["cursorPositions"][0]["position"] = { 1 };
                return j;
            },
            "cursorPositions[0].position" },
        { "bad identifier",
            [](Json j) {
                j["zoomEvents"][1]["id"] = "not-an-id";
                return j;
            },
            "zoomEvents[1].id" },
        { "bad segment mode",
            [](Json j) {
                j["zoomSegments"][0]["mode"] = "AUTO";
                return j;
            },
            "zoomSegments[0].mode" },
        { "bad background",
            [](Json j) {
                j["backgroundSettings"]["type"] = "video";
                return j;
            },
            "backgroundSettings.type" },
        { "resolution of one",
            [](Json j) {
                j["resolution"] = { 1920 };
                return j;
            },
            "resolution" },
        { "root is an array", [](Json) { return Json::array(); }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decode(c.mutate(fullFile()));
            ADD_FAILURE() << "decoded";
        } catch (const ModelJsonError& error) {
            EXPECT_EQ(error.field(), c.field);
            EXPECT_EQ(error.file(), kFile);
            EXPECT_NE(std::string(error.what()).find(kFile), std::string::npos);
        }
    }
}

TEST(RecordingMetadata, MalformedTextFailsWithoutCrashing)
{
    std::string valid = fullFile().dump();
    std::string deep(100000, '[');
    const std::string cases[] = {
        "",
        valid.substr(0, valid.size() / 2), // truncated
        "{\"duration\": NaN}",
        "{\"duration\": 1e999, \"resolution\": [0, 0]}", // overflows a double
        std::string("{\"autoReason\": \"\xC3\x28\"}"), // invalid UTF-8
        deep, // deep nesting
        "[" + std::string(70, '{'),
        "{\"a\": \"[[[[[[\"} trailing",
        std::string("{\"duration\":1}\0", 15),
    };
    for (const auto& text : cases) {
        try {
            RecordingMetadata::decode(text, kFile);
            ADD_FAILURE() << text.substr(0, 60);
        } catch (const ModelJsonError& error) {
            EXPECT_EQ(error.file(), kFile);
        }
    }
    // Brackets inside strings do not count as nesting.
    Json j = fullFile();
    j["cursorClicks"][0]["note"] = std::string(200, '[');
    EXPECT_NO_THROW(decode(j));
}

TEST(RecordingMetadata, NonFiniteValuesCannotBeWritten)
{
    RecordingMetadata m = RecordingMetadata::sample();
    m.cursorPositions.push_back(CursorPosition(1, { NAN, 0 }));
    try {
        m.encodedJson();
        FAIL();
    } catch (const ModelJsonError& error) {
        EXPECT_EQ(error.field(), "cursorPositions[0].position");
        EXPECT_EQ(error.file(), ".metadata.json");
    }
    m = RecordingMetadata::sample();
    m.duration = INFINITY;
    EXPECT_EQ(test::thrownText<ModelJsonError>([&] { (void)m.encodedJson(); }),
        ".metadata.json: field \"duration\": cannot write a number that is infinite or not a "
        "number");
    m = RecordingMetadata::sample();
    m.zoomSegments.push_back(ZoomSegment(1, 2));
    m.zoomSegments.back().autoReason = std::string("\xFF\xFE");
    EXPECT_THAT(test::thrownText<ModelJsonError>([&] { (void)m.encodedJson(); }),
        testing::EndsWith(": a text is not valid UTF-8"));
}

TEST(RecordingMetadata, ReadFile)
{
    test::TempDir dir;
    auto path = dir / "a.metadata.json";
    {
        std::ofstream out(path);
        out << RecordingMetadata::sample().encodedJson();
    }
    EXPECT_EQ(RecordingMetadata::readFile(path).duration, 120.5);
    try {
        RecordingMetadata::readFile(dir / "missing.metadata.json");
        FAIL();
    } catch (const ModelJsonError& error) {
        EXPECT_NE(error.file().find("missing.metadata.json"), std::string::npos);
    }
}

TEST(RecordingMetadata, SampleAndSelfTest)
{
    RecordingMetadata a = RecordingMetadata::sample();
    RecordingMetadata b = RecordingMetadata::sample();
    EXPECT_NE(a.zoomEvents[0].id, b.zoomEvents[0].id);
    EXPECT_NE(a.cursorClicks[0].id, b.cursorClicks[0].id);
    for (std::size_t i = 0; i < 2; ++i) {
        b.zoomEvents[i].id = a.zoomEvents[i].id;
        b.cameraPositions[i].id = a.cameraPositions[i].id;
    }
    b.cursorClicks[0].id = a.cursorClicks[0].id;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.zoomEvents[1].level, 2.5);
    EXPECT_EQ(a.zoomEvents[0].easing, EasingFunction::easeInOut);
    EXPECT_EQ(a.cameraPositions[1].frame, platform::Rect(0.05, 0.8, 0.15, 0.15));
    EXPECT_EQ(a.backgroundSettings->gradient->preset, GradientPreset::sunset);

    testing::internal::CaptureStdout();
    RecordingMetadata::testJSONSerialization();
    std::string out = testing::internal::GetCapturedStdout();
    const std::string pass = "✅ Metadata JSON serialization test passed\n📄 Sample JSON:\n{\n";
    ASSERT_EQ(out.substr(0, pass.size()), pass);
    Json printed = Json::parse(out.substr(pass.size() - 2));
    EXPECT_EQ(printed["backgroundSettings"]["gradient"]["preset"], "sunset");
    EXPECT_EQ(printed["zoomEvents"].size(), 2u);
}
