/*
 * Holds the behaviour of one certificate item: changed copies, the JSON form, labels and the
 * search for a row's photo file. Copies start from the whole element and overwrite just the given
 * fields, leaving the source untouched. Reading JSON fills absent fields with defaults, and enums
 * travel as names taken from two tables that serve both directions. The photo search goes from the
 * most specific place to the least and ends at the first existing regular file. Colour texts are
 * stored as given and parsed only when a colour is asked for.
 */
#include "features/certificate/models/certificate_element.h"

#include <QDir>
#include <QFileInfo>

#include "features/certificate/models/certificate_id_source.h"
#include "features/certificate/models/certificate_json.h"

namespace vorda {

namespace {

// Both tables must follow the order of their enums, because name() uses the enum's value as the
// index. The same texts are written to JSON and looked up when reading, so changing one stops
// stored elements that use it from matching.
const char* const kTypeNames[] = {"text", "variable", "image", "imageVariable", "signature", "qrCode"};
const char* const kAlignNames[] = {"left", "center", "right"};

// An empty change leaves the field as it was. A given value is moved out, so each change can be
// used once.
template <class T>
void replace(T& field, std::optional<T>& change)
{
    if (change)
        field = std::move(*change);
}

// Regular files only: a device or pipe named by a cell must not be read.
bool isExistingFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile();
}

} // namespace

QString name(CertificateElementType value)
{
    return QString::fromLatin1(kTypeNames[int(value)]);
}

QString name(CertificateTextAlign value)
{
    return QString::fromLatin1(kAlignNames[int(value)]);
}

QString certificateVerificationQrPattern()
{
    return QStringLiteral("https://verifikasi.example.org/{Nomor_Sertifikat}");
}

// Each "#" is removed, wherever it stands, before the length is checked. "#1A1A1A" becomes
// "1A1A1A", then "FF1A1A1A", an opaque dark grey; "801A1A1A" already has eight digits and keeps
// its alpha of 80.
QColor certificateColorFromHex(const QString& hex, const QColor& fallback)
{
    QString digits = hex;
    digits.remove(u'#');
    if (digits.size() == 6)
        digits.prepend(QStringLiteral("FF"));
    if (digits.size() != 8)
        return fallback;
    bool ok = false;
    const uint argb = digits.toUInt(&ok, 16);
    if (!ok)
        return fallback;
    return QColor::fromRgba(QRgb(argb));
}

// `c` is taken by value because its texts and bytes are moved into the copy. An empty optional
// means "keep", so an optional field can be emptied only through its clear flag.
CertificateElement CertificateElement::copyWith(Changes c) const
{
    CertificateElement e = *this;
    replace(e.id, c.id);
    replace(e.type, c.type);
    replace(e.text, c.text);
    replace(e.variableName, c.variableName);
    replace(e.x, c.x);
    replace(e.y, c.y);
    replace(e.width, c.width);
    replace(e.height, c.height);
    replace(e.fontSize, c.fontSize);
    replace(e.fontFamily, c.fontFamily);
    replace(e.colorHex, c.colorHex);
    replace(e.isBold, c.isBold);
    replace(e.isItalic, c.isItalic);
    replace(e.textAlign, c.textAlign);
    replace(e.autoShrink, c.autoShrink);
    // The image fields are optionals themselves, which doesn't fit replace(): it expects a plain
    // field and an optional change. The whole optional is moved instead, once it is known to hold
    // a value.
    if (c.imagePath)
        e.imagePath = std::move(c.imagePath);
    if (c.imageBytes)
        e.imageBytes = std::move(c.imageBytes);
    // Must stay after the two assignments above; placed before them, a given path or byte array
    // would survive the clearing. The directory's flag below depends on the same order.
    if (c.clearImage) {
        e.imagePath.reset();
        e.imageBytes.reset();
    }
    if (c.imageDirectory)
        e.imageDirectory = std::move(c.imageDirectory);
    if (c.clearImageDirectory)
        e.imageDirectory.reset();
    replace(e.imageFit, c.imageFit);
    replace(e.qrPattern, c.qrPattern);
    replace(e.opacity, c.opacity);
    replace(e.isLocked, c.isLocked);
    replace(e.isVisible, c.isVisible);
    replace(e.zIndex, c.zIndex);
    return e;
}

// A new field has to be added here, in fromJson() and in copyWith() with its Changes entry;
// otherwise it is lost on saving or can't be changed in a copy.
Json CertificateElement::toJson() const
{
    using namespace certificate_json;
    Json j = Json::object();
    j["id"] = utf8(id);
    j["type"] = utf8(name(type));
    j["text"] = utf8(text);
    j["variableName"] = utf8(variableName);
    j["x"] = x;
    j["y"] = y;
    j["width"] = width;
    j["height"] = height;
    j["fontSize"] = fontSize;
    j["fontFamily"] = utf8(fontFamily);
    j["colorHex"] = utf8(colorHex);
    j["isBold"] = isBold;
    j["isItalic"] = isItalic;
    j["textAlign"] = utf8(name(textAlign));
    j["autoShrink"] = autoShrink;
    j["imagePath"] = optionalTextJson(imagePath);
    j["imageBase64"] = optionalBase64Json(imageBytes);
    j["imageDirectory"] = optionalTextJson(imageDirectory);
    j["imageFit"] = utf8(imageFit);
    j["qrPattern"] = utf8(qrPattern);
    j["opacity"] = opacity;
    j["isLocked"] = isLocked;
    j["isVisible"] = isVisible;
    j["zIndex"] = zIndex;
    return j;
}

// The fallbacks repeat the struct's member defaults, apart from the id and the QR pattern, so a
// default changed in one place needs the same change in the other.
CertificateElement CertificateElement::fromJson(const Json& json, int indexInTemplate)
{
    CertificateElement e;
    if (const auto given = certificate_json::optionalText(json, "id"))
        e.id = *given;
    else
        e.id = QString::number(CertificateIdSource::nextMillis()) + u'_' + QString::number(indexInTemplate);
    e.type = certificate_json::enumByName(json, "type", kTypeNames, CertificateElementType::text);
    e.text = certificate_json::text(json, "text", {});
    e.variableName = certificate_json::text(json, "variableName", {});
    e.x = certificate_json::real(json, "x", 0);
    e.y = certificate_json::real(json, "y", 0);
    e.width = certificate_json::real(json, "width", 50);
    e.height = certificate_json::real(json, "height", 20);
    e.fontSize = certificate_json::real(json, "fontSize", 14);
    e.fontFamily = certificate_json::text(json, "fontFamily", QStringLiteral("Montserrat"));
    e.colorHex = certificate_json::text(json, "colorHex", QStringLiteral("1A1A1A"));
    e.isBold = certificate_json::trueOnlyWhenTrue(json, "isBold");
    e.isItalic = certificate_json::trueOnlyWhenTrue(json, "isItalic");
    e.textAlign = certificate_json::enumByName(json, "textAlign", kAlignNames, CertificateTextAlign::center);
    e.autoShrink = certificate_json::falseOnlyWhenFalse(json, "autoShrink");
    e.imagePath = certificate_json::optionalText(json, "imagePath");
    e.imageBytes = certificate_json::base64(json, "imageBase64");
    e.imageDirectory = certificate_json::optionalText(json, "imageDirectory");
    e.imageFit = certificate_json::text(json, "imageFit", QStringLiteral("contain"));
    // Differs from the member default, which is empty: an element read without this key gets the
    // placeholder, while one built in code starts with no pattern.
    e.qrPattern = certificate_json::text(json, "qrPattern", QStringLiteral("{Nomor_Sertifikat}"));
    e.opacity = certificate_json::real(json, "opacity", 1);
    e.isLocked = certificate_json::trueOnlyWhenTrue(json, "isLocked");
    e.isVisible = certificate_json::falseOnlyWhenFalse(json, "isVisible");
    e.zIndex = certificate_json::integer(json, "zIndex", 0);
    return e;
}

// Variable names are shown in braces: "Nama" gives "{Nama}" for a text variable and "{Nama
// (Foto)}" for a picture. Pictures and QR codes have fixed labels whatever their fields hold. The
// switch handles every enumerator, so the final return serves only a value outside the enum.
QString CertificateElement::displayLabel() const
{
    switch (type) {
    case CertificateElementType::text:
        return text.isEmpty() ? QStringLiteral("Teks Baru") : text;
    case CertificateElementType::variable:
        return variableName.isEmpty() ? QStringLiteral("{Variabel}") : u'{' + variableName + u'}';
    case CertificateElementType::image:
        return QStringLiteral("Logo / Gambar");
    case CertificateElementType::imageVariable:
        return variableName.isEmpty() ? QStringLiteral("{Foto Dinamis}")
                                      : u'{' + variableName + QStringLiteral(" (Foto)}");
    case CertificateElementType::signature:
        return text.isEmpty() ? QStringLiteral("Tanda Tangan") : text;
    case CertificateElementType::qrCode:
        return QStringLiteral("QR Code");
    }
    return text;
}

QColor CertificateElement::color() const
{
    return certificateColorFromHex(colorHex, QColor(0, 0, 0));
}

// Case is ignored, and a text other than "cover" or "fill", the empty one included, counts as
// contain.
CertificateBoxFit CertificateElement::boxFit() const
{
    const QString fit = imageFit.toLower();
    if (fit == u"cover")
        return CertificateBoxFit::cover;
    if (fit == u"fill")
        return CertificateBoxFit::fill;
    return CertificateBoxFit::contain;
}

// Tries an absolute path, then the element's own directory, then `excelDirectory`, and last the
// path as it stands. Within each directory exact names come before the loose match, so "budi.jpg"
// is preferred to "budi.png" when both exist. A missing or blank value ends the search at once.
std::optional<QString> CertificateElement::resolveDynamicImagePath(const std::optional<QString>& rawValue,
                                                                   const std::optional<QString>& excelDirectory) const
{
    if (!rawValue)
        return std::nullopt;
    const QString value = rawValue->trimmed();
    if (value.isEmpty())
        return std::nullopt;

    // An absolute path without a file is not the end. For "/old/budi.jpg" the loose search below
    // still compares the stem "budi", so a "budi.png" in one of the directories is found.
    if (QFileInfo(value).isAbsolute() && isExistingFile(value))
        return value;

    if (imageDirectory && !imageDirectory->isEmpty()) {
        const QString joined = QDir(*imageDirectory).filePath(value);
        if (isExistingFile(joined))
            return joined;
        if (auto found = _findFileInDirectory(*imageDirectory, value))
            return found;
    }

    if (excelDirectory && !excelDirectory->isEmpty()) {
        const QDir dir(*excelDirectory);
        // For "budi.jpg" this tries the directory itself, then its "images" and "foto" subfolders.
        // The loose search that follows looks only in the directory itself, so files in the
        // subfolders need their exact name.
        for (const QString& candidate : {dir.filePath(value), dir.filePath(QStringLiteral("images/") + value),
                                         dir.filePath(QStringLiteral("foto/") + value)}) {
            if (isExistingFile(candidate))
                return candidate;
        }
        if (auto found = _findFileInDirectory(*excelDirectory, value))
            return found;
    }

    // A relative value is resolved here against the process's working directory, which is why it
    // comes last.
    if (isExistingFile(value))
        return value;
    return std::nullopt;
}

// Matches when either the whole name or the name without its last extension is equal, ignoring
// case: "Budi" and "budi.jpg" both find "BUDI.PNG". With several matches, the first in the
// unsorted listing is returned.
std::optional<QString> CertificateElement::_findFileInDirectory(const QString& directory, const QString& name)
{
    const QDir dir(directory);
    // QDir reads an empty path as the working directory, so the explicit check keeps that from
    // being searched.
    if (directory.isEmpty() || !dir.exists())
        return std::nullopt;
    const QString wholeName = name.toLower();
    const QString stem = QFileInfo(name).completeBaseName().toLower();
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // The System filter can also list special files such as pipes and devices; these are
        // passed over here.
        if (!entry.isFile())
            continue;
        if (entry.fileName().toLower() == wholeName || entry.completeBaseName().toLower() == stem)
            return entry.filePath();
    }
    return std::nullopt;
}

} // namespace vorda
