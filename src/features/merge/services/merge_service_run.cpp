/*
 * Merges a list of tables into one and delivers it as a sheet appended to an existing workbook, a
 * new CSV file or a new .xlsx workbook. The coroutine hands the merge to the thread pool, awaits
 * it, then picks the destination and awaits the write. For a new file the path is built and
 * compared with the run's sources before the write begins. Errors derived from std::exception end
 * as a failed ProcessResult with the time spent; after a success the merged table goes back to the
 * pool to be released.
 */
#include "features/merge/services/merge_service.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "core/utils/output_names.h"
#include "core/utils/vorda_error.h"
#include "features/merge/services/release_later.h"

namespace vorda {

namespace {

// A new output file inside the chosen folder; the typed or stored name is one
// safe component, so it can never climb out of the folder.
QString newOutputPath(const MergeConfig& config, const QString& extension)
{
    const QString folder = config.outputDirectory.isEmpty() ? QDir::currentPath() : config.outputDirectory;
    // The limit passed is kMaxNameBytes less the UTF-8 size of the extension, 5 for ".xlsx", so
    // the name and its extension share one budget.
    const QString name = safeFileComponent(config.outputFileName, QStringLiteral("Merged_Master_Data"),
                                           kMaxNameBytes - int(extension.toUtf8().size()));
    const QString path = QDir(folder).filePath(name + extension);
    // The joined path is tested, not the typed name, and checkCreatablePath is reached only for a
    // path inside the folder.
    if (!liesInside(folder, path))
        throw VordaError(QStringLiteral("Nama file keluaran tidak valid: ") + config.outputFileName);
    checkCreatablePath(path);
    return path;
}

// A new file must not replace one of the run's own sources.
void refuseSourceAsOutput(const QString& outputPath, const MergeConfig& config, const QList<TableData>& tables)
{
    // Source paths come from two places: the configured sources and the tables' own sourcePath,
    // which is skipped when unset. A file listed in both only repeats a comparison.
    QStringList sources;
    for (const SheetSourceConfig& source : config.sources)
        sources.append(source.filePath);
    for (const TableData& table : tables)
        if (table.sourcePath)
            sources.append(*table.sourcePath);
    for (const QString& source : sources) {
        if (samePath(outputPath, source)) {
            throw VordaError(QStringLiteral("File keluaran \"") + QFileInfo(outputPath).fileName()
                             + QStringLiteral("\" adalah salah satu file sumber. Pilih nama file atau folder lain."));
        }
    }
}

QString appendedPlace(const QString& written, const QString& sheetName)
{
    return QStringLiteral("disisipkan ke file \"") + QFileInfo(written).fileName() + QStringLiteral("\" (Sheet: ") + sheetName
        + QStringLiteral(")");
}

QString exportedPlace(const QString& written)
{
    return QStringLiteral("diekspor ke \"") + QFileInfo(written).fileName() + QStringLiteral("\"");
}

// With 3 tables, 120 rows and an export to a.csv this gives: Berhasil menggabungkan 3 sheet
// (diekspor ke "a.csv", 120 baris data).
QString successMessage(qsizetype tables, const QString& place, qsizetype rows)
{
    return QStringLiteral("Berhasil menggabungkan ") + QString::number(tables) + QStringLiteral(" sheet (") + place
        + QStringLiteral(", ") + QString::number(rows) + QStringLiteral(" baris data).");
}

// Reading on several threads leaves what it freed in those threads' malloc
// arenas, where the merge (on another thread) cannot reuse it: hand it back
// first, so the result does not pile on top of it.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // The zero asks glibc to keep no spare room at the top of the heap; on other C libraries the
    // function does nothing.
    malloc_trim(0);
#endif
}

// Brace lists inside coroutines trip GCC 12; built out here instead.
QList<TableData> oneTable(const TableData& table)
{
    QList<TableData> tables;
    tables.append(table);
    return tables;
}

QString csvExtension() { return QStringLiteral(".csv"); }
QString xlsxExtension() { return QStringLiteral(".xlsx"); }

QString noTablesMessage()
{
    return QStringLiteral("Tidak ada sheet yang dipilih untuk digabungkan.");
}

QString failureMessage(const std::exception& error)
{
    return QStringLiteral("Gagal melakukan merge: ") + errorText(error);
}

} // namespace

// Both parameters are taken by value, so they live in the coroutine's frame and stay valid across
// its suspensions. The service is reached through a plain pointer and must outlive the returned
// task. An empty list gives a failure with a zero duration before any work starts.
QCoro::Task<ProcessResult> MergeService::executeMergeTwoSheets(MergeConfig config, QList<TableData> tables) const
{
    QElapsedTimer timer;
    timer.start();
    if (tables.isEmpty())
        co_return ProcessResult::failure(noTablesMessage(), std::chrono::microseconds(0));

    std::optional<QString> failure;
    ProcessResult result;
    try {
        // The merge itself runs on the thread pool so the window keeps painting.
        const MergeService* service = this;
        // The pair holds either a table and a null error, or no table and the caught exception.
        // The lambda captures copies of tables and config, so the worker does not read the
        // coroutine's own variables.
        auto merging = [service, tables, config]() -> std::pair<std::optional<TableData>, std::exception_ptr> {
            try {
                releaseFreedMemory();
                return {service->_performMerge(tables, config), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        };
        QFuture<std::pair<std::optional<TableData>, std::exception_ptr>> future = QtConcurrent::run(std::move(merging));
        auto [mergedTable, mergeError] = co_await future;
        // Rethrowing inside the outer try gives merge errors and write errors the same message
        // form. It has to precede the dereference below, because the optional is empty when an
        // error is set.
        if (mergeError)
            std::rethrow_exception(mergeError);
        TableData merged = std::move(*mergedTable);
        mergedTable.reset();
        QString written;
        QString place;
        // An existingExcelFile destination with an empty target path fails this test and the CSV
        // one, so it ends in the last branch as a new .xlsx file. An append uses the chosen path
        // as it stands, without newOutputPath or the source check.
        if (config.destinationType == MergeDestinationType::existingExcelFile && !config.targetExistingFilePath.isEmpty()) {
            const QString target = config.targetExistingFilePath;
            written = co_await m_excel.appendSheetToExistingWorkbook(target, target, merged);
            place = appendedPlace(written, config.targetSheetName);
        } else if (config.destinationType == MergeDestinationType::csvFile) {
            const QString path = newOutputPath(config, csvExtension());
            refuseSourceAsOutput(path, config, tables);
            written = co_await m_excel.exportToCsvFile(path, merged);
            place = exportedPlace(written);
        } else {
            const QString path = newOutputPath(config, xlsxExtension());
            refuseSourceAsOutput(path, config, tables);
            written = co_await m_excel.exportToExcelFile(path, oneTable(merged));
            place = exportedPlace(written);
        }
        result.success = true;
        // The row count is read here and for rowsCount before merged is moved into the list below;
        // after that move its content can no longer be relied on.
        result.message = successMessage(tables.size(), place, merged.rowCount());
        result.outputDirectory = QFileInfo(written).absolutePath();
        result.outputFiles.append(written);
        result.rowsCount = merged.rowCount();
        QList<TableData> finished; // a named list: no braced list inside a coroutine
        finished.append(std::move(merged));
        releaseOnThreadPool(std::move(finished));
    } catch (const std::exception& error) {
        failure = failureMessage(error);
    }
    // A failure is built afresh here, so fields already filled in result before the exception are
    // dropped and not returned half set.
    if (failure)
        co_return ProcessResult::failure(*failure, elapsedMicros(timer));
    result.duration = elapsedMicros(timer);
    co_return result;
}

} // namespace vorda
