#pragma once
// The tests of one folder share a test program (one per label); CTest runs each source file's
// tests as a test of its own by passing --test-file=<Name> (NameTest.cpp's name without the
// extension). Run by hand: <program> --test-file=PlayerIntegrationTest, and --gtest_filter as
// usual on top of it.

namespace qv::test {

// Call after testing::InitGoogleTest. With --test-file=<Name> among the arguments, keeps to the
// tests defined in <Name>.cpp; returns false (and says why) when that file has no test here.
bool selectTestFile(int argc, char** argv);

} // namespace qv::test
