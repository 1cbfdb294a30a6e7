#include "features/certificate/services/certificate_pdf_fonts.h"

#include <QFile>
#include <QFontDatabase>

// Outside the namespace: the macro declares the initialiser at block scope.
static void initCertificateAssets()
{
    Q_INIT_RESOURCE(vorda_assets);
}

namespace vorda {

namespace {

bool loadFace(const QString& face)
{
    for (const QString& folder : {QStringLiteral(":/assets/fonts/"),
                                  QStringLiteral("/usr/share/fonts/truetype/liberation2/")}) {
        QFile file(folder + face);
        if (file.open(QIODevice::ReadOnly) && QFontDatabase::addApplicationFontFromData(file.readAll()) >= 0)
            return true;
    }
    return false;
}

} // namespace

QString CertificatePdfFonts::family()
{
    return QStringLiteral("Liberation Sans");
}

QStringList CertificatePdfFonts::families()
{
    static const QStringList list = [] {
        initCertificateAssets();
        for (const char* face : {"Regular", "Bold", "Italic", "BoldItalic"})
            loadFace(QStringLiteral("LiberationSans-") + QString::fromLatin1(face) + QStringLiteral(".ttf"));
        // Bundled families that reach further (Vietnamese, extended Cyrillic),
        // then the system's own for scripts none of them has.
        return QStringList{family(), QStringLiteral("Roboto"), QStringLiteral("Open Sans"),
                           QStringLiteral("DejaVu Sans")};
    }();
    return list;
}

QFont CertificatePdfFonts::font(double pointSize, bool bold, bool italic)
{
    QFont f;
    f.setFamilies(families());
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setKerning(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace vorda
