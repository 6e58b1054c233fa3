// The JSON forms every studio record shares: identifiers, file URLs and the document guards.

#include "model/ModelJson.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace qv;
using Json = nlohmann::json;

// Identifiers are written in upper case but read in either case, so comparing texts is only
// reliable after a pass through the type.
TEST(Uuid, TextForm)
{
    // Collects the texts so that a repeated identifier shows up as a set smaller than 100.
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        Uuid id = Uuid::create();
        std::string text = id.toString();
        // Must hold before the fixed positions up to 23 are indexed.
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[8], '-');
        EXPECT_EQ(text[23], '-');
        EXPECT_EQ(text[14], '4'); // version 4
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
        EXPECT_EQ(Uuid::fromString(text), id);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->toString(),
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // Several of these are 36 characters long, such as the one with a misplaced hyphen and the
    // shortened one in braces, so a length check alone would not refuse them.
    for (const char* bad : { "", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
             "E621E1F8C-36C-495A-93FC-0C247A3E6E5F", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
             "{E621E1F8-C36C-495A-93FC-0C247A3E6E}", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0" })
        EXPECT_EQ(Uuid::fromString(bad), std::nullopt) << bad;
}

TEST(ModelJson, FileUrls)
{
    struct Case {
        const char* path;
        const char* url;
    };
    // The escapes work on UTF-8 bytes, so é becomes %C3%A9. A literal percent sign must be escaped
    // too, or "%b" would be read back as a broken escape.
    const Case cases[] = {
        { "/tmp/a.mov", "file:///tmp/a.mov" },
        { "/home/ann/My Videos/Vidéo #1?.mov",
            "file:///home/ann/My%20Videos/Vid%C3%A9o%20%231%3F.mov" },
        { "/a%b", "file:///a%25b" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::fileUrl(c.path), c.url);
        EXPECT_EQ(json::readFileUrl(Json(c.url)), c.path);
    }
    // A relative path is written from the working folder; an empty one is no location at all.
    EXPECT_EQ(json::fileUrl("a.mov"), json::fileUrl(std::filesystem::current_path() / "a.mov"));
    try {
        json::fileUrl("");
        ADD_FAILURE() << "an empty path was written";
    } catch (const ModelJsonError& error) {
        EXPECT_EQ(error.reason(), "empty file location");
    }
    // The host may be empty or "localhost"; a query and a fragment are dropped from the path.
    EXPECT_EQ(json::readFileUrl(Json("file://localhost/x")), "/x");
    EXPECT_EQ(json::readFileUrl(Json("file:///x/y?query#frag")), "/x/y");
    struct Refusal {
        const char* url;
        const char* reason;
    };
    // Reading is strict: it needs the file scheme with its double slash, escapes of two
    // hexadecimal digits, and no raw blank. An escaped NUL is refused because it would end the
    // path early in C file functions.
    const Refusal bad[] = {
        { "file:/x", "not a file URL" },
        { "http://example.com/x", "not a file URL" },
        { "file://host/x", "not a file URL" },
        { "/tmp/a.mov", "not a file URL" },
        { "", "not a file URL" },
        { "file:///a%2", "malformed URL escape" },
        { "file:///a%zz", "malformed URL escape" },
        { "file:///a b", "URL holds a character that must be escaped" },
        { "file:///a%00b", "URL holds a NUL character" },
    };
    for (const auto& c : bad)
        EXPECT_EQ(test::thrownText<ModelJsonError>([&] { (void)json::readFileUrl(Json(c.url)); }),
            std::string("JSON: ") + c.reason)
            << c.url;
    EXPECT_EQ(test::thrownText<ModelJsonError>([] { (void)json::readFileUrl(Json(7)); }),
        "JSON: expected a URL string, found number");
}

TEST(ModelJson, DocumentGuards)
{
    // Builds arrays nested to the given depth. Depth 65 takes only 130 characters, so the limit of
    // 1000 bytes does not interfere.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(json::parseDocument(nested(64), "f", 1000));
    try {
        json::parseDocument(nested(65), "deep.json", 1000);
        FAIL();
    } catch (const ModelJsonError& error) {
        EXPECT_EQ(error.file(), "deep.json");
        EXPECT_NE(error.reason().find("nested deeper"), std::string::npos);
    }
    EXPECT_EQ(test::thrownText<ModelJsonError>(
                  [] { (void)json::parseDocument("[1, 2, 3]", "big.json", 8); }),
        "big.json: file is larger than 8 bytes");
    // The text is exactly 9 bytes long, so the size limit is inclusive.
    EXPECT_NO_THROW(json::parseDocument("[1, 2, 3]", "big.json", 9));
    // Escaped quotes inside strings do not end them.
    EXPECT_NO_THROW(json::parseDocument(R"(["\"[[[[", 1])", "f", 1000, 2));

    // Forward slashes come out escaped and read back plain.
    std::string text = json::dumpCompact(Json { { "a", "x/y" } });
    EXPECT_EQ(text, R"({"a":"x\/y"})");
    EXPECT_EQ(json::parseDocument(text, "f", 100)["a"], "x/y");
}
