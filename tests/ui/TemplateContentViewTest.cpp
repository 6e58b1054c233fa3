// The template item list over a real SQLite store: empty, adding to the end, deleting several
// rows at once, the detail of a selected row, and a store that cannot be saved to.
#include "ui/shell/TemplateContentView.h"

#include "TestSupport.h"
#include "services/PersistenceController.h"

#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

using namespace qv;
using namespace qv::ui;

namespace {

TEST(TemplateContentView, AddsSelectsAndDeletesItemsOfTheStore)
{
    qv::test::TempDir dir;
    PersistenceController store(dir / "items.sqlite");
    ContentView view(store);
    EXPECT_EQ(view.list()->count(), 0);
    EXPECT_EQ(view.detail()->text(), QStringLiteral("Select an item"));

    const auto old = std::chrono::system_clock::now() - std::chrono::hours(48);
    store.addItem(old);
    for (int i = 0; i < 3; ++i)
        view.addButton()->click();
    ASSERT_EQ(view.list()->count(), 4);
    EXPECT_EQ(view.list()->item(0)->text(), ContentView::formatTimestamp(old))
        << "oldest first; an item made elsewhere shows too once the list reloads";
    EXPECT_EQ(store.items().size(), 4u);

    view.list()->item(1)->setSelected(true);
    EXPECT_EQ(view.detail()->text(), QStringLiteral("Item at ") + view.list()->item(1)->text());

    view.deleteItems({ 0, 2 });
    EXPECT_EQ(view.list()->count(), 2);
    const auto left = store.items();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NE(left[0].timestamp, old);
}

TEST(TemplateContentView, AStoreThatCannotBeSavedToLosesNothingShown)
{
    qv::test::TempDir dir;
    std::ofstream(dir / "broken.sqlite") << "this is no database";
    PersistenceController store(dir / "broken.sqlite");
    ASSERT_FALSE(store.isLoaded());
    ContentView view(store);
    view.addItem();
    EXPECT_EQ(view.list()->count(), 0);
    EXPECT_EQ(view.detail()->text(), QStringLiteral("Select an item"));
}

} // namespace
