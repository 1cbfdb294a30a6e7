#include "core/services/excel_service.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "core/services/excel/csv_codec.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/services/excel/xlsx_repair.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

enum class FileKind { Missing, Csv, Workbook, Unsupported };

struct FileFacts {
    FileKind kind = FileKind::Missing;
    QString extension; // lower-cased, with its point
    QString baseName;  // without the extension
    QString fileName;
    qint64 size = 0;
};

FileFacts inspect(const QString& path)
{
    FileFacts facts;
    const QFileInfo info(path);
    // only a regular file counts: a folder named x.xlsx is not found, a FIFO is never opened
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return facts;
    const QString suffix = info.suffix();
    facts.extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
    facts.baseName = info.completeBaseName();
    facts.fileName = info.fileName();
    facts.size = info.size();
    if (facts.extension == QLatin1String(".csv"))
        facts.kind = FileKind::Csv;
    else if (facts.extension == QLatin1String(".xlsx") || facts.extension == QLatin1String(".xls"))
        facts.kind = FileKind::Workbook;
    else
        facts.kind = FileKind::Unsupported;
    return facts;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VordaError(QStringLiteral("Gagal membuka file ") + path + QStringLiteral(": ") + file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw VordaError(QStringLiteral("Gagal membaca file ") + path + QStringLiteral(": ") + file.errorString());
    return bytes;
}

// One decode, and on any refusal one more on the repaired bytes; the second
// attempt's error is the one that counts.
template <typename Decode>
auto decodeWithRepair(const QByteArray& bytes, Decode decode) -> decltype(decode(bytes))
{
    try {
        return decode(bytes);
    } catch (const std::exception&) {
        const QByteArray repaired = ExcelService::_sanitizeExcelBytes(bytes);
        if (repaired.isSharedWith(bytes) || repaired == bytes)
            throw; // nothing mended: the same bytes would fail the same way
        return decode(repaired);
    }
}

QList<xlsx::SheetGrid> decodeGridsWithRepair(const QByteArray& bytes)
{
    return decodeWithRepair(bytes, [](const QByteArray& b) { return xlsx::decodeGrids(b); });
}

const xlsx::SheetGrid* findSheet(const QList<xlsx::SheetGrid>& grids, const QString& name)
{
    for (const xlsx::SheetGrid& grid : grids) {
        if (grid.name == name)
            return &grid;
    }
    return nullptr;
}

} // namespace

QList<TableData> ExcelService::_decodeExcelBytes(const QByteArray& bytes, const QString& sourcePath,
                                                 const Decoder& decoder)
{
    const Decoder decode = decoder ? decoder : Decoder(&xlsx::decodeWorkbook);
    return decodeWithRepair(bytes, [&](const QByteArray& b) { return decode(b, sourcePath); });
}

QByteArray ExcelService::_sanitizeExcelBytes(const QByteArray& bytes)
{
    return xlsx::repairPackage(bytes);
}

QCoro::Task<ParsedFileModel> ExcelService::readFile(QString path) const
{
    const FileFacts facts = co_await QtConcurrent::run([path] { return inspect(path); });
    if (facts.kind == FileKind::Missing)
        throw VordaError(QStringLiteral("File tidak ditemukan: ") + path);
    if (facts.kind == FileKind::Unsupported)
        throw VordaError(QStringLiteral("Format file tidak didukung: ") + facts.extension
                         + QStringLiteral(". Harap pilih file .xlsx atau .csv"));
    const bool csv = facts.kind == FileKind::Csv;
    QList<TableData> sheets = co_await QtConcurrent::run([path, csv, facts]() -> QList<TableData> {
        const QByteArray bytes = readBytes(path);
        if (csv)
            return {csv::parseCsv(csv::decodeCsvBytes(bytes), 0, facts.baseName, path)};
        return _decodeExcelBytes(bytes, path, {});
    });
    co_return ParsedFileModel(path, facts.fileName, facts.size, std::move(sheets));
}

QCoro::Task<std::optional<TableData>> ExcelService::readSpecificSheet(QString path, int headerRowIndex,
                                                                      QString sheetName) const
{
    const FileFacts facts = co_await QtConcurrent::run([path] { return inspect(path); });
    if (facts.kind != FileKind::Csv && facts.kind != FileKind::Workbook)
        co_return std::nullopt;
    const bool csv = facts.kind == FileKind::Csv;
    co_return co_await QtConcurrent::run([path, csv, facts, headerRowIndex, sheetName]() -> std::optional<TableData> {
        const QByteArray bytes = readBytes(path);
        if (csv)
            return csv::parseCsv(csv::decodeCsvBytes(bytes), headerRowIndex, facts.baseName, path);
        const QList<xlsx::SheetGrid> grids = decodeGridsWithRepair(bytes);
        const xlsx::SheetGrid* grid = findSheet(grids, sheetName);
        if (!grid || grid->rowCount == 0)
            return std::nullopt;
        return xlsx::tableFromGrid(*grid, headerRowIndex, sheetName, path);
    });
}

QCoro::Task<QList<Row>> ExcelService::readRawRows(QString path, std::optional<QString> sheetName) const
{
    static constexpr int kRawRows = 20;
    const FileFacts facts = co_await QtConcurrent::run([path] { return inspect(path); });
    if (facts.kind != FileKind::Csv && facts.kind != FileKind::Workbook)
        co_return QList<Row>{};
    const bool csv = facts.kind == FileKind::Csv;
    co_return co_await QtConcurrent::run([path, csv, sheetName]() -> QList<Row> {
        const QByteArray bytes = readBytes(path);
        if (csv)
            return csv::readRecords(csv::decodeCsvBytes(bytes)).mid(0, kRawRows);
        const QList<xlsx::SheetGrid> grids = decodeGridsWithRepair(bytes);
        const xlsx::SheetGrid* grid = sheetName ? findSheet(grids, *sheetName) : (grids.isEmpty() ? nullptr : &grids.first());
        if (!grid)
            return {};
        QList<Row> rows;
        for (int i = 0; i < std::min(grid->rowCount, kRawRows); ++i)
            rows.append(grid->rowAt(i));
        return rows;
    });
}

} // namespace vorda
