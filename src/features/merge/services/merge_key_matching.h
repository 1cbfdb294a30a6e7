#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

namespace vorda::merge_keys {

// A header that looks like a key column: the first equal to `matchTarget`
// (trimmed, lower-cased) when one is given, else the first that is "id" or
// holds "id_", "_id", "nik", "kode" or "email"; none otherwise.
std::optional<QString> findMatchingKeyCandidate(const QStringList& headers,
                                                const std::optional<QString>& matchTarget = std::nullopt);

// Similarity of two column names from 0 to 100, after lower-casing and keeping
// only a-z and 0-9. Capped at 100: the character count can pass it for names
// with repeated letters, which would outrank an exact match.
int calculateSimilarity(const QString& a, const QString& b);

struct KeyPair {
    QString key1;
    QString key2;
    int score = 0;
    bool operator==(const KeyPair&) const = default;
};

// The most similar pair, the first met on ties; none below 70 or when a list is empty.
std::optional<KeyPair> findBestMatchingKeys(const QStringList& headers1, const QStringList& headers2);

struct HeaderComparison {
    int commonCount = 0; // entries of the first list found in every list
    int extraCount = 0;  // distinct names that are not common
    bool operator==(const HeaderComparison&) const = default;
};

// Common columns compare lower-cased and trimmed; the set of all columns is
// exact. None for fewer than two lists.
std::optional<HeaderComparison> compareHeaderLists(const QList<QStringList>& lists);

} // namespace vorda::merge_keys
