#pragma once

#include <QString>
#include <QStringList>

namespace vorda {

// Registers the bundled font files with Qt. Nothing is fetched at run time:
// the files are compiled into the program, with a copy under the
// application-support folder ("fonts") as the second place to look.
class FontProvider {
public:
    FontProvider() = delete;

    static QString interfaceFamily() { return QStringLiteral("Plus Jakarta Sans"); }

    // Registers every font once per run (later calls are free) and gives the
    // families now available from our files.
    static QStringList registerFonts();

    // The interface family when it could be registered, else empty (the
    // caller keeps the default sans).
    static QString ensureInterfaceFont();

    // Where a cached copy of the font files is looked for.
    static QString cacheDirectory();

    // Registers every *.ttf / *.otf of one folder; gives the families added.
    static QStringList registerFolder(const QString& folder);
};

} // namespace vorda
