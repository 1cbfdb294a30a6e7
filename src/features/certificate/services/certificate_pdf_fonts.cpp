/*
 * Maps the font families named in a design to faces that are registered with the application, and
 * builds QFont objects from them. registerBundled loads the font files on its first call; family
 * consults that list, families adds fallbacks to it, and font sets the result on a QFont.
 */
#include "features/certificate/services/certificate_pdf_fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

// Outside the namespace: the macro declares the initialiser at block scope.
static void initCertificateAssets()
{
    Q_INIT_RESOURCE(vorda_assets);
}

namespace vorda {

namespace {

// Gives the families found in one font file, or an empty list when the file cannot be opened or Qt
// rejects its data.
QStringList addFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    return id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
}

bool contains(const QStringList& families, const QString& family)
{
    return families.contains(family, Qt::CaseInsensitive);
}

} // namespace

QStringList CertificatePdfFonts::registerBundled()
{
    // The static's initialiser runs once, on the first call, even if several threads arrive
    // together.
    static const QStringList registered = [] {
        initCertificateAssets();
        QStringList found;
        const QDir bundled(QStringLiteral(":/assets/fonts"));
        for (const QString& name : bundled.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                                                     QDir::Name))
            found += addFile(bundled.filePath(name));
        // A build without the fetched fonts still sets the Liberation faces
        // from the system's copy, which has the same metrics.
        const QDir system(QStringLiteral("/usr/share/fonts/truetype/liberation2"));
        // Sans and Serif are looked at separately, so a build lacking just one of them loads four
        // files, not eight.
        for (const char* family : {"Sans", "Serif"}) {
            if (contains(found, QStringLiteral("Liberation ") + QString::fromLatin1(family)))
                continue;
            for (const char* face : {"Regular", "Bold", "Italic", "BoldItalic"})
                found += addFile(system.filePath(QStringLiteral("Liberation") + QString::fromLatin1(family) + u'-'
                                                 + QString::fromLatin1(face) + QStringLiteral(".ttf")));
        }
        // Regular and Bold files of one family both report the same name.
        found.removeDuplicates();
        return found;
    }();
    return registered;
}

// Ignores case and outer spaces but returns the registered spelling: " roboto " gives "Roboto" if
// that family is registered.
QString CertificatePdfFonts::family(const QString& designFamily)
{
    const QString name = designFamily.trimmed();
    if (name.compare(QStringLiteral("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    for (const QString& bundled : registerBundled())
        if (bundled.compare(name, Qt::CaseInsensitive) == 0)
            return bundled;
    return QStringLiteral("Montserrat");
}

QStringList CertificatePdfFonts::families(const QString& designFamily)
{
    // Bundled families that reach further (Vietnamese, extended Cyrillic),
    // then the system's own for scripts none of them has.
    QStringList list{family(designFamily), QStringLiteral("Liberation Sans"), QStringLiteral("Roboto"),
                     QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")};
    // A design in Roboto would otherwise list Roboto twice.
    list.removeDuplicates();
    return list;
}

QFont CertificatePdfFonts::font(const QString& designFamily, double pointSize, bool bold, bool italic)
{
    QFont f;
    f.setFamilies(families(designFamily));
    f.setPointSizeF(pointSize);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setItalic(italic);
    f.setKerning(true);
    // Hinting would bend glyphs to the pixel grid, so shapes and widths could differ between
    // screen and PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace vorda
