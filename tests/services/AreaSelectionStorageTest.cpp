/*
 * Exercises the one selection that the whole process shares through shared(), as a value and as a
 * Qt signal. Both tests end by clearing the area, because the first expects to find it empty.
 */
#include "services/AreaSelectionStorage.h"

#include <gtest/gtest.h>

TEST(AreaSelectionStorage, SharedSelectionStartsEmptyAndIsSeenByLaterReaders)
{
    auto& storage = qv::AreaSelectionStorage::shared();
    EXPECT_FALSE(storage.selectedArea().has_value());
    storage.setSelectedArea(qv::platform::Rect(10, 20, 600, 450));
    EXPECT_EQ(
        qv::AreaSelectionStorage::shared().selectedArea(), qv::platform::Rect(10, 20, 600, 450));
    storage.setSelectedArea(std::nullopt);
    EXPECT_FALSE(qv::AreaSelectionStorage::shared().selectedArea().has_value());
}

TEST(AreaSelectionStorage, AnnouncesEveryWriteThatChangesTheArea)
{
    auto& storage = qv::AreaSelectionStorage::shared();
    int changes = 0;
    auto connection = QObject::connect(
        &storage, &qv::AreaSelectionStorage::selectedAreaChanged, [&] { ++changes; });
    storage.setSelectedArea(qv::platform::Rect(1, 2, 30, 40));
    storage.setSelectedArea(qv::platform::Rect(1, 2, 30, 40));
    // Differs from the stored area by one unit of width, which is enough to count.
    storage.setSelectedArea(qv::platform::Rect(1, 2, 31, 40));
    storage.setSelectedArea(std::nullopt);
    // The storage outlives this test, and the lambda refers to the local counter, so the
    // connection must go first.
    QObject::disconnect(connection);
    // Four writes, three changes: the repeated rectangle is silent, while clearing counts.
    EXPECT_EQ(changes, 3);
}
