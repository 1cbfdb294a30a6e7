#pragma once

#include <utility>

#include <QList>
#include <QString>

#include "core/models/cell_value.h"

namespace vorda {

// One row's cells under their headers, in header order. Setting a key that
// is already there replaces its value in place, so the first position stays.
struct EmailRowData {
    QList<std::pair<QString, CellValue>> entries;

    void set(const QString& key, CellValue value);
    // The value under exactly this key, or null.
    const CellValue* exact(const QString& key) const;
    // The exact key, else the first entry whose key, trimmed and lower-cased,
    // equals `key` trimmed and lower-cased; null when neither exists.
    const CellValue* lookup(const QString& key) const;

    qsizetype size() const { return entries.size(); }
    bool isEmpty() const { return entries.isEmpty(); }
};

} // namespace vorda
