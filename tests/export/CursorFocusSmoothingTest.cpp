// Focus clusters and the calm camera path with the worked numbers of the segment defaults.

#include "export/CursorFocusSmoothing.h"

#include <gtest/gtest.h>

using namespace qv;
using platform::Point;

TEST(CursorFocusSmoothing, GroupsSamplesIntoClustersAndFindsTheNearest)
{
    const CursorPosition three[] = { CursorPosition(0, { 0, 0 }), CursorPosition(0.1, { 0.04, 0 }),
        CursorPosition(0.2, { 0.2, 0 }) };
    auto centers = CursorFocusSmoothing::focusClusters(three, 0.05);
    ASSERT_EQ(centers.size(), 2u);
    EXPECT_NEAR(centers[0].x, 0.02, 1e-12);
    EXPECT_NEAR(centers[1].x, 0.2, 1e-12);
    // Exactly the radius away joins; two samples are their own clusters.
    const CursorPosition edge[] = { CursorPosition(0, { 0, 0 }), CursorPosition(0.1, { 0.05, 0 }),
        CursorPosition(0.2, { 0.9, 0 }) };
    EXPECT_EQ(CursorFocusSmoothing::focusClusters(edge, 0.05).size(), 2u);
    EXPECT_EQ(CursorFocusSmoothing::focusClusters(std::span(three).first(2), 0.05).size(), 2u);

    const Point equal[] = { { 0.4, 0.5 }, { 0.6, 0.5 } };
    EXPECT_EQ(CursorFocusSmoothing::nearestClusterIndex({ 0.5, 0.5 }, equal), 0u);
    EXPECT_EQ(CursorFocusSmoothing::nearestClusterIndex({ 0.5, 0.5 }, {}), 0u);
    EXPECT_DOUBLE_EQ(CursorFocusSmoothing::smoothingAlpha(0.1, 0.1), 0.5);
}

TEST(CursorFocusSmoothing, LeansTowardThePointerAndSwitchesAfterTheDwell)
{
    const ZoomSegment segment; // pan smoothing 0.75, dead zone 0.06
    const CursorPosition two[]
        = { CursorPosition(0, { 0.5, 0.5 }), CursorPosition(0.1, { 0.6, 0.5 }) };
    const auto out = CursorFocusSmoothing::smoothCursorPositions(two, segment);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].position, two[0].position);
    EXPECT_EQ(out[1].id, two[1].id);
    EXPECT_NEAR(out[1].position.x, 0.50396, 1e-5);
    EXPECT_NEAR(out[1].position.y, 0.5, 1e-12);

    // Unchanged input: one sample, or no pan smoothing.
    EXPECT_EQ(
        CursorFocusSmoothing::smoothCursorPositions(std::span(two).first(1), segment).size(), 1u);
    ZoomSegment still = segment;
    still.panSmoothing = 0;
    EXPECT_EQ(CursorFocusSmoothing::smoothCursorPositions(two, still)[1].position, two[1].position);

    // Rest, jump beyond the cluster radius, rest: the camera moves over only after 0.18 s.
    std::vector<CursorPosition> path;
    for (int i = 0; i < 60; ++i)
        path.emplace_back(i / 60.0, i < 30 ? Point { 0.2, 0.5 } : Point { 0.6, 0.5 });
    const auto calm = CursorFocusSmoothing::smoothCursorPositions(path, segment);
    // Before the switch the path stays near the first place; well after it it heads to the second.
    EXPECT_LT(calm[39].position.x, 0.26);
    EXPECT_GT(calm[59].position.x, 0.3);
}
