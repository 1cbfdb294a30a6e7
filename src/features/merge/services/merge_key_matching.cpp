/*
 * Finds key columns and compares header lists by name alone, never looking at cell values. Names
 * are reduced in two ways: trimming and lower-casing for equality and key hints, and a stricter
 * letters-and-digits form for the similarity score. The best-pair search runs that score over the
 * pairings of two header lists. No state is kept between calls, so they can come in any order.
 */
#include "features/merge/services/merge_key_matching.h"

#include <QSet>

namespace vorda::merge_keys {

namespace {

QString folded(const QString& text)
{
    return text.trimmed().toLower();
}

QString normalised(const QString& name)
{
    QString out;
    out.reserve(name.size());
    // Letters outside a-z are dropped too, so "Kode Barang" gives "kodebarang" but a name in
    // another script can end up empty.
    for (const QChar c : name.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
    }
    return out;
}

} // namespace

std::optional<QString> findMatchingKeyCandidate(const QStringList& headers, const std::optional<QString>& matchTarget)
{
    // A target that equals no header is not a failure: the search goes on to the hints below.
    if (matchTarget && !matchTarget->isEmpty()) {
        const QString target = folded(*matchTarget);
        for (const QString& header : headers) {
            if (folded(header) == target)
                return header;
        }
    }
    for (const QString& header : headers) {
        const QString h = folded(header);
        if (h == QLatin1String("id") || h.contains(QLatin1String("id_")) || h.contains(QLatin1String("_id"))
            || h.contains(QLatin1String("nik")) || h.contains(QLatin1String("kode"))
            || h.contains(QLatin1String("email")))
            return header;
    }
    return std::nullopt;
}

int calculateSimilarity(const QString& a, const QString& b)
{
    const QString s1 = normalised(a);
    const QString s2 = normalised(b);
    if (s1.isEmpty() && s2.isEmpty())
        return 100;
    // Must come before the containment test: every string contains the empty one, so a lone empty
    // name would score 85.
    if (s1.isEmpty() || s2.isEmpty())
        return 0;
    if (s1 == s2)
        return 100;
    if (s1.contains(s2) || s2.contains(s1))
        return 85;
    // Counts characters of s1, repeats included, so argument order matters: "nama" against "name"
    // counts 4 of 8 and gives 100, the reverse counts 3 and gives 75.
    qint64 count = 0;
    for (const QChar c : s1) {
        if (s2.contains(c))
            ++count;
    }
    const qint64 sum = s1.size() + s2.size();
    // 200·count/sum rounded half away from zero, in integers
    const qint64 score = (400 * count + sum) / (2 * sum);
    return int(std::min<qint64>(score, 100));
}

std::optional<KeyPair> findBestMatchingKeys(const QStringList& headers1, const QStringList& headers2)
{
    if (headers1.isEmpty() || headers2.isEmpty())
        return std::nullopt;
    int best = 0;
    std::optional<KeyPair> pair;
    for (const QString& h1 : headers1) {
        for (const QString& h2 : headers2) {
            const int score = calculateSimilarity(h1, h2);
            if (score > best) {
                best = score;
                pair = KeyPair{h1, h2, score};
            }
        }
    }
    // A pair may be set here with a weak score, so the score decides.
    if (best < 70)
        return std::nullopt;
    return pair;
}

std::optional<HeaderComparison> compareHeaderLists(const QList<QStringList>& lists)
{
    if (lists.size() < 2)
        return std::nullopt;
    QList<QSet<QString>> foldedLists;
    for (const QStringList& list : lists) {
        QSet<QString> set;
        for (const QString& h : list)
            set.insert(folded(h));
        foldedLists.append(set);
    }
    QSet<QString> commonFolded;
    HeaderComparison out;
    for (const QString& h : lists.first()) {
        const QString f = folded(h);
        bool everywhere = true;
        for (const QSet<QString>& set : foldedLists)
            everywhere = everywhere && set.contains(f);
        if (everywhere) {
            ++out.commonCount;
            commonFolded.insert(f);
        }
    }
    QSet<QString> all;
    for (const QStringList& list : lists)
        for (const QString& h : list)
            all.insert(h);
    // Spellings count separately unless common: {ID, Nama} and {id, Kota} give 1 common and 2
    // extra.
    for (const QString& h : all) {
        if (!commonFolded.contains(folded(h)))
            ++out.extraCount;
    }
    return out;
}

} // namespace vorda::merge_keys
