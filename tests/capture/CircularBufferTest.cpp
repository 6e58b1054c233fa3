/*
 * Checks that a full ring overwrites its oldest slot, returns its elements in slot order rather
 * than by age, starts afresh after a clear and rejects a capacity of zero.
 */
#include "capture/CircularBuffer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using qv::CircularBuffer;

TEST(CircularBuffer, KeepsTheLatestElementsAndOverwritesTheOldest)
{
    CircularBuffer<int> ring(3);
    for (int i = 1; i <= 3; ++i)
        ring.append(i);
    EXPECT_EQ(ring.getArray(), (std::vector<int> { 1, 2, 3 }));
    // The third append fills the last slot and wraps the index to 0, where the oldest element
    // sits.
    EXPECT_EQ(ring.index(), 0u);

    ring.append(4); // replaces 1, the oldest
    ring.append(5); // replaces 2
    EXPECT_EQ(ring.getArray(), (std::vector<int> { 4, 5, 3 }));
    EXPECT_EQ(ring.index(), 2u) << "the oldest element sits at the index";

    ring.clear();
    EXPECT_TRUE(ring.getArray().empty());
    EXPECT_EQ(ring.index(), 0u);
    ring.append(6);
    EXPECT_EQ(ring.getArray(), (std::vector<int> { 6 }));

    EXPECT_EQ(qv::test::thrownText<std::invalid_argument>([] { CircularBuffer<int>(0); }),
        "CircularBuffer needs a capacity of at least 1");
}

TEST(CircularBuffer, SixtyOneFramesLeaveSixty)
{
    CircularBuffer<int> ring(60);
    for (int i = 0; i < 61; ++i)
        ring.append(i);
    ASSERT_EQ(ring.getArray().size(), 60u);
    // The 61st append, value 60, wraps onto slot 0 and replaces the 0 there.
    EXPECT_EQ(ring.getArray().front(), 60);
    EXPECT_EQ(std::count(ring.getArray().begin(), ring.getArray().end(), 0), 0);
}
