#include "model/Constants.h"

#include <gtest/gtest.h>

#include <set>

using namespace qv;

TEST(ConstantsTest, BundleIdentifierFallsBackWhenTheApplicationDeclaresNone)
{
    EXPECT_EQ(Constants::bundleIdentifierFor(""), "com.quorvantelis.app");
    EXPECT_EQ(Constants::bundleIdentifierFor("org.example.own"), "org.example.own");
    // The test program declares no desktop entry.
    EXPECT_EQ(Constants::bundleIdentifier(), "com.quorvantelis.app");
}

// The applications captures leave out: exact, case-sensitive identifiers, the empty one included.
TEST(ConstantsTest, SystemApplicationsMatchExactly)
{
    EXPECT_TRUE(Constants::isSystemExcludedApp(""));
    EXPECT_TRUE(Constants::isSystemExcludedApp("com.apple.WindowManager"));
    EXPECT_FALSE(Constants::isSystemExcludedApp("com.apple.windowmanager"));
    EXPECT_FALSE(Constants::isSystemExcludedApp("com.apple.dock.extra"));
}

// Every settings key once in the list of all keys; the start flows' own "videoEncoder" is none.
TEST(ConstantsTest, SettingsKeysAreListedOnce)
{
    namespace K = Constants::UserDefaultsKey;
    const std::set<std::string_view> unique(K::kAllKeys.begin(), K::kAllKeys.end());
    EXPECT_EQ(unique.size(), K::kAllKeys.size());
    EXPECT_EQ(unique.count("videoEncoder"), 0u);
}
