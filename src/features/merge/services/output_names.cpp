/*
 * Turns outside text into usable output names and compares file paths. Lengths are counted in code
 * points, so a character outside the basic plane counts once and is not cut in half. The path
 * checks work on absolute, cleaned forms, while UniqueNames keeps state: the case-folded names it
 * has handed out decide what later calls return.
 */
#include "features/merge/services/output_names.h"

#include <QDir>
#include <QFileInfo>

namespace vorda {

// A high surrogate followed by a low one is skipped over as a pair and counted once; a lone
// surrogate counts as one by itself. An emoji stored as a pair plus "a" is 3 units but gives 2.
qsizetype codePointCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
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
    // A text that fits is returned whole; a limit of zero or less gives an empty string.
    return i >= text.size() ? text : text.left(i);
}

bool isReservedDeviceName(const QString& name)
{
    // the stem before the first dot, as Windows reads it ("CON .txt" is CON too)
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                   QStringLiteral("NUL")};
    if (fixed.contains(stem))
        return true;
    // The exact length of 4 keeps "COM10" out, and the digit range keeps "COM0" out.
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
        && stem[3] >= QLatin1Char('1') && stem[3] <= QLatin1Char('9');
}

QString safeFileComponent(const QString& name, const QString& fallback)
{
    QString cleaned = name;
    for (QChar& c : cleaned) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    // The fallback is returned as given, without the mending below, so callers must pass a usable
    // name.
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return fallback;
    // Windows cannot create a name that ends in a dot or a space, nor one
    // whose stem is a device name, and the outputs may be unpacked there
    for (qsizetype i = cleaned.size() - 1; i >= 0 && (cleaned[i] == QLatin1Char('.') || cleaned[i] == QLatin1Char(' ')); --i)
        cleaned[i] = QLatin1Char('_');
    // This runs after the trailing characters are replaced: "CON " has already become "CON_" and
    // needs no prefix, while "con.txt" becomes "_con.txt".
    if (isReservedDeviceName(cleaned))
        cleaned.prepend(QLatin1Char('_'));
    return cleaned;
}

bool liesInside(const QString& folder, const QString& path)
{
    const QString base = QDir::cleanPath(QDir(folder.isEmpty() ? QDir::currentPath() : folder).absolutePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The closing slash stops "/out" from matching "/output/a.csv". A root folder already ends in
    // one, and there the size test below rejects the folder itself.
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
    // Canonical paths resolve symbolic links but are empty for a file that does not exist, so a
    // missing file on either side leads to the comparison of cleaned absolute paths.
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

QString UniqueNames::take(const QString& wanted)
{
    QString candidate = wanted;
    for (int n = 2; m_taken.contains(candidate.toCaseFolded()); ++n) {
        const QString suffix = QLatin1Char('_') + QString::number(n);
        QString base = wanted;
        // The cut starts from wanted on each round, so suffixes do not pile up. With a limit of 5,
        // a second "Sales" becomes "Sal_2".
        if (m_max > 0)
            base = cutToCodePoints(wanted, m_max - int(suffix.size()));
        candidate = base + suffix;
    }
    m_taken.insert(candidate.toCaseFolded());
    return candidate;
}

} // namespace vorda
