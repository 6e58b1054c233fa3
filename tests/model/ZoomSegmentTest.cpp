/*
 * Checks the two ways a zoom segment comes into being: the constructor, which limits its arguments
 * to their ranges, and reading from JSON, which keeps most stored numbers as they are but throws
 * on malformed keys. The reading tests mostly go through readSegment, which holds a valid document
 * and lets a case append only what it varies. Writing is checked by the keys it produces and by a
 * round trip to an equal segment.
 */
#include "model/ZoomSegment.h"
#include "model/ModelJson.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using Json = nlohmann::json;

namespace {
// The extra keys must be empty or start with a comma, because they are spliced in before the
// closing brace. A key repeated there overrides the fixed one, as the parser keeps the later
// duplicate; cases that change endTime, easing or id rely on this.
ZoomSegment readSegment(const std::string& extraKeys)
{
    std::string text = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","startTime":2,"endTime":5,
        "zoomLevel":2,"easeIn":0.8,"easeOut":0.8,"easing":"easeInOut")"
        + extraKeys + "}";
    return qv::json::read<ZoomSegment>(Json::parse(text));
}
} // namespace

TEST(ZoomSegment, ConstructorBringsValuesIntoRange)
{
    // The end is kept at least 0.5 after the start, so both 10.2 and 4 become 10.5.
    EXPECT_EQ(ZoomSegment(10, 10.2).endTime, 10.5);
    EXPECT_EQ(ZoomSegment(10, 4).endTime, 10.5);
    EXPECT_EQ(ZoomSegment(0, 1, 0.5).zoomLevel, 1);
    EXPECT_EQ(ZoomSegment(0, 1, 7).zoomLevel, 3);
    EXPECT_EQ(ZoomSegment(0, 1, 2, 0).easeIn, 0.05);
    EXPECT_EQ(ZoomSegment(0, 1, 2, 0.8, 5).easeOut, 2);
    // Here panSmoothing -1 rises to 0, deadZone 0.5 falls to 0.3 and each focus coordinate is
    // limited to 0..1. The final false asks for no cursor following, which automatic mode
    // overrides.
    ZoomSegment s(0, 1, 2, 0.8, 0.8, EasingFunction::linear, -1, 0.5, ZoomSegmentMode::automatic,
        platform::Point { 1.4, -0.2 }, false);
    EXPECT_EQ(s.panSmoothing, 0);
    EXPECT_EQ(s.deadZone, 0.3);
    EXPECT_EQ(s.focusPoint, (platform::Point { 1, 0 }));
    EXPECT_TRUE(s.followCursor);
    EXPECT_FALSE(ZoomSegment(0, 1).followCursor);
    // A NaN from a broken caller is limited like any other value: to the lower bound, which
    // for the start is 0 and for the end the shortest segment after the start.
    EXPECT_EQ(ZoomSegment(0, 1, NAN).zoomLevel, 1);
    const ZoomSegment noStart(NAN, 4);
    EXPECT_EQ(noStart.startTime, 0);
    EXPECT_EQ(noStart.endTime, 4);
    const ZoomSegment noEnd(3, NAN);
    EXPECT_EQ(noEnd.startTime, 3);
    EXPECT_EQ(noEnd.endTime, 3.5);
    // The start has to be settled first: it becomes 0, and the end's lower bound is then 0 + 0.5.
    // A bound taken from a NaN start would itself be NaN.
    const ZoomSegment neither(NAN, NAN);
    EXPECT_EQ(neither.bodyRange(), (ZoomSegment::TimeRange { 0, 0.5 }));
}

TEST(ZoomSegment, TimeRanges)
{
    // The default eases of 0.8 stretch the segment to 2 - 0.8 = 1.2 and 5 + 0.8 = 5.8, both ends
    // included.
    ZoomSegment s(2, 5);
    EXPECT_TRUE(s.contains(1.2));
    EXPECT_TRUE(s.contains(5.8));
    EXPECT_FALSE(s.contains(1.19));
    EXPECT_FALSE(s.contains(5.81));
    EXPECT_TRUE(s.bodyContains(2));
    EXPECT_TRUE(s.bodyContains(5));
    EXPECT_FALSE(s.bodyContains(1.9));
    EXPECT_EQ(s.easeInRange(), (ZoomSegment::TimeRange { 1.2, 2 }));
    EXPECT_EQ(s.easeOutRange(), (ZoomSegment::TimeRange { 5, 5.8 }));
    EXPECT_EQ(s.duration(), 3);
    // An ease-in of 2 before a start of 1 would begin at -1, so the range is cut off at 0.
    EXPECT_EQ(ZoomSegment(1, 5, 2, 2).easeInRange(), (ZoomSegment::TimeRange { 0, 1 }));
    // Only the bodies count, and touching ends do not overlap, although the eases around time 5 do
    // cross.
    EXPECT_FALSE(ZoomSegment(2, 5).overlaps(ZoomSegment(5, 8)));
    EXPECT_TRUE(ZoomSegment(2, 5).overlaps(ZoomSegment(4.9, 8)));
}

TEST(ZoomSegment, ReadingFillsDefaultsAndKeepsStoredValues)
{
    ZoomSegment minimal = readSegment("");
    EXPECT_EQ(minimal.panSmoothing, 0.75);
    EXPECT_EQ(minimal.deadZone, 0.06);
    EXPECT_EQ(minimal.mode, ZoomSegmentMode::manual);
    EXPECT_FALSE(minimal.focusPoint || minimal.autoReason || minimal.attentionKind);
    EXPECT_FALSE(minimal.followCursor);
    EXPECT_EQ(minimal.id.toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

    // An explicit null on a key that has a default counts as absent; on startTime, which has none,
    // it is an error.
    EXPECT_EQ(readSegment(R"(,"panSmoothing":null,"mode":null)").panSmoothing, 0.75);
    EXPECT_TRUE(readSegment(R"(,"mode":"auto","followCursor":false)").followCursor);
    EXPECT_FALSE(readSegment(R"(,"mode":"manual","followCursor":false)").followCursor);
    EXPECT_EQ(readSegment(R"(,"focusPoint":[1.4,-0.2])").focusPoint, (platform::Point { 1, 0 }));
    // Only the focus point and follow-cursor rules apply when reading.
    ZoomSegment stored = readSegment(R"(,"zoomLevel":5,"easeIn":0,"deadZone":0.5,"endTime":1)");
    // The constructor would have turned these into 3, 0.05, 0.3 and 2.5.
    EXPECT_EQ(stored.zoomLevel, 5);
    EXPECT_EQ(stored.easeIn, 0);
    EXPECT_EQ(stored.deadZone, 0.5);
    EXPECT_EQ(stored.endTime, 1);
}

TEST(ZoomSegment, WritesOptionalKeysOnlyWhenPresentAndRoundTrips)
{
    Json plain = qv::json::write(ZoomSegment(2, 5));
    EXPECT_FALSE(plain.contains("focusPoint") || plain.contains("autoReason")
        || plain.contains("attentionKind"));
    EXPECT_EQ(plain["followCursor"], false);
    EXPECT_EQ(plain["mode"], "manual");
    // The seven keys of readSegment's fixed text plus panSmoothing, deadZone, mode and
    // followCursor; absent optionals are not written as null.
    EXPECT_EQ(plain.size(), 11u);

    ZoomSegment full(1, 4, 2.5, 0.3, 1.1, EasingFunction::easeOut, 0.4, 0.1,
        ZoomSegmentMode::automatic, platform::Point { 0.25, 0.75 }, true, "clicked twice",
        "doubleClick");
    Json written = qv::json::write(full);
    EXPECT_EQ(written["mode"], "auto");
    EXPECT_EQ(written["focusPoint"], Json::parse("[0.25,0.75]"));
    EXPECT_EQ(qv::json::read<ZoomSegment>(written), full);
}

TEST(ZoomSegment, MalformedKeysFailEvenWhereTheyHaveDefaults)
{
    struct Case {
        const char* extra;
        const char* field;
    };
    const Case cases[] = {
        { R"(,"mode":"Auto")", "mode" },
        { R"(,"panSmoothing":"0.5")", "panSmoothing" },
        { R"(,"followCursor":1)", "followCursor" },
        { R"(,"focusPoint":[1])", "focusPoint" },
        { R"(,"focusPoint":[1,"2"])", "focusPoint[1]" },
        { R"(,"autoReason":7)", "autoReason" },
        { R"(,"easing":"ease-in")", "easing" },
        { R"(,"id":"e621e1f8c36c495a93fc0c247a3e6e5f")", "id" },
        { R"(,"startTime":null)", "startTime" },
    };
    for (const auto& c : cases) {
        try {
            readSegment(c.extra);
            ADD_FAILURE() << c.extra;
        } catch (const ModelJsonError& error) {
            EXPECT_EQ(error.field(), c.field) << c.extra;
        }
    }
}

TEST(ZoomSegment, ReadingRefusesTimesThatAreNotFinite)
{
    // The bad numbers are set on the Json object directly, since JSON text has no notation for NaN
    // or infinity.
    Json written = qv::json::write(ZoomSegment(2, 5));
    for (const char* key : { "startTime", "endTime" }) {
        for (double bad : { NAN, INFINITY }) {
            Json document = written;
            document[key] = bad;
            try {
                (void)qv::json::read<ZoomSegment>(document);
                ADD_FAILURE() << key << " " << bad;
            } catch (const ModelJsonError& error) {
                EXPECT_EQ(error.field(), key);
                EXPECT_EQ(error.reason(), "number out of range");
            }
        }
    }
}
