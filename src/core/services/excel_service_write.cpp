/*
 * Writes tables to xlsx, csv or zip files and puts edited sheets back into existing workbooks. The
 * coroutine methods copy their arguments into a work function and hand it to onPool, which runs it
 * off the calling thread and rethrows its error in the awaiting coroutine. New files are encoded
 * completely in memory before writeFileAtomically gets them, so an encoding error comes before the
 * target is touched. Changes to an existing workbook start from its package bytes: single-sheet
 * updates pass them through the reader first, while writeEditedWorkbook tries the raw bytes and
 * turns to the reader when those are refused.
 */
#include "core/services/excel_service.h"

#include <exception>
#include <functional>
#include <memory>

#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QFileInfo>

#include <QCoroFuture>

#include "core/services/edited_workbook.h"
#include "core/services/excel/csv_codec.h"
#include "core/services/excel/package_editor.h"
#include "core/services/excel/sheet_names.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/services/excel/xlsx_writer.h"
#include "core/services/excel/zip_archive.h"
#include "core/utils/atomic_file.h"
#include "core/utils/large_page_buffer.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

const QString kEncodingFailed = QStringLiteral("Gagal melakukan encoding file Excel");

// Runs blocking work on the thread pool; its error comes back as a pointer
// because QFuture only carries QException subclasses. Futures and work are
// named locals: g++ 12 destroys a capturing lambda twice when it is a
// temporary inside the co_await expression.
QCoro::Task<void> onPool(std::function<void()> work)
{
    QFuture<std::exception_ptr> running = QtConcurrent::run([work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            // A null pointer stands for success; the test after co_await relies on it.
            return {};
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr failure = co_await running;
    // Rethrowing here gives the caller the exception with its original type, so a VordaError
    // raised on the pool can be caught as one.
    if (failure)
        std::rethrow_exception(failure);
}

// Blocking. The sheet entries hold pointers into `tables`, which outlives them because encoding
// ends before the return.
QByteArray encodeTables(const QList<TableData>& tables, bool formulas = false)
{
    QList<xlsx::WorkbookSheet> sheets;
    // A negative tableIndex marks a planned sheet with no table behind it; it goes to the encoder
    // as a null pointer.
    for (const xlsx::PlannedSheet& planned : xlsx::planSheets(tables))
        sheets.append({planned.name, planned.tableIndex < 0 ? nullptr : &tables.at(planned.tableIndex)});
    try {
        return xlsx::encodeWorkbook(sheets, true, formulas);
    } catch (const xlsx::ZipArchive::Failure&) {
        throw VordaError(kEncodingFailed);
    }
}

QByteArray readSource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VordaError(QStringLiteral("Gagal membaca file: ") + path + QStringLiteral(" (") + file.errorString()
                         + QStringLiteral(")"));
    return file.readAll();
}

// A source package read into memory of its own, in large pages where the
// system gives them (see LargePageBuffer); `bytes()` lives as long as the object.
class MappedSource {
public:
    // Tries the large-page buffer for files of 2 MiB or more and falls back to an ordinary readAll
    // when the buffer is not granted or the read does not add up.
    explicit MappedSource(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw VordaError(QStringLiteral("Gagal membaca file: ") + path + QStringLiteral(" (")
                             + file.errorString() + QStringLiteral(")"));
        constexpr qint64 kLargePage = qint64(2) << 20;
        const qint64 size = file.size();
        // A file of 5 MiB gets 5 / 2 + 1 = 3 pages, and one of exactly 4 MiB also gets 3, so there
        // is room for at least one byte beyond the measured size.
        if (size >= kLargePage) {
            // One page past the size shows whether the file grew meanwhile.
            LargePageBuffer pages = LargePageBuffer::map(std::size_t((size / kLargePage + 1) * kLargePage));
            qint64 got = 0;
            // One read may return less than asked, so reading goes on until the buffer is full,
            // the file ends or an error occurs. Without pages the loop does not run.
            for (qint64 n = 0; pages && got < qint64(pages.capacity()); got += n) {
                n = file.read(pages.data() + got, qint64(pages.capacity()) - got);
                if (n <= 0)
                    break;
            }
            // The buffer is kept only if it holds exactly the size measured before and the file is
            // at its end; a file that shrank or grew is read again below.
            if (pages && got == size && file.atEnd()) {
                m_pages = std::move(pages);
                // fromRawData copies nothing, so the pages must already be in the member that
                // keeps them alive.
                m_bytes = QByteArray::fromRawData(m_pages.data(), qsizetype(size));
                return;
            }
            // The attempt above may have moved the read position, and readAll starts from wherever
            // it is.
            file.seek(0);
        }
        m_bytes = file.readAll();
    }

    // For a large file even a copy of this array points into m_pages, so copies must not outlive
    // the object.
    const QByteArray& bytes() const { return m_bytes; }

private:
    // Declared before m_bytes, hence destroyed after it: m_bytes may point into these pages.
    LargePageBuffer m_pages;
    QByteArray m_bytes;
};

// The package the editor works on: the bytes the reader accepted, so a
// workbook that needed the repair is written back repaired, and one the reader
// refuses raises its error before anything is written.
QByteArray decodedPackage(const QByteArray& bytes, const QString& path)
{
    QByteArray accepted;
    // The bytes are noted after decodeWorkbook returns, so a candidate that throws is not
    // remembered. If several candidates decode, the last one stays.
    const ExcelService::Decoder remember = [&accepted](const QByteArray& candidate, const QString& source) {
        QList<TableData> tables = xlsx::decodeWorkbook(candidate, source);
        accepted = candidate;
        return tables;
    };
    // The decoded tables are dropped; the call is made for its check and for the bytes that
    // `remember` keeps.
    ExcelService::_decodeExcelBytes(bytes, path, remember);
    return accepted;
}

// Goes by the part after the last dot, ignoring case: "DATA.CSV" counts, "data.csv.xlsx" does not.
bool isCsvPath(const QString& path)
{
    return QFileInfo(path).suffix().toLower() == QStringLiteral("csv");
}

// Built outside the coroutines: g++ 12 miscompiles a braced list inside one.
QList<TableData> tableAlone(const TableData& table)
{
    return QList<TableData>{table};
}

// False for a missing path and for a directory, which sends the callers to the branch that creates
// a new workbook.
bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// Puts one workbook per table into an archive built in memory. One failing entry gives up the
// whole archive before the file is written.
void writeZipOfWorkbooks(const QString& archivePath, const TableEntryList& tables, bool formulas)
{
    QByteArray bytes;
    try {
        xlsx::ZipArchive archive;
        QStringList taken;
        for (const auto& [key, table] : tables) {
            const QString entry = xlsx::uniqueEntryName(key, QStringLiteral(".xlsx"), taken);
            const QString sheet = xlsx::sanitizeSheetName(table.name.isEmpty() ? QStringLiteral("Data") : table.name);
            QByteArray workbook;
            // Caught separately from the outer handler, so a workbook that cannot be encoded and
            // an archive that cannot be packed give different messages.
            try {
                workbook = xlsx::encodeWorkbook({{sheet, &table}}, false, formulas);
            } catch (const xlsx::ZipArchive::Failure&) {
                // A missing entry would pass for a complete split.
                throw VordaError(kEncodingFailed);
            }
            archive.write(entry, workbook, 0); // already compressed
        }
        bytes = archive.finish();
    } catch (const xlsx::ZipArchive::Failure&) {
        throw VordaError(QStringLiteral("Gagal mengkompres file Excel ke dalam format ZIP."));
    }
    writeFileAtomically(archivePath, bytes);
}

// The csv counterpart of writeZipOfWorkbooks; here the entries are left to the archive's default
// compression setting.
void writeZipOfCsv(const QString& archivePath, const TableEntryList& tables)
{
    QByteArray bytes;
    try {
        xlsx::ZipArchive archive;
        QStringList taken;
        for (const auto& [key, table] : tables)
            archive.write(xlsx::uniqueEntryName(key, QStringLiteral(".csv"), taken), csv::encodeCsv(table));
        bytes = archive.finish();
    } catch (const xlsx::ZipArchive::Failure&) {
        throw VordaError(QStringLiteral("Gagal mengkompres file ke dalam format ZIP."));
    }
    writeFileAtomically(archivePath, bytes);
}

} // namespace

QString ExcelService::_sanitizeSheetName(const QString& name)
{
    return xlsx::sanitizeSheetName(name);
}

QCoro::Task<QString> ExcelService::exportToExcelFile(QString outputPath, QList<TableData> tables, bool formulas) const
{
    // The lambda holds its own copies, so the work does not depend on the coroutine's parameters
    // while it runs on another thread.
    std::function<void()> work = [outputPath, tables, formulas] {
        writeFileAtomically(outputPath, encodeTables(tables, formulas));
    };
    co_await onPool(std::move(work));
    co_return outputPath;
}

// A csv source is replaced by a csv of this one table, a missing source by a new workbook, and an
// existing workbook has the sheet replaced in its package.
QCoro::Task<QString> ExcelService::updateSheetInWorkbook(QString outputPath, QString sourcePath, TableData table) const
{
    // Tested before existence, so a csv path with no file behind it still produces csv.
    if (isCsvPath(sourcePath))
        co_return co_await exportToCsvFile(outputPath, table);
    if (!isFile(sourcePath))
        co_return co_await exportToExcelFile(outputPath, tableAlone(table));
    std::function<void()> work = [outputPath, sourcePath, table] {
        const QByteArray package = decodedPackage(readSource(sourcePath), sourcePath);
        writeFileAtomically(outputPath, xlsx::replaceSheet(package, table).bytes);
    };
    co_await onPool(std::move(work));
    co_return outputPath;
}

// Without a workbook to append to, the table becomes the sole table of a new one.
QCoro::Task<QString> ExcelService::appendSheetToExistingWorkbook(QString outputPath, QString workbookPath,
                                                                 TableData table) const
{
    if (!isFile(workbookPath))
        co_return co_await exportToExcelFile(outputPath, tableAlone(table));
    std::function<void()> work = [outputPath, workbookPath, table] {
        const QByteArray package = decodedPackage(readSource(workbookPath), workbookPath);
        writeFileAtomically(outputPath, xlsx::appendSheet(package, table).bytes);
    };
    co_await onPool(std::move(work));
    co_return outputPath;
}

// Blocking, so it belongs on a worker thread. Returns the sheet names as written and, when an
// existing package was rewritten, the row positions too.
EditedWorkbookResult writeEditedWorkbook(const QString& sourcePath, const QString& outputPath,
                                         const QList<EditedWorkbookSheet>& sheets, const QStringList& removed)
{
    EditedWorkbookResult out;
    if (!isFile(sourcePath)) {
        // With no source file there is nothing to keep: the tables are written as a new workbook,
        // and `removed` and the patches play no part.
        QList<TableData> tables;
        for (const EditedWorkbookSheet& sheet : sheets)
            tables.append(sheet.table);
        // planSheets gets the same tables here as inside encodeTables, so these are the names that
        // end up in the file. Sheets without a table are left out.
        for (const xlsx::PlannedSheet& planned : xlsx::planSheets(tables))
            if (planned.tableIndex >= 0)
                out.sheetNames.append(planned.name);
        writeFileAtomically(outputPath, encodeTables(tables));
        return out;
    }
    QList<xlsx::SheetRewrite> rewrites;
    // A table goes along if the sheet changed or has no packageName, that is, no place in the
    // package yet; otherwise null is passed. The pointers refer to `sheets`, which must stay alive
    // through the rewrite.
    for (const EditedWorkbookSheet& sheet : sheets)
        rewrites.append({sheet.packageName, sheet.changed || !sheet.packageName ? &sheet.table : nullptr,
                         sheet.changed ? sheet.patch.get() : nullptr});
    // Must live until both rewrite attempts are over: `source`, and the package decodedPackage
    // returns, may point into its memory.
    const MappedSource mapped(sourcePath);
    const QByteArray& source = mapped.bytes();
    xlsx::RewrittenPackage result;
    try {
        result = xlsx::rewriteSheetsInto(outputPath, source, rewrites, removed);
    } catch (const xlsx::PackageWriteFailure&) {
        // Handlers are tried in order, so this one keeps a failed write from being taken for an
        // unreadable package and started again.
        throw;
    } catch (const VordaError&) {
        // A package only the repair makes readable is edited repaired.
        result = xlsx::rewriteSheetsInto(outputPath, decodedPackage(source, sourcePath), rewrites, removed);
    }
    out.sheetNames = result.sheetNames;
    out.rowPositions = result.rowPositions;
    return out;
}

QCoro::Task<QStringList> ExcelService::saveEditedWorkbook(QString path, QList<EditedSheet> sheets,
                                                          QStringList removed) const
{
    // Carries the names from the pool thread to the coroutine, which reads them after co_await,
    // when the work has ended.
    auto names = std::make_shared<QStringList>();
    std::function<void()> work = [path, sheets, removed, names] {
        QList<EditedWorkbookSheet> edited;
        // No patch is handed over, so changed sheets are written from their full tables. The same
        // path serves as source and target.
        for (const EditedSheet& sheet : sheets)
            edited.append({sheet.packageName, sheet.changed, sheet.table, nullptr});
        *names = writeEditedWorkbook(path, path, edited, removed).sheetNames;
    };
    co_await onPool(std::move(work));
    co_return *names;
}

QCoro::Task<QString> ExcelService::exportToZipXlsxFile(QString archivePath, TableEntryList tables, bool formulas) const
{
    std::function<void()> work = [archivePath, tables, formulas] { writeZipOfWorkbooks(archivePath, tables, formulas); };
    co_await onPool(std::move(work));
    co_return archivePath;
}

QCoro::Task<QString> ExcelService::exportToZipCsvFile(TableEntryList tables, QString archivePath) const
{
    std::function<void()> work = [archivePath, tables] { writeZipOfCsv(archivePath, tables); };
    co_await onPool(std::move(work));
    co_return archivePath;
}

} // namespace vorda
