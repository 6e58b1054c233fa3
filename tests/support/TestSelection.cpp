#include "TestSelection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::test {

bool selectTestFile(int argc, char** argv)
{
    constexpr std::string_view kFlag = "--test-file=";
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.substr(0, kFlag.size()) == kFlag)
            file = argument.substr(kFlag.size());
    }
    if (file.empty())
        return true;

    // The file's own tests, and those of the other files in this program.
    std::string own;
    std::string others;
    const auto* unit = testing::UnitTest::GetInstance();
    for (int s = 0; s < unit->total_test_suite_count(); ++s) {
        const auto* suite = unit->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const auto* info = suite->GetTestInfo(t);
            std::string name = std::string(suite->name()) + "." + info->name();
            std::string& list = std::filesystem::path(info->file()).stem() == file ? own : others;
            list += (list.empty() ? "" : ":") + name;
        }
    }
    if (own.empty()) {
        std::fprintf(stderr, "No test of %s.cpp in this program\n", file.c_str());
        return false;
    }
    // Without a filter of the caller's, name the file's tests; with one, take the others out.
    std::string filter = GTEST_FLAG_GET(filter);
    if (filter == "*")
        filter = own;
    else if (!others.empty())
        filter += (filter.find('-') == std::string::npos ? "-" : ":") + others;
    GTEST_FLAG_SET(filter, filter);
    return true;
}

} // namespace qv::test
