/*
 * Doubles every ampersand, so passing a text through twice shows two.
 */
#include "core/widgets/mnemonic_text.h"

namespace vorda {

QString mnemonicSafe(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace vorda
