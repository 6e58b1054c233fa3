// Shared main of the window tests: a QApplication (the offscreen platform unless a test
// program asks for the X server before main runs) and GoogleTest, kept to one file's tests when
// CTest names one, on the X server CTest names (useTestXServer).
#include "TestSelection.h"
#include "TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qv::test::useTestXServer();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (!qv::test::selectTestFile(argc, argv))
        return 1;
    return RUN_ALL_TESTS();
}
