/*
 * Makes the interface font available to Qt, first from the bundled files and, failing that, from a
 * folder on disk. The first request does the work and fills one static list that later requests
 * read. Callers get the family name only when Qt knows it.
 */
#include "core/theme/font_provider.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>

#include "features/certificate/services/certificate_pdf_fonts.h"

namespace vorda {

namespace {

// Also true for a font installed on the system, in which case the folder is not read.
bool hasFamily(const QStringList& families, const QString& family)
{
    return families.contains(family, Qt::CaseInsensitive)
        || QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

QString FontProvider::cacheDirectory()
{
    // An empty base must stay empty, because "/fonts" alone would name a folder at the root.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/fonts");
}

QStringList FontProvider::registerFolder(const QString& folder)
{
    QStringList added;
    if (folder.isEmpty())
        return added;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                            QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Data that Qt cannot load as a font gives -1, and the loop goes on to the next file.
        const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
        if (id >= 0)
            added += QFontDatabase::applicationFontFamilies(id);
    }
    added.removeDuplicates();
    return added;
}

QStringList FontProvider::registerFonts()
{
    static const QStringList families = [] {
        // One registration of the bundled files, shared with the certificate
        // texts (which may be set before any window asks).
        QStringList found = CertificatePdfFonts::registerBundled();
        if (!hasFamily(found, interfaceFamily()))
            found += registerFolder(cacheDirectory());
        found.removeDuplicates();
        return found;
    }();
    return families;
}

QString FontProvider::ensureInterfaceFont()
{
    return hasFamily(registerFonts(), interfaceFamily()) ? interfaceFamily() : QString();
}

} // namespace vorda
