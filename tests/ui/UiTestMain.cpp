// Shared main of the window tests: a QApplication (the offscreen platform unless a test
// program asks for the X server before main runs) and GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
