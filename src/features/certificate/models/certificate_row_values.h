#pragma once

#include <initializer_list>
#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

namespace vorda {

// The values of one data row: column name to cell text, in column order.
// Lookups by name try the exact key first, so insertion order matters only
// for the looser matches of the placeholder rule.
class CertificateRowValues {
public:
    using Entry = std::pair<QString, QString>;

    CertificateRowValues() = default;
    CertificateRowValues(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in its place, else appends.
    void insert(const QString& key, const QString& value);
    bool contains(const QString& key) const;
    std::optional<QString> value(const QString& key) const;
    QStringList keys() const;
    const QList<Entry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    bool operator==(const CertificateRowValues&) const = default;

private:
    QList<Entry> m_entries;
};

} // namespace vorda
