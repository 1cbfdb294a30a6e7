/*
 * Keeps a row's cells in a plain list searched from the front, which preserves header order.
 */
#include "features/email/models/email_row_data.h"

namespace vorda {

void EmailRowData::set(const QString& key, CellValue value)
{
    for (auto& entry : entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries.append({key, std::move(value)});
}

// The pointer leads into entries, so a later set that appends can leave it dangling.
const CellValue* EmailRowData::exact(const QString& key) const
{
    for (const auto& entry : entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

const CellValue* EmailRowData::lookup(const QString& key) const
{
    // With "Email" before "email", asking for "email" gets the second entry, not the first loose
    // match.
    if (const CellValue* v = exact(key))
        return v;
    const QString wanted = key.trimmed().toLower();
    for (const auto& entry : entries)
        if (entry.first.trimmed().toLower() == wanted)
            return &entry.second;
    return nullptr;
}

} // namespace vorda
