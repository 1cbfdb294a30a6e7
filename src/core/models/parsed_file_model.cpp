/*
 * Builds loaded-file records, makes changed copies of them and sums their rows.
 */
#include "core/models/parsed_file_model.h"

namespace vorda {

ParsedFileModel::ParsedFileModel(QString filePath_, QString fileName_, qint64 fileSizeBytes_,
                                 QList<TableData> sheets_)
    : filePath(std::move(filePath_))
    , fileName(std::move(fileName_))
    , fileSizeBytes(fileSizeBytes_)
    , sheets(std::move(sheets_))
{
}

ParsedFileModel ParsedFileModel::copyWith(Changes changes) const
{
    ParsedFileModel copy = *this;
    // The copy above shares this record's identity pointer; a fresh one makes it a separate
    // record, even when no field changes.
    copy.m_identity = std::make_shared<const int>(0);
    if (changes.filePath)
        copy.filePath = std::move(*changes.filePath);
    if (changes.fileName)
        copy.fileName = std::move(*changes.fileName);
    if (changes.fileSizeBytes)
        copy.fileSizeBytes = *changes.fileSizeBytes;
    if (changes.sheets)
        copy.sheets = std::move(*changes.sheets);
    return copy;
}

qsizetype ParsedFileModel::totalRows() const
{
    // Stays 0 for a file without sheets.
    qsizetype total = 0;
    for (const auto& sheet : sheets)
        total += sheet.rowCount();
    return total;
}

} // namespace vorda
