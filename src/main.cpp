#include <QApplication>

#include "core/providers/provider_scope.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    vorda::ProviderScope scope;
    return 0;
}
