#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/settle.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    vorda::test::settleAfterTests();
    return result;
}
