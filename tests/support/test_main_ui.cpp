#include <gtest/gtest.h>

#include <QApplication>

#include "core/utils/crypto_exit.h"
#include "core/widgets/wheel_guard.h"
#include "support/settle.h"

int main(int argc, char** argv)
{
    vorda::keepCryptoStateUntilExit();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // As in the application: pages are tested with the wheel rule in place.
    vorda::WheelGuard::install();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    vorda::test::settleAfterTests();
    return result;
}
