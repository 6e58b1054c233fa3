#include "model/Constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qv;

TEST(ConstantsTest, BundleIdentifierFallsBackWhenTheApplicationDeclaresNone)
{
    EXPECT_EQ(Constants::bundleIdentifierFor(""), "com.quorvantelis.app");
    EXPECT_EQ(Constants::bundleIdentifierFor("org.example.own"), "org.example.own");
    // The test program declares no desktop entry.
    EXPECT_EQ(Constants::bundleIdentifier(), "com.quorvantelis.app");
}

TEST(ConstantsTest, SystemApplicationsMatchExactly)
{
    EXPECT_TRUE(Constants::isSystemExcludedApp(""));
    EXPECT_TRUE(Constants::isSystemExcludedApp("com.apple.WindowManager"));
    EXPECT_FALSE(Constants::isSystemExcludedApp("com.apple.windowmanager"));
    EXPECT_FALSE(Constants::isSystemExcludedApp("com.apple.dock.extra"));
    EXPECT_EQ(Constants::systemExcludedApps.size(), 7u);
}

TEST(ConstantsTest, NumbersThatOthersRelyOn)
{
    EXPECT_EQ(Constants::minimumDiskSpaceBytes, 1073741824);
    const auto& rates = Constants::availableFrameRates;
    EXPECT_EQ(rates.size(), 9u);
    for (int missing : { 25, 48, 50 })
        EXPECT_EQ(std::count(rates.begin(), rates.end(), missing), 0);
    EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end()));
    EXPECT_EQ(Constants::dateFormat, "y-MM-dd HH.mm.ss");
}

TEST(ConstantsTest, SettingsKeysAreDistinctAndEqualTheirNames)
{
    namespace K = Constants::UserDefaultsKey;
    std::set<std::string_view> unique(K::kAllKeys.begin(), K::kAllKeys.end());
    EXPECT_EQ(unique.size(), 34u);
    EXPECT_EQ(K::enableAEC, "enableAEC");
    EXPECT_EQ(K::hiddenApps, "hiddenApps");
    EXPECT_EQ(K::clickThreshold, "clickThreshold");
    EXPECT_EQ(unique.count("videoEncoder"), 0u);
}
