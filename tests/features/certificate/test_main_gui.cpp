#include <gtest/gtest.h>

#include <QGuiApplication>

#include "core/utils/crypto_exit.h"
#include "support/settle.h"

// PDF painting needs fonts, so these tests run with a (offscreen) GUI application.
int main(int argc, char** argv)
{
    vorda::keepCryptoStateUntilExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    vorda::test::settleAfterTests();
    return result;
}
