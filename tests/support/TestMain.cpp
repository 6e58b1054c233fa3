// Shared main of every test program: a Qt application object (tests that need an event loop
// spin it themselves) and GoogleTest, kept to one file's tests when CTest names one, on the X
// server CTest names (useTestXServer).

#include "TestSelection.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qv::test::useTestXServer();
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (!qv::test::selectTestFile(argc, argv))
        return 1;
    return RUN_ALL_TESTS();
}
