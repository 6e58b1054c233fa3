#include "model/RecordingPackage.h"
#include "model/ModelJson.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace qv;
using Json = nlohmann::json;
using namespace std::chrono;

namespace {

const system_clock::time_point kReferenceDate = system_clock::from_time_t(978307200);

RecordingPackage package(std::optional<platform::Point> origin = std::nullopt)
{
    std::filesystem::path folder = "/tmp/Recording-2025-11-01-14-30-45";
    return RecordingPackage(folder, folder / ".screen.mov", folder / ".camera.mov",
        folder / ".audio.m4a", folder / ".metadata.json", kReferenceDate + minutes(1),
        PackageConfiguration(false, true, { 1920, 1080 }, 60, 12.25, origin));
}

} // namespace

TEST(RecordingPackage, ManifestForm)
{
    std::string text = package({ { 120, 45 } }).encodedJson();
    Json j = Json::parse(text);
    EXPECT_EQ(j["createdAt"], 60);
    EXPECT_EQ(j["version"], "1.0");
    EXPECT_EQ(j["packageURL"], "file:///tmp/Recording-2025-11-01-14-30-45");
    EXPECT_EQ(j["screenVideoURL"], "file:///tmp/Recording-2025-11-01-14-30-45/.screen.mov");
    EXPECT_EQ(j["configuration"]["resolution"], Json::parse("[1920, 1080]"));
    EXPECT_EQ(j["configuration"]["contentOrigin"], Json::parse("[120, 45]"));
    EXPECT_EQ(j["configuration"]["frameRate"], 60);
    // Slashes are escaped; keys of both objects are sorted.
    EXPECT_NE(text.find(R"("audioURL": "file:\/\/\/tmp\/Recording-)"), std::string::npos);
    const char* order[] = { "audioURL", "cameraVideoURL", "configuration", "contentOrigin",
        "duration", "frameRate", "hasAlphaChannel", "hasSeparateLayers", "resolution", "createdAt",
        "metadataURL", "packageURL", "screenVideoURL", "version" };
    std::size_t last = 0;
    for (const char* key : order) {
        std::size_t at = text.find(std::string("\"") + key + "\":");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_EQ(RecordingPackage::decode(text, ".package.json"), package({ { 120, 45 } }));

    RecordingPackage bare = package();
    bare.cameraVideoURL.reset();
    bare.createdAt = kReferenceDate - seconds(90);
    Json b = Json::parse(bare.encodedJson());
    EXPECT_FALSE(b.contains("cameraVideoURL"));
    EXPECT_FALSE(b["configuration"].contains("contentOrigin"));
    EXPECT_EQ(b["createdAt"], -90);
    EXPECT_EQ(RecordingPackage::decode(b.dump(), "m"), bare);
}

TEST(RecordingPackage, ReadingIgnoresVersionAndUnknownKeys)
{
    Json j = Json::parse(package().encodedJson());
    j["version"] = "7.0";
    j["cameraVideoURL"] = nullptr;
    j["extra"] = true;
    j["configuration"]["contentOrigin"] = nullptr;
    j["configuration"]["frameRate"] = 60.0;
    j["createdAt"] = 0.5;
    j["configuration"]["resolution"] = { 1920, 1080, 7 }; // elements past two are ignored
    RecordingPackage read = RecordingPackage::decode(j.dump(), "m");
    EXPECT_EQ(read.version(), "1.0");
    EXPECT_FALSE(read.cameraVideoURL);
    EXPECT_FALSE(read.configuration.contentOrigin);
    EXPECT_EQ(read.configuration.resolution, (platform::Size { 1920, 1080 }));
    EXPECT_EQ(read.createdAt, kReferenceDate + milliseconds(500));
    Json again = Json::parse(read.encodedJson());
    EXPECT_EQ(again["version"], "1.0");
    EXPECT_FALSE(again.contains("extra"));

    // Locations with spaces and non-ASCII names survive the URL form.
    RecordingPackage odd = package();
    odd.packageURL = "/home/ann/Vidéos/Recording 1 #2?";
    EXPECT_EQ(RecordingPackage::decode(odd.encodedJson(), "m").packageURL, odd.packageURL);
}

TEST(RecordingPackage, MalformedManifestsFail)
{
    struct Case {
        const char* name;
        Json (*mutate)(Json);
        const char* field;
    };
    const Case cases[] = {
        { "fractional frame rate",
            [](Json j) {
                j["configuration"]["frameRate"] = 59.94;
                return j;
            },
            "configuration.frameRate" },
        { "missing audio",
            [](Json j) {
                j.erase("audioURL");
                return j;
            },
            "audioURL" },
        { "missing created",
            [](Json j) {
                j.erase("createdAt");
                return j;
            },
            "createdAt" },
        { "date as text",
            [](Json j) {
                j["createdAt"] = "2025-01-01T00:00:00Z";
                return j;
            },
            "createdAt" },
        { "date beyond the clock",
            [](Json j) {
                j["createdAt"] = 1e300;
                return j;
            },
            "createdAt" },
        { "missing layers",
            [](Json j) {
                j["configuration"].erase("hasSeparateLayers");
                return j;
            },
            "configuration.hasSeparateLayers" },
        { "short resolution",
            [](Json j) {
                j["configuration"]["resolution"] = { 1920 };
                return j;
            },
            "configuration.resolution" },
        { "malformed origin",
            [](Json j) {
                j["configuration"]["contentOrigin"] = "0,0";
                return j;
            },
            "configuration.contentOrigin" },
        { "not a URL",
            [](Json j) {
                j["screenVideoURL"] = "screen.mov";
                return j;
            },
            "screenVideoURL" },
        { "web URL",
            [](Json j) {
                j["metadataURL"] = "https://example.com/a";
                return j;
            },
            "metadataURL" },
        { "camera URL malformed",
            [](Json j) {
                j["cameraVideoURL"] = 3;
                return j;
            },
            "cameraVideoURL" },
        { "alpha as number",
            [](Json j) {
                j["configuration"]["hasAlphaChannel"] = 1;
                return j;
            },
            "configuration.hasAlphaChannel" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            RecordingPackage::decode(
                c.mutate(Json::parse(package().encodedJson())).dump(), "Recording-1/.package.json");
            ADD_FAILURE() << "decoded";
        } catch (const ModelJsonError& error) {
            EXPECT_EQ(error.field(), c.field);
            EXPECT_EQ(error.file(), "Recording-1/.package.json");
        }
    }

    RecordingPackage broken = package();
    broken.configuration.duration = NAN;
    try {
        broken.encodedJson();
        FAIL();
    } catch (const ModelJsonError& error) {
        EXPECT_EQ(error.field(), "configuration.duration");
    }

    // An empty location is refused as a JSON error of its field, not a file-system failure.
    RecordingPackage unplaced = package();
    unplaced.audioURL.clear();
    try {
        unplaced.encodedJson(".package.json");
        FAIL();
    } catch (const ModelJsonError& error) {
        EXPECT_EQ(
            error.what(), std::string(".package.json: field \"audioURL\": empty file location"));
    }
}

TEST(RecordingPackage, SampleAndFile)
{
    RecordingPackage sample = RecordingPackage::sample();
    EXPECT_EQ(sample.packageURL.filename(), "Recording-2025-11-01-14-30-45");
    ASSERT_TRUE(sample.cameraVideoURL);
    EXPECT_EQ(sample.cameraVideoURL->parent_path(), sample.packageURL);
    EXPECT_EQ(sample.cameraVideoURL->filename(), ".camera.mov");
    EXPECT_TRUE(sample.configuration.hasAlphaChannel && sample.configuration.hasSeparateLayers);
    EXPECT_EQ(sample.configuration.duration, 120.5);
    EXPECT_LT(abs(system_clock::now() - sample.createdAt), minutes(1));

    test::TempDir dir;
    {
        std::ofstream out(dir / ".package.json");
        out << sample.encodedJson();
    }
    RecordingPackage read = RecordingPackage::readFile(dir / ".package.json");
    EXPECT_EQ(read.configuration, sample.configuration);
    EXPECT_LT(abs(read.createdAt - sample.createdAt), microseconds(1));
}
