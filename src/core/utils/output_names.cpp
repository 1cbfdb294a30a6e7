/*
 * Turns outside text into output file names and checks the paths built from them. The cutting
 * helpers measure text in code points or UTF-8 bytes; safeFileComponent cleans one name with them,
 * and UniqueNames uses them to make room for a number suffix. The path functions compare or
 * measure paths and write nothing to disk.
 */
#include "core/utils/output_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/utils/vorda_error.h"

namespace vorda {

qsizetype codePointCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate without its partner counts as one code point of its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString cutToCodePoints(const QString& text, int maxCodePoints)
{
    qsizetype i = 0;
    int count = 0;
    while (i < text.size() && count < maxCodePoints) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            ++i;
        ++count;
    }
    return i >= text.size() ? text : text.left(i);
}

// Adds up the UTF-8 size of each character and stops before the one that would pass the limit.
// With maxBytes 6, "aé😀" takes 1 + 2 bytes, the emoji's 4 would make 7, and "aé" is returned.
QString cutToUtf8Bytes(const QString& text, int maxBytes)
{
    qsizetype i = 0;
    int bytes = 0;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += pair ? 2 : 1;
    }
    return i >= text.size() ? text : text.left(i);
}

bool isBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isReservedDeviceName(const QString& name)
{
    // the stem before the first dot, as Windows reads it ("CON .txt" is CON too)
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                   QStringLiteral("NUL")};
    if (fixed.contains(stem))
        return true;
    // The length test comes first so that stem[3] exists. "com1.txt" has the stem COM1 and is
    // reserved; COM0 and COM10 are not.
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
        && stem[3] >= QLatin1Char('1') && stem[3] <= QLatin1Char('9');
}

namespace {

void mendTrailing(QString& name)
{
    // Swaps one byte for one byte, so a name already cut to its byte limit stays within it.
    for (qsizetype i = name.size() - 1; i >= 0 && (name[i] == QLatin1Char('.') || name[i] == QLatin1Char(' ')); --i)
        name[i] = QLatin1Char('_');
}

} // namespace

QString safeFileComponent(const QString& name, const QString& fallback, int maxBytes)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        if (isBidiControl(c.unicode()))
            continue;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            cleaned.append(QLatin1Char('_'));
        else
            cleaned.append(c);
    }
    // Tested after the bidirectional controls are dropped, so a name made only of them gives the
    // fallback, and before the leading dots are replaced, which would turn ".." into "__".
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return fallback;
    for (qsizetype i = 0; i < cleaned.size() && cleaned[i] == QLatin1Char('.'); ++i)
        cleaned[i] = QLatin1Char('_');
    // Windows cannot create a name that ends in a dot or a space, nor one
    // whose stem is a device name, and the outputs may be unpacked there
    cleaned = cutToUtf8Bytes(cleaned, maxBytes);
    // Must follow the cut, which can leave a dot or space from the middle of the name at its end.
    mendTrailing(cleaned);
    if (isReservedDeviceName(cleaned)) {
        // The extra "_" can push a name that filled the limit one byte over, so it is cut once
        // more, and that cut can again expose a trailing dot or space.
        cleaned.prepend(QLatin1Char('_'));
        if (cleaned.toUtf8().size() > maxBytes) {
            cleaned = cutToUtf8Bytes(cleaned, maxBytes);
            mendTrailing(cleaned);
        }
    }
    // The name is empty here when maxBytes has no room for its first character. The fallback is
    // returned as given, neither cleaned nor cut, so callers pass one that is already a valid
    // name.
    return cleaned.isEmpty() ? fallback : cleaned;
}

void checkCreatablePath(const QString& path)
{
    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    if (name.isEmpty() || name.size() > 255)
        throw VordaError(QStringLiteral("Nama file keluaran tidak dapat dibuat: ") + QFileInfo(path).fileName());
    if (QFile::encodeName(QFileInfo(path).absoluteFilePath()).size() > 4095)
        throw VordaError(QStringLiteral("Jalur file keluaran terlalu panjang: ") + path);
}

bool liesInside(const QString& folder, const QString& path)
{
    const QString base = QDir::cleanPath(QDir(folder.isEmpty() ? QDir::currentPath() : folder).absolutePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The closing slash keeps "/data/out2/x" from counting as inside "/data/out". The root already
    // ends in one; there the size test below is what rejects the folder itself.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return target.startsWith(prefix) && target.size() > prefix.size();
}

bool samePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    const QString ca = fa.canonicalFilePath();
    const QString cb = fb.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. Unless both exist, the absolute
    // paths are compared as text, without resolving links.
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

QString UniqueNames::take(const QString& wanted)
{
    QString candidate = m_maxBytes > 0 ? cutToUtf8Bytes(wanted, m_maxBytes) : wanted;
    for (int n = 2; m_taken.contains(candidate.toCaseFolded()); ++n) {
        const QString suffix = QLatin1Char('_') + QString::number(n);
        // Starts again from the wanted name each round, so suffixes do not pile up: a third "a"
        // becomes "a_3", not "a_2_3". The suffix is plain ASCII, so its size is the same in code
        // points and bytes; with a limit of 200 bytes, "_2" leaves 198 for the base.
        QString base = wanted;
        if (m_max > 0)
            base = cutToCodePoints(base, m_max - int(suffix.size()));
        if (m_maxBytes > 0)
            base = cutToUtf8Bytes(base, m_maxBytes - int(suffix.size()));
        candidate = base + suffix;
    }
    m_taken.insert(candidate.toCaseFolded());
    return candidate;
}

} // namespace vorda
