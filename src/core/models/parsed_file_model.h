#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include "core/models/table_data.h"

namespace vorda {

// One loaded workbook or CSV file.
struct ParsedFileModel {
    QString filePath; // as the caller gave it to ExcelService::readFile
    QString fileName; // base name with extension
    qint64 fileSizeBytes = 0;
    QList<TableData> sheets; // workbook order; sheets without rows left out

    ParsedFileModel() = default;
    ParsedFileModel(QString filePath, QString fileName, qint64 fileSizeBytes, QList<TableData> sheets);

    struct Changes {
        std::optional<QString> filePath = std::nullopt;
        std::optional<QString> fileName = std::nullopt;
        std::optional<qint64> fileSizeBytes = std::nullopt;
        std::optional<QList<TableData>> sheets = std::nullopt;
    };
    ParsedFileModel copyWith(Changes changes) const;

    qsizetype totalRows() const;

    // Who this record is: copies share it; the constructors and copyWith make
    // a new record. The sheet editor finds an opened file's state by it.
    const std::shared_ptr<const int>& identity() const { return m_identity; }

private:
    std::shared_ptr<const int> m_identity = std::make_shared<const int>(0);
};

} // namespace vorda
