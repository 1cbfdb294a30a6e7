/*
 * Runs the tests under a QCoreApplication, then settles leftover event-loop work while that object
 * still exists.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/utils/crypto_exit.h"
#include "support/settle.h"

int main(int argc, char** argv)
{
    vorda::keepCryptoStateUntilExit();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    vorda::test::settleAfterTests();
    return result;
}
