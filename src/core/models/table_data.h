#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/models/cell_value.h"

namespace vorda {

using HexColorMap = QMap<int, QString>;

// One sheet in memory. Lists are implicitly shared: copies made by copyWith
// refer to the same headers, rows and maps unless new ones are given.
struct TableData {
    QString name;
    std::optional<QString> sourcePath;
    QStringList headers;
    QList<Row> rows;
    std::optional<HexColorMap> rowHexColors;    // key: index into rows
    std::optional<HexColorMap> columnHexColors; // key: column position

    TableData() = default;
    TableData(QString name, QStringList headers, QList<Row> rows,
              std::optional<QString> sourcePath = std::nullopt,
              std::optional<HexColorMap> rowHexColors = std::nullopt,
              std::optional<HexColorMap> columnHexColors = std::nullopt);

    struct Changes {
        std::optional<QString> name = std::nullopt;
        std::optional<QString> sourcePath = std::nullopt;
        std::optional<QStringList> headers = std::nullopt;
        std::optional<QList<Row>> rows = std::nullopt;
        std::optional<HexColorMap> rowHexColors = std::nullopt;
        std::optional<HexColorMap> columnHexColors = std::nullopt;
    };
    // Given fields replace the old ones; an optional field cannot become absent again.
    TableData copyWith(Changes changes) const;

    qsizetype rowCount() const { return rows.size(); }
    // The first `count` rows when there are more, otherwise all rows.
    QList<Row> getSampleRows(qsizetype count) const;
};

} // namespace vorda
