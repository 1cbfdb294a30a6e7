/*
 * Runs a whole split: cuts the data, makes the output names usable as file names, plans every
 * path, then awaits the Excel service for each write. The order matters, since paths are built
 * from the cleaned names and all of them are checked before the first write begins. Exceptions
 * from any step end up in one handler and become a failed result with the elapsed time.
 */
#include "features/split/services/split_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "core/utils/output_names.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

// Resolves the target folder once, so path planning and the reported output directory use the same
// one. An empty setting means the process's current directory at that moment.
class OutputFolder {
public:
    explicit OutputFolder(const QString& folder)
        : m_folder(folder.isEmpty() ? QDir::currentPath() : folder)
    {
    }
    const QString& path() const { return m_folder; }

    // `name` is already one safe component; the check guards the join itself.
    QString file(const QString& name, const QString& extension) const
    {
        const QString path = QDir(m_folder).filePath(name + extension);
        if (!liesInside(m_folder, path))
            throw VordaError(QStringLiteral("Nama file keluaran tidak valid: ") + name);
        return path;
    }

private:
    QString m_folder;
};

// The extension's bytes are taken off the limit first, so the base name and extension together fit
// within kMaxNameBytes.
QString archiveBaseName(const SplitConfig& config, const QString& fallback, const QString& extension)
{
    return safeFileComponent(config.outputFileName.isEmpty() ? fallback : config.outputFileName, fallback,
                             kMaxNameBytes - int(extension.toUtf8().size()));
}

// Brace lists inside coroutines trip GCC 12; built out here instead.
QList<TableData> oneTable(const TableData& table)
{
    QList<TableData> tables;
    tables.append(table);
    return tables;
}

SplitOutputMap singleEntry(const TableData& table)
{
    SplitOutputMap outputs;
    outputs.append({table.name, table});
    return outputs;
}

QString nothingToExportMessage()
{
    return QStringLiteral("Tidak ada data atau kelompok yang dipilih untuk diekspor.");
}

QString successMessage(qsizetype parts, qint64 rows)
{
    return QStringLiteral("Berhasil memecah menjadi ") + QString::number(parts) + QStringLiteral(" file/bagian (Total ")
        + QString::number(rows) + QStringLiteral(" baris data diproses).");
}

QString failureMessage(const std::exception& error)
{
    return QStringLiteral("Gagal melakukan split: ") + errorText(error);
}

// Returns references to function-level statics, so callers may hold the result by reference. The
// default covers both separate workbooks and the single multi-sheet workbook.
const QString& extensionOf(SplitOutputMode mode)
{
    static const QString csv = QStringLiteral(".csv");
    static const QString xlsx = QStringLiteral(".xlsx");
    static const QString zip = QStringLiteral(".zip");
    switch (mode) {
    case SplitOutputMode::zipCsv:
    case SplitOutputMode::zipXlsx:
        return zip;
    case SplitOutputMode::separateCsv:
        return csv;
    default:
        return xlsx;
    }
}

QString fallbackNameOf(SplitOutputMode mode)
{
    // Only reached for modes that write one file, so the default stands for the multi-sheet
    // workbook.
    switch (mode) {
    case SplitOutputMode::zipCsv:
        return QStringLiteral("Split_CSVs");
    case SplitOutputMode::zipXlsx:
        return QStringLiteral("Split_Excel_Files");
    default:
        return QStringLiteral("Split_MultiSheet_Output");
    }
}

QString sourceReplacedMessage(const QString& path)
{
    return QStringLiteral("File keluaran \"") + QFileInfo(path).fileName()
        + QStringLiteral("\" adalah file sumber. Pilih nama file atau folder lain.");
}

// The paths of every output, computed (and checked) before anything is written.
QStringList plannedPaths(const SplitConfig& config, const SplitOutputMap& outputs, const QStringList& sources,
                         const OutputFolder& folder)
{
    // The separate modes get one path per output, in the same order, and the other modes get
    // exactly one path. The writing switch relies on this when it reads paths.at(i) and
    // paths.at(0).
    QStringList paths;
    const QString& extension = extensionOf(config.outputMode);
    if (config.outputMode == SplitOutputMode::separateCsv || config.outputMode == SplitOutputMode::separateXlsx) {
        for (const auto& entry : outputs)
            paths.append(folder.file(entry.first, extension));
    } else {
        paths.append(folder.file(archiveBaseName(config, fallbackNameOf(config.outputMode), extension), extension));
    }
    // Both checks cover the full list before returning, so a bad path for the last output stops
    // the run before the first file is created.
    for (const QString& path : paths)
        checkCreatablePath(path);
    // A source file must not be overwritten by its own split, for example when a CSV is split into
    // its own folder and a category has the same name as the file.
    for (const QString& path : paths)
        for (const QString& source : sources)
            if (samePath(path, source))
                throw VordaError(sourceReplacedMessage(path));
    return paths;
}

// Every output name becomes one safe component (a crafted sheet name or
// prefix such as "../../x" stays inside the folder), unique ignoring case,
// short enough for its extension (".xlsx" and ".csv" inside an archive too).
void makeNamesSafe(SplitOutputMap& outputs)
{
    // The longest extension in use is reserved for every name, because entries in an archive get
    // ".xlsx" or ".csv" while the archive itself ends in ".zip".
    const int maxBytes = kMaxNameBytes - int(QStringLiteral(".xlsx").size());
    UniqueNames unique(0, maxBytes);
    for (auto& entry : outputs)
        entry.first = unique.take(safeFileComponent(entry.first, QStringLiteral("Item"), maxBytes));
}

// Gathers the table's own source, the workbook's path and each sheet's source, since sheets may
// come from different files. Repeats are harmless, as the list is only compared against.
QStringList sourcePathsOf(const std::optional<ParsedFileModel>& file, const TableData& table)
{
    QStringList sources;
    if (table.sourcePath)
        sources.append(*table.sourcePath);
    if (file) {
        sources.append(file->filePath);
        for (const TableData& sheet : file->sheets)
            if (sheet.sourcePath)
                sources.append(*sheet.sourcePath);
    }
    return sources;
}

} // namespace

// The arguments are taken by value so that the coroutine owns them across its suspensions. The
// Excel service is a member, so this object must outlive the returned task.
QCoro::Task<ProcessResult> SplitService::executeSplit(SplitConfig config, std::optional<ParsedFileModel> file,
                                                      TableData table) const
{
    QElapsedTimer timer;
    timer.start();
    std::optional<QString> failure;
    ProcessResult result;
    try {
        SplitOutputMap outputs;
        switch (config.mode) {
        case SplitMode::byColumnValue:
            outputs = _splitByColumnValue(table, config);
            break;
        case SplitMode::byRowCount:
            outputs = _splitByRowCount(table, config);
            break;
        case SplitMode::byWorkbookSheets:
            // Without a workbook, or with one that has no sheets, the given table becomes the only
            // output under its own name.
            if (file && !file->sheets.isEmpty())
                outputs = _splitByWorkbookSheets(*file, config);
            else
                outputs = singleEntry(table);
            break;
        }
        // Empty outputs mean no group, chunk or sheet survived the filters. Returning here keeps
        // an empty archive or workbook from being written.
        if (outputs.isEmpty())
            co_return ProcessResult::failure(nothingToExportMessage(), elapsedMicros(timer));
        // Must run before the paths are planned, and changes only the output names; the tables
        // keep theirs.
        makeNamesSafe(outputs);
        const OutputFolder folder(config.outputDirectory);
        const QStringList paths = plannedPaths(config, outputs, sourcePathsOf(file, table), folder);

        // A sheet copied whole keeps its formulas: their references still hold.
        const bool formulas = config.mode == SplitMode::byWorkbookSheets && file && !file->sheets.isEmpty();
        QStringList written;
        switch (config.outputMode) {
        case SplitOutputMode::zipCsv:
            written.append(co_await m_excel.exportToZipCsvFile(outputs, paths.at(0)));
            break;
        case SplitOutputMode::zipXlsx:
            written.append(co_await m_excel.exportToZipXlsxFile(paths.at(0), outputs, formulas));
            break;
        case SplitOutputMode::singleWorkbookMultiSheets: {
            QList<TableData> tables;
            tables.reserve(outputs.size());
            for (const auto& entry : outputs)
                tables.append(entry.second);
            written.append(co_await m_excel.exportToExcelFile(paths.at(0), tables, formulas));
            break;
        }
        case SplitOutputMode::separateCsv:
            // Files are written one after another, each awaited before the next starts, so the
            // written list follows the output order.
            for (qsizetype i = 0; i < outputs.size(); ++i)
                written.append(co_await m_excel.exportToCsvFile(paths.at(i), outputs.at(i).second));
            break;
        case SplitOutputMode::separateXlsx:
            for (qsizetype i = 0; i < outputs.size(); ++i)
                written.append(co_await m_excel.exportToExcelFile(paths.at(i), oneTable(outputs.at(i).second), formulas));
            break;
        }

        // Counts rows in the outputs, not in the source: three groups of 4, 3 and 1 rows report 3
        // parts and 8 rows, even when they share one archive.
        qint64 total = 0;
        for (const auto& entry : outputs)
            total += entry.second.rowCount();
        result.success = true;
        result.message = successMessage(outputs.size(), total);
        result.outputDirectory = QDir(folder.path()).absolutePath();
        result.outputFiles = written;
        result.rowsCount = total;
    } catch (const std::exception& error) {
        failure = failureMessage(error);
    }
    // The result is filled only after every write has returned, so a failure is reported through a
    // fresh result without a list of files.
    if (failure)
        co_return ProcessResult::failure(*failure, elapsedMicros(timer));
    result.duration = elapsedMicros(timer);
    co_return result;
}

} // namespace vorda
