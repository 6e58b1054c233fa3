/*
 * Checks how the list of hidden applications passes through the settings store and what its
 * readers make of damaged data. Saving writes a JSON array as bytes under one key. Loading is all
 * or nothing, while the exclusion reader works entry by entry and keeps the identifiers it can
 * read.
 */
#include "capture/HiddenApplicationsList.h"

#include "TestSupport.h"
#include "platform/desktop/SettingsStore.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using qv::AppInfo;
using qv::HiddenApplicationsList;
using qv::platform::SettingsStore;

TEST(HiddenApplicationsList, StoresTheListAsJsonDataAndReadsItBack)
{
    qv::test::TempDir dir;
    SettingsStore store(dir / "settings.conf");
    const std::vector<AppInfo> list { { "org.gnome.Nautilus", "org.gnome.Nautilus.desktop" },
        { "firefox", "firefox.desktop" } };
    HiddenApplicationsList::save(store, list);

    auto stored = store.value("hiddenApps");
    ASSERT_EQ(stored.typeId(), QMetaType::QByteArray) << "stored as data, not text";
    auto json = nlohmann::json::parse(stored.toByteArray().toStdString());
    ASSERT_TRUE(json.is_array());
    EXPECT_EQ(json[0],
        (nlohmann::json {
            { "bundleID", "org.gnome.Nautilus" }, { "name", "org.gnome.Nautilus.desktop" } }));
    EXPECT_EQ(HiddenApplicationsList::load(store), list);

    HiddenApplicationsList::save(store, {});
    // Saving an empty list still writes a value, so loading gives a list with no entries. That
    // differs from a store without the key, where loading gives no list at all.
    EXPECT_EQ(store.value("hiddenApps").toByteArray(), QByteArray("[]"));
    EXPECT_EQ(HiddenApplicationsList::load(store), std::vector<AppInfo> {});
}

TEST(HiddenApplicationsList, ReadersTreatBadDataAsNoListButExclusionKeepsEveryReadableId)
{
    struct Case {
        const char* data;
        bool decodes;
        // The identifiers expected in the order of the data, whether or not the list as a whole
        // decodes.
        std::vector<std::string> excluded;
    };
    const Case cases[] = {
        { R"([{"name":"b.desktop","bundleID":"b","extra":1}])", true, { "b" } },
        // One entry without "name": the list does not decode, yet "a" stays hidden.
        { R"([{"bundleID":"a"},{"bundleID":"b","name":"b"}])", false, { "a", "b" } },
        { R"([{"bundleID":5,"name":"x"},{"bundleID":"c","name":"c"}])", false, { "c" } },
        { R"({"bundleID":"a","name":"a"})", false, {} },
        { "not json", false, {} },
    };
    // In the third case the numeric identifier is skipped and "c" after it still counts. The
    // fourth is a lone object, not an array, so even its readable identifier is not taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(AppInfo::decodeList(c.data).has_value(), c.decodes);
        EXPECT_EQ(AppInfo::bundleIDsToExclude(c.data), c.excluded);
    }

    qv::test::TempDir dir;
    SettingsStore store(dir / "settings.conf");
    EXPECT_FALSE(HiddenApplicationsList::load(store));
    EXPECT_TRUE(HiddenApplicationsList::excludedBundleIDs(store).empty());
    // Valid JSON stored as text is not data: no list.
    store.setValue("hiddenApps", QString(R"([{"bundleID":"a","name":"a"}])"));
    EXPECT_FALSE(HiddenApplicationsList::load(store));
    EXPECT_TRUE(HiddenApplicationsList::excludedBundleIDs(store).empty());
}
