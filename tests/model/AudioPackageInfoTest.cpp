/*
 * Pins down the JSON text of AudioPackageInfo in both directions: the defaults, a full round trip,
 * and the input that decode and encode must refuse. Failures arrive as a ModelJsonError that names
 * the field at fault, and the tests check that name, so renaming a JSON member breaks them.
 */
#include "model/AudioPackageInfo.h"

#include "model/ModelJsonError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace qv;

TEST(AudioPackageInfoTest, DefaultsEncodeToTheFiveMembers)
{
    const std::string text = AudioPackageInfo {}.encode();
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << "compact: " << text;
    auto j = nlohmann::json::parse(text);
    // Comparing parsed values ignores member order and treats 1 and 1.0 as equal.
    EXPECT_EQ(j,
        nlohmann::json::parse(
            R"({"format":"m4a","encoder":"aac","exportMP3":false,"sysVol":1,"micVol":1})"));
}

TEST(AudioPackageInfoTest, RoundTripKeepsValuesAndDropsUnknownMembers)
{
    AudioPackageInfo info
        = AudioPackageInfo::decode(R"({"format":"flac","encoder":"flac","exportMP3":true,)"
                                   R"("sysVol":0.8,"micVol":1.5,"extra":{"x":1}})");
    EXPECT_EQ(info.format, "flac");
    EXPECT_TRUE(info.exportMP3);
    EXPECT_EQ(info.sysVol, 0.8f);
    EXPECT_EQ(info.micVol, 1.5f);

    const std::string again = info.encode();
    EXPECT_EQ(again.find("extra"), std::string::npos);
    EXPECT_NE(again.find("\"sysVol\":0.8"), std::string::npos) << again; // not 0.800000011920929
    EXPECT_EQ(AudioPackageInfo::decode(again), info);
}

TEST(AudioPackageInfoTest, BadFilesFailNamingTheField)
{
    struct Row {
        const char* text;
        const char* field; // empty: the document itself
    };
    // Covers a missing member, null, wrong types and broken text. A 0 is not accepted as false,
    // and 1e300 is a valid JSON number but far above the largest float, about 3.4e38.
    const Row rows[] = {
        { R"({"format":"m4a","encoder":"aac","sysVol":1,"micVol":1})", "exportMP3" },
        { R"({"format":"m4a","encoder":"aac","exportMP3":null,"sysVol":1,"micVol":1})",
            "exportMP3" },
        { R"({"format":"m4a","encoder":"aac","exportMP3":0,"sysVol":1,"micVol":1})", "exportMP3" },
        { R"({"format":3,"encoder":"aac","exportMP3":false,"sysVol":1,"micVol":1})", "format" },
        { R"({"format":"m4a","encoder":"aac","exportMP3":false,"sysVol":"1","micVol":1})",
            "sysVol" },
        { R"({"format":"m4a","encoder":"aac","exportMP3":false,"sysVol":1,"micVol":1e300})",
            "micVol" },
        { R"([1,2])", "" },
        { R"({"format":"m4a",)", "" },
        { "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            AudioPackageInfo::decode(row.text);
            // Reached when decode accepts the row. The loop then goes on, so one run reports all
            // bad rows.
            ADD_FAILURE() << "decoded";
        } catch (const ModelJsonError& error) {
            EXPECT_EQ(error.field(), row.field);
            EXPECT_EQ(error.file(), "info.json");
        }
    }
}

TEST(AudioPackageInfoTest, VolumeThatJsonCannotHoldIsRefused)
{
    AudioPackageInfo info;
    // JSON has no way to write NaN, so encode must throw and not put something else in its place.
    info.micVol = std::numeric_limits<float>::quiet_NaN();
    try {
        info.encode();
        ADD_FAILURE() << "encoded";
    } catch (const ModelJsonError& error) {
        EXPECT_EQ(error.field(), "micVol");
    }
}
