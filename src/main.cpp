#include <QApplication>
#include <QLocale>

#include "core/providers/provider_scope.h"
#include "core/theme/font_provider.h"
#include "core/utils/crypto_exit.h"
#include "core/utils/heap_pages.h"
#include "core/widgets/qt_dialog_backend.h"
#include "core/widgets/wheel_guard.h"
#include "features/dashboard/presentation/vorda_app.h"

int main(int argc, char** argv)
{
    vorda::restartWithHugePageHeap(argv);
    vorda::keepCryptoStateUntilExit();
    QApplication app(argc, argv);
    // No organisation: the data folder is ~/.local/share/Vorda.
    QApplication::setApplicationName(QStringLiteral("Vorda"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorda 2026"));
    // Qt's own texts stay English whatever interface language is chosen.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    vorda::FontProvider::registerFonts();
    // The pickers of every page show the desktop's file dialogs.
    vorda::QtDialogBackend::install();
    // A wheel over an unfocused drop-down or spin box scrolls the page.
    vorda::WheelGuard::install();

    vorda::ProviderScope scope;
    vorda::VordaApp window(scope);
    window.show();
    return QApplication::exec();
}
