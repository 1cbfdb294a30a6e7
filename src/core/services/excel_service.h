#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include "core/models/header_detection_result.h"
#include "core/models/parsed_file_model.h"
#include "core/models/table_data.h"

namespace vorda {

// Ordered map from entry key to table, for the ZIP writers (insertion order kept).
using TableEntryList = QList<std::pair<QString, TableData>>;
// One sheet asked of ExcelService::readSheets.
struct SheetRequest {
    int headerRowIndex = 0; // zero-based
    QString sheetName;
};

// One raw row for header detection; an absent value is std::nullopt.
using RawRow = QList<std::optional<CellValue>>;

// The only reader and writer of the users' workbooks and CSV files. Holds no
// state: every owner makes its own instance and instances share nothing.
// Every operation raises VordaError on failure; decoding and encoding run on
// the thread pool, results come back on the caller's thread.
class ExcelService {
public:
    // Decodes workbook bytes into tables (row 1 as header of each sheet);
    // replaceable so tests can inject a strict decoder.
    using Decoder = std::function<QList<TableData>(const QByteArray& bytes, const QString& sourcePath)>;

    ExcelService() = default;

    // ---- reading ----
    // Raises "File tidak ditemukan: <path>" or "Format file tidak didukung: <ext>. Harap pilih file .xlsx atau .csv".
    QCoro::Task<ParsedFileModel> readFile(QString path) const;
    // Nothing for a missing file, wrong extension, unknown sheet or a sheet without grid rows.
    QCoro::Task<std::optional<TableData>> readSpecificSheet(QString path, int headerRowIndex, QString sheetName) const;
    // Several sheets of one file from one read and one decode of only the
    // named sheets: one entry per request, empty where readSpecificSheet would
    // give nothing. Raises where readSpecificSheet raises.
    QCoro::Task<QList<std::optional<TableData>>> readSheets(QString path, QList<SheetRequest> requests) const;
    // At most the first 20 rows, raw and untrimmed, blank rows included.
    QCoro::Task<QList<Row>> readRawRows(QString path, std::optional<QString> sheetName = std::nullopt) const;

    // ---- header detection ----
    QCoro::Task<HeaderDetectionResult> detectHeaderRow(QString path, std::optional<QString> sheetName = std::nullopt) const;
    static HeaderDetectionResult detectHeaderRowFromRows(const QList<RawRow>& rows);
    static HeaderDetectionResult detectHeaderRowFromRows(const QList<Row>& rows);

    // ---- writing (each gives the written file's path) ----
    // With `formulas`, formula cells read from a workbook are written as
    // formulas (see xlsx::SheetXmlOptions); else as their saved result or text.
    QCoro::Task<QString> exportToExcelFile(QString outputPath, QList<TableData> tables, bool formulas = false) const;
    QCoro::Task<QString> exportToCsvFile(QString outputPath, TableData table) const;
    // What a CSV write in a file's dialect did.
    struct CsvWritten {
        QString path;
        // The file was Windows-1252 and the text no longer fits it: written
        // as UTF-8 with a byte-order mark.
        bool reencoded = false;
    };
    // Writes `table` as CSV at `outputPath` in the dialect of the CSV file at
    // `dialectSource` as read (delimiter, "sep=" line, quoting, line breaks,
    // byte-order mark, encoding); without a readable source, as
    // exportToCsvFile writes. The sheet editor's save and export of a CSV file
    // both write through it.
    QCoro::Task<CsvWritten> exportToCsvFileInDialectOf(QString outputPath, QString dialectSource, TableData table) const;
    QCoro::Task<QString> updateSheetInWorkbook(QString outputPath, QString sourcePath, TableData table) const;
    QCoro::Task<QString> appendSheetToExistingWorkbook(QString outputPath, QString workbookPath, TableData table) const;
    QCoro::Task<QString> exportToZipXlsxFile(QString archivePath, TableEntryList tables, bool formulas = false) const;

    // One sheet of a workbook saved back by the sheet editor: the sheet of the
    // file it was read from (none for a new one) and whether its table changed.
    struct EditedSheet {
        std::optional<QString> packageName;
        bool changed = true;
        TableData table;
    };
    // Writes the sheets into the workbook at path, in place: unchanged sheets
    // keep their bytes (formulas, styles, widths, merged cells, charts), changed
    // ones are written from their tables, new ones appended, `removed` ones
    // dropped; sheets named nowhere stay. No workbook at path: written anew.
    // Gives the name each sheet has in the file, in order.
    QCoro::Task<QStringList> saveEditedWorkbook(QString path, QList<EditedSheet> sheets, QStringList removed) const;
    QCoro::Task<QString> exportToZipCsvFile(TableEntryList tables, QString archivePath) const;

    // ---- steps exposed for tests ----
    static QList<TableData> _decodeExcelBytes(const QByteArray& bytes, const QString& sourcePath,
                                              const Decoder& decoder);
    static QByteArray _sanitizeExcelBytes(const QByteArray& bytes);
    static QString _sanitizeSheetName(const QString& name);
};

} // namespace vorda
