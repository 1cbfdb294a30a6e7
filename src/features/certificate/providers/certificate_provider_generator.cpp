// The generator's actions: data source, header row, rows, mapping, export run.
#include "features/certificate/providers/certificate_provider.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QFileInfo>
#include <QPointer>

#include "core/providers/provider_scope.h"
#include "features/certificate/models/certificate_placeholders.h"
#include "features/certificate/services/certificate_pdf_service.h"
#include "features/history/providers/history_provider.h"

namespace vorda {

namespace {

// headerCells[j] names cell j of each row in candidates, so empty header cells keep their place
// here and are skipped only by the readers.
struct HeaderSplit {
    QStringList headerCells;
    QList<Row> candidates;
};

// Sheet row 1 is the column names, row k >= 2 is rows[k - 2].
HeaderSplit splitAtHeaderRow(const TableData& sheet, int headerRow)
{
    const qsizetype total = sheet.rows.size() + 1;
    // With 4 rows, total is 5: headerRow 9 becomes 5, which takes rows[3] as the header and leaves
    // no candidates. A sheet without rows has total 1, so h is 1 and rows[h - 2] is never reached.
    const qsizetype h = std::clamp<qsizetype>(headerRow, 1, total);
    HeaderSplit split;
    if (h == 1) {
        for (const auto& name : sheet.headers)
            split.headerCells.append(name.trimmed());
    } else {
        for (const auto& cell : sheet.rows[h - 2])
            split.headerCells.append(cell.toText().trimmed());
    }
    // For h = 1 every row is data; for h = 3 the header is rows[1] and the data starts at rows[2].
    split.candidates = sheet.rows.mid(h - 1);
    return split;
}

CertificatePdfResult failedResult(const QString& message)
{
    CertificatePdfResult result;
    result.success = false;
    result.totalCertificates = 0;
    result.errorMessage = message;
    return result;
}

// The caller does not await this task, so record is taken by value: it has to outlive the caller's
// frame once the history write suspends.
QCoro::Task<void> recordInHistory(HistoryNotifier& history, ActivityRecord record)
{
    try {
        co_await history.recordActivity(std::move(record));
    } catch (const std::exception&) {
        // The export itself succeeded; a history failure must not reach it.
    }
}

} // namespace

// The sheet goes into the state before mapping starts, because autoMapVariables reads both the
// sheet and the header row from there. Clearing uses a flag of its own and leaves the header row
// and the existing mappings as they are.
void CertificateNotifier::setSelectedSheet(std::optional<SheetReference> sheet)
{
    const bool given = sheet.has_value();
    if (given)
        setState(state().copyWith({.selectedSheetRef = std::move(sheet), .previewRowIndex = 0}));
    else
        setState(state().copyWith({.clearSelectedSheet = true, .previewRowIndex = 0}));
    if (given)
        autoMapVariables();
}

void CertificateNotifier::setHeaderRow(int row)
{
    // Another header row means other column names and another list of data rows, so the preview
    // index starts over and the variables are matched again.
    setState(state().copyWith({.headerRow = std::clamp(row, 1, CertificateDesignerState::kMaxHeaderRow), .previewRowIndex = 0}));
    autoMapVariables();
}

QList<CertificateRowValues> CertificateNotifier::getAvailableDataRows() const
{
    QList<CertificateRowValues> result;
    const auto& ref = state().selectedSheetRef;
    if (!ref || ref->sheet.rows.isEmpty())
        return result;
    const HeaderSplit split = splitAtHeaderRow(ref->sheet, state().headerRow);
    const auto& mappings = state().variableMappings.entries();
    for (const Row& row : split.candidates) {
        // A row without cells counts as blank too. Skipped rows take no index: with the rows A,
        // blank, B, preview index 1 is B.
        const bool blank = std::all_of(row.begin(), row.end(), [](const CellValue& cell) { return cell.isBlank(); });
        if (blank)
            continue;
        CertificateRowValues values;
        for (qsizetype j = 0; j < split.headerCells.size(); ++j) {
            const QString& key = split.headerCells[j];
            if (key.isEmpty())
                continue;
            // A row shorter than the header still gets the key, with an empty text, so a missing
            // cell does not look like an unknown column.
            values.insert(key, j < row.size() ? row[j].toText().trimmed() : QString());
        }
        // Column names stay beside the variables: mapping Nama to "Nama Peserta" gives the row
        // both keys with the same text. A mapping to a column this sheet lacks adds nothing.
        // Lookups see the row as it grows, so a mapping can also find a value that an earlier one
        // inserted.
        for (const auto& [variable, column] : mappings) {
            if (const auto value = values.value(column))
                values.insert(variable, *value);
        }
        result.append(std::move(values));
    }
    return result;
}

CertificateRowValues CertificateNotifier::sampleRow()
{
    return {
        {QStringLiteral("Nama"), QStringLiteral("Rizal Mahendra, S.Kom")},
        {QStringLiteral("Nomor_Sertifikat"), QStringLiteral("089/VDA/III/2026")},
        {QStringLiteral("nosertifikat"), QStringLiteral("089/VDA/III/2026")},
        {QStringLiteral("Foto"), QStringLiteral("kelvaro.png")},
        {QStringLiteral("Predikat"), QStringLiteral("Sangat Memuaskan")},
        {QStringLiteral("Tanggal"), QStringLiteral("12 Maret 2026")},
        {QStringLiteral("Instansi"), QStringLiteral("PT Cakra Data Mandiri")},
        {QStringLiteral("Jabatan"), QStringLiteral("Data Analyst")},
    };
}

CertificateRowValues CertificateNotifier::getCurrentPreviewRowData() const
{
    const QList<CertificateRowValues> rows = getAvailableDataRows();
    const int index = state().previewRowIndex;
    // The stored index is checked against a fresh list, since the rows are worked out again on
    // each call. With no rows, index 0 also falls through to the sample.
    if (index >= 0 && index < rows.size())
        return rows[index];
    return sampleRow();
}

void CertificateNotifier::setPreviewRowIndex(int index)
{
    const auto count = static_cast<int>(getAvailableDataRows().size());
    // With 5 rows, index 7 becomes 4 and -1 becomes 0, which is why stepping past either end stays
    // put instead of wrapping. The count test is needed because std::clamp requires its upper
    // bound not to be below the lower one.
    setState(state().copyWith({.previewRowIndex = count > 0 ? std::clamp(index, 0, count - 1) : 0}));
}

void CertificateNotifier::nextPreviewRow()
{
    setPreviewRowIndex(state().previewRowIndex + 1);
}

void CertificateNotifier::prevPreviewRow()
{
    setPreviewRowIndex(state().previewRowIndex - 1);
}

void CertificateNotifier::setVariableMapping(const QString& variable, const QString& column)
{
    CertificateVariableMappings mappings;
    if (column.isEmpty()) {
        // The mappings are rebuilt without this variable, and the others are inserted again in
        // their existing order.
        for (const auto& [key, value] : state().variableMappings.entries()) {
            if (key != variable)
                mappings.insert(key, value);
        }
    } else {
        mappings = state().variableMappings;
        mappings.insert(variable, column);
    }
    setState(state().copyWith({.variableMappings = std::move(mappings)}));
}

QStringList CertificateNotifier::columnList() const
{
    const auto& ref = state().selectedSheetRef;
    if (!ref)
        return {};
    QStringList columns;
    for (const auto& cell : splitAtHeaderRow(ref->sheet, state().headerRow).headerCells) {
        if (!cell.isEmpty())
            columns.append(cell);
    }
    // When the chosen header row has no text at all, the sheet's own column names are returned as
    // they stand, untrimmed.
    return columns.isEmpty() ? ref->sheet.headers : columns;
}

void CertificateNotifier::autoMapVariables()
{
    if (!state().selectedSheetRef)
        return;
    using certificate_placeholders::normalizedName;
    const QStringList columns = columnList();
    // Parallel to columns: matching runs on the normalised names, but the mapping stores
    // columns[match], the spelling under which the data rows keep their values.
    QStringList normalizedColumns;
    for (const auto& column : columns)
        normalizedColumns.append(normalizedName(column));

    // Starting from the current mappings lets a variable without a match keep its old column. A
    // variable that does match is written again, even if its column was picked by hand.
    CertificateVariableMappings mappings = state().variableMappings;
    for (const auto& variable : state().template_.variableNames()) {
        const QString wanted = normalizedName(variable);
        // Equality over every column first, so "Nomor_Sertifikat" finds
        // "Nomor Sertifikat" rather than an earlier "No" that it contains.
        qsizetype match = normalizedColumns.indexOf(wanted);
        // Containment is tried in both directions and the first column in sheet order wins: "nama"
        // is found in "namapeserta", and "namapeserta" also accepts a column "nama". An empty
        // wanted name is left out because every text contains it.
        if (match < 0 && !wanted.isEmpty()) {
            for (qsizetype i = 0; i < normalizedColumns.size(); ++i) {
                const QString& column = normalizedColumns[i];
                // An empty normalised name (a "#" column) would contain every variable.
                if (!column.isEmpty() && (column.contains(wanted) || wanted.contains(column))) {
                    match = i;
                    break;
                }
            }
        }
        if (match >= 0)
            mappings.insert(variable, columns[match]);
    }
    setState(state().copyWith({.variableMappings = std::move(mappings)}));
}

void CertificateNotifier::setExportConfig(const CertificateExportConfig& config)
{
    setState(state().copyWith({.exportConfig = config}));
}

std::optional<QString> CertificateNotifier::currentExcelDirectory() const
{
    const auto& ref = state().selectedSheetRef;
    if (!ref || ref->file.filePath.isEmpty())
        return std::nullopt;
    // This takes the directory part of the stored path without looking at the disk, so a relative
    // path gives a relative folder.
    return QFileInfo(ref->file.filePath).path();
}

QCoro::Task<CertificatePdfResult> CertificateNotifier::startExport()
{
    // m_runService marks a run that has not returned, cancelled or not. The refusal goes only to
    // the caller, as the state belongs to the run in progress.
    if (m_runService)
        co_return failedResult(QStringLiteral("Ekspor sebelumnya masih berjalan."));

    QList<CertificateRowValues> rows = getAvailableDataRows();
    // This failure is also put in the state, but isExporting is not raised, so there is nothing to
    // wind down.
    if (rows.isEmpty()) {
        CertificatePdfResult failed = failedResult(QStringLiteral("Silakan pilih berkas Excel dan pastikan terdapat baris data peserta."));
        setState(state().copyWith({.exportResult = failed}));
        co_return failed;
    }

    setState(state().copyWith({
        .isExporting = true,
        .exportProgress = 0.0,
        .exportStatusMessage = QStringLiteral("Menyiapkan render sertifikat..."),
        .clearExportResult = true,
    }));

    // Each run has a service (and so a cancel flag) of its own: a cancelled
    // run can never be revived by the next run clearing a shared flag.
    auto service = std::make_shared<CertificatePdfService>();
    // The local pointer keeps the service alive across the await even if the notifier is
    // destroyed; the member is what cancelExport and the progress callback look at.
    m_runService = service;
    m_runCancelled = false;
    QPointer<CertificateNotifier> self(this);
    // Folder, config and template are copied before the await, so edits made during the run do not
    // change the certificates being rendered.
    const std::optional<QString> excelDirectory = currentExcelDirectory();
    const CertificateExportConfig config = state().exportConfig;
    const CertificateTemplate tmpl = state().template_;

    auto onProgress = [self, service](int current, int total, const QString& message) {
        if (!self || self->m_runService != service || self->m_runCancelled)
            return; // the state already shows the cancel
        // Row 3 of 12 gives 0.25; the test on total avoids a division by zero.
        const double progress = total < 1 ? 0.0 : static_cast<double>(current) / total;
        self->setState(self->state().copyWith({.exportProgress = progress, .exportStatusMessage = message}));
    };
    QCoro::Task<CertificatePdfResult> run = service->exportCertificates(std::move(rows), excelDirectory, config, onProgress, tmpl);
    CertificatePdfResult result = co_await std::move(run);
    // The notifier can be destroyed while the export runs. From here on members are used, so in
    // that case the bare result is returned.
    if (!self)
        co_return result;
    // Cleared before the state change below, so whoever reacts to isExporting turning false
    // already finds isExportRunning() false and can start another run.
    m_runService.reset();

    QString status;
    if (result.success)
        status = QStringLiteral("Selesai!");
    else
        status = result.errorMessage.value_or(QStringLiteral("Gagal."));
    // After a cancel this replaces the interim message with the run's own outcome.
    setState(state().copyWith({.isExporting = false, .exportStatusMessage = status, .exportResult = result}));

    if (result.success) {
        const QString templateName = state().template_.name;
        ActivityRecord record;
        record.title = QStringLiteral("Ekspor ") + QString::number(result.totalCertificates) + QStringLiteral(" Sertifikat (")
            + templateName + QLatin1Char(')');
        // A single PDF is described by its file, the other case by the output folder.
        if (config.exportMode == CertificateExportMode::singlePdf)
            record.description = QStringLiteral("Berkas PDF gabungan dibuat di ") + result.outputPath.value_or(QString());
        else
            record.description = QStringLiteral("Berkas sertifikat dibuat di ") + result.outputDirectory.value_or(QString());
        record.outputFilePath = result.outputPath;
        record.outputDirectory = result.outputDirectory;
        record.metadata = Json::object();
        record.metadata["templateName"] = templateName.toStdString();
        record.metadata["totalCertificates"] = result.totalCertificates;
        record.metadata["exportMode"] = name(config.exportMode).toStdString();
        // Not awaited: the caller gets the export result without waiting for the history write.
        recordInHistory(historyProvider(m_scope), std::move(record));
    }
    co_return result;
}

// The service is told to stop but stays in m_runService until startExport resumes, so a new export
// is refused until then although isExporting is already false. m_runCancelled keeps late progress
// reports from overwriting the cancel message.
void CertificateNotifier::cancelExport()
{
    if (m_runService) {
        m_runService->cancel();
        m_runCancelled = true;
    }
    setState(state().copyWith({.isExporting = false, .exportStatusMessage = QStringLiteral("Ekspor dibatalkan.")}));
}

} // namespace vorda
