/*
 * Keeps key and value pairs in a list in insertion order. insert holds the keys unique, and
 * lookups scan the list with case-sensitive comparison.
 */
#include "features/certificate/models/certificate_row_values.h"

namespace vorda {

CertificateRowValues::CertificateRowValues(std::initializer_list<Entry> entries)
{
    // Goes through insert so that a repeated key keeps its first place and takes the last value:
    // {A,1}, {B,2}, {A,3} gives A = 3, then B = 2.
    for (const Entry& e : entries)
        insert(e.first, e.second);
}

void CertificateRowValues::insert(const QString& key, const QString& value)
{
    for (Entry& e : m_entries) {
        if (e.first == key) {
            e.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

bool CertificateRowValues::contains(const QString& key) const
{
    return value(key).has_value();
}

std::optional<QString> CertificateRowValues::value(const QString& key) const
{
    for (const Entry& e : m_entries)
        if (e.first == key)
            return e.second;
    return std::nullopt;
}

QStringList CertificateRowValues::keys() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        out.append(e.first);
    return out;
}

} // namespace vorda
