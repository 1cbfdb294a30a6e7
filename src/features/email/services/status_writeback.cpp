/*
 * Turns the outcome of a mail run into table cells, both for the source sheet and for a separate
 * report. buildStatusWriteback works on the loaded table in memory and returns a plan: the filled
 * table, the positions of the status and time columns, and the column count from before any were
 * added. That plan then goes, with the unchanged loaded table, to writeStatusInPlace or
 * writeStatusCopy, which both hand the file work to patchStatusColumns and differ only in the
 * output path. buildDeliveryReport is independent of the plan and reads the recipients and the
 * template directly.
 */
#include "features/email/services/status_writeback.h"

#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "core/services/excel_service.h"
#include "features/email/services/email_service.h"
#include "features/email/services/status_patch.h"

namespace vorda {

namespace {

const QString kDefaultStatusColumn = QStringLiteral("Status_Kirim_Email");
const QString kDefaultTimeColumn = QStringLiteral("Waktu_Kirim_Email");

// The first recipient of each row number.
QHash<int, const EmailRecipientItem*> recipientsByRow(const QList<EmailRecipientItem>& recipients)
{
    // The values point into the caller's list, so the map may be used only while that list lives
    // and stays unchanged. buildStatusWriteback drops it before returning.
    QHash<int, const EmailRecipientItem*> byRow;
    byRow.reserve(recipients.size());
    for (const auto& r : recipients)
        if (!byRow.contains(r.rowIndex))
            byRow.insert(r.rowIndex, &r);
    return byRow;
}

// A null recipient means that no recipient has this row number, and it reads the same as a pending
// one.
QString statusCellText(const EmailRecipientItem* r, const ExcelStatusWritebackConfig& config)
{
    if (!r)
        return QStringLiteral("-");
    switch (r->status) {
    case EmailSendStatus::pending:
        return QStringLiteral("-");
    case EmailSendStatus::sending:
        return QStringLiteral("SEDANG MENGIRIM");
    case EmailSendStatus::success: {
        const QString t = config.successText.trimmed();
        return t.isEmpty() ? QStringLiteral("TERKIRIM") : t;
    }
    // A blank prefix and a missing or empty message each have their own fallback: with neither set
    // the cell reads "GAGAL: Error", with "ERR" and "timeout" it reads "ERR: timeout".
    case EmailSendStatus::failed: {
        const QString p = config.failedPrefix.trimmed();
        const QString message = r->errorMessage && !r->errorMessage->isEmpty() ? *r->errorMessage : QStringLiteral("Error");
        return (p.isEmpty() ? QStringLiteral("GAGAL") : p) + QStringLiteral(": ") + message;
    }
    case EmailSendStatus::skipped:
        return r->errorMessage && !r->errorMessage->isEmpty() ? QStringLiteral("DILEWATI: ") + *r->errorMessage
                                                               : QStringLiteral("DILEWATI");
    }
    return QStringLiteral("-");
}

QString reportStatusText(EmailSendStatus status)
{
    switch (status) {
    case EmailSendStatus::pending:
        return QStringLiteral("Menunggu");
    case EmailSendStatus::sending:
        return QStringLiteral("Sedang Mengirim");
    case EmailSendStatus::success:
        return QStringLiteral("Berhasil");
    case EmailSendStatus::failed:
        return QStringLiteral("Gagal");
    case EmailSendStatus::skipped:
        return QStringLiteral("Dilewati");
    }
    return {};
}

} // namespace

QString writebackTimeText(const QDateTime& value)
{
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

StatusWriteback buildStatusWriteback(const TableData& loaded, const QList<EmailRecipientItem>& recipients,
                                     const ExcelStatusWritebackConfig& config)
{
    StatusWriteback out;
    QStringList headers = loaded.headers;
    // Taken before any header is appended, so a column index at or above it marks an added column.
    // With 5 loaded headers and both names new, status becomes 5 and time 6.
    out.originalColumnCount = int(headers.size());
    const QString newName = config.newColumnName.trimmed().isEmpty() ? kDefaultStatusColumn : config.newColumnName.trimmed();
    bool existingColumn = false;
    if (config.isNewColumn) {
        // Asking for a new column whose name is already in the sheet reuses that column instead of
        // adding a second one, and its cells then count as earlier results below.
        out.statusColumn = int(headers.indexOf(newName));
        if (out.statusColumn < 0) {
            headers.append(newName);
            out.statusColumn = int(headers.size() - 1);
        } else {
            existingColumn = true;
        }
    } else {
        // The lookup is exact and case-sensitive. A name that is empty or no longer found falls
        // through to appending a column.
        if (!config.existingColumnName.isEmpty())
            out.statusColumn = int(headers.indexOf(config.existingColumnName));
        if (out.statusColumn < 0) {
            headers.append(newName); // appended even when a header of that name exists
            out.statusColumn = int(headers.size() - 1);
        } else {
            existingColumn = true;
        }
    }
    if (config.includeTimestamp) {
        const QString timeName = config.timestampColumnName.trimmed().isEmpty() ? kDefaultTimeColumn
                                                                                : config.timestampColumnName.trimmed();
        out.timeColumn = int(headers.indexOf(timeName));
        if (out.timeColumn < 0) {
            headers.append(timeName);
            out.timeColumn = int(headers.size() - 1);
        }
    }
    const QHash<int, const EmailRecipientItem*> byRow = recipientsByRow(recipients);
    QList<Row> rows;
    rows.reserve(loaded.rows.size());
    for (qsizetype p = 0; p < loaded.rows.size(); ++p) {
        Row row = loaded.rows[p];
        // Short rows are filled up to the header count first, since the writes below index the
        // status and time columns directly.
        while (row.size() < headers.size())
            row.append(CellValue());
        // Recipient row numbers start at 1 for the first data row, while p starts at 0.
        const EmailRecipientItem* r = byRow.value(int(p + 1), nullptr);
        // A row the run did not send or fail keeps what an earlier run wrote there.
        const bool reached = r
            && (r->status == EmailSendStatus::success || r->status == EmailSendStatus::failed
                || r->status == EmailSendStatus::sending);
        // With an existing column, a pending recipient leaves an earlier "TERKIRIM" in place, but
        // an empty cell gets "-". In an added column nothing can be kept, so each row gets a text.
        if (!(!reached && existingColumn && !row[out.statusColumn].toText().isEmpty()))
            row[out.statusColumn] = CellValue::text(statusCellText(r, config));
        // Only a success with a time touches the time cell, so a failed row keeps the time of an
        // earlier success. An invalid date formats to an empty text and is not written either.
        if (out.timeColumn >= 0 && r && r->status == EmailSendStatus::success && r->sentAt) {
            const QString time = writebackTimeText(*r->sentAt);
            if (!time.isEmpty())
                row[out.timeColumn] = CellValue::text(time);
        }
        rows.append(std::move(row));
    }
    out.table = loaded.copyWith({.headers = headers, .rows = rows});
    return out;
}

// The copy's name keeps inner dots and the last suffix: "a.b.xlsx" becomes
// "a.b_StatusUpdated.xlsx", and a name without a suffix gets no trailing dot.
QString statusWritebackOutputPath(const SheetSourceConfig& source, const ExcelStatusWritebackConfig& config)
{
    if (config.overwriteOriginalFile)
        return source.filePath;
    const QFileInfo info(source.filePath);
    const QString suffix = info.suffix();
    const QString name = info.completeBaseName() + QStringLiteral("_StatusUpdated")
        + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
    return QDir(info.path()).filePath(name);
}

QCoro::Task<void> writeStatusInPlace(QString path, QString sheetName, int headerRowIndex, TableData loaded,
                                     StatusWriteback plan)
{
    // Copied before the call because path is moved from there, and the order in which arguments
    // are evaluated is not fixed.
    const QString output = path;
    co_await patchStatusColumns(std::move(path), output, std::move(sheetName), headerRowIndex, std::move(loaded),
                                std::move(plan));
}

QCoro::Task<void> writeStatusCopy(QString path, QString output, QString sheetName, int headerRowIndex,
                                  TableData loaded, StatusWriteback plan)
{
    co_await patchStatusColumns(std::move(path), std::move(output), std::move(sheetName), headerRowIndex,
                                std::move(loaded), std::move(plan));
}

// Gives one row per recipient in list order, numbered from 1. Each Row must list its cells in the
// order of the headers, as nothing else ties the two together.
TableData buildDeliveryReport(const QList<EmailRecipientItem>& recipients, const EmailTemplate& t)
{
    const QStringList headers{QStringLiteral("No"),
                              QStringLiteral("Baris Excel"),
                              QStringLiteral("Email Penerima"),
                              QStringLiteral("CC"),
                              QStringLiteral("BCC"),
                              QStringLiteral("Subjek"),
                              QStringLiteral("Status Pengiriman"),
                              QStringLiteral("Waktu Eksekusi"),
                              QStringLiteral("Lampiran Terkirim"),
                              QStringLiteral("Pesan Error / Keterangan")};
    const auto dashWhenEmpty = [](const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; };
    QList<Row> rows;
    rows.reserve(recipients.size());
    int number = 0;
    for (const EmailRecipientItem& r : recipients) {
        QStringList names;
        for (const QString& path : r.resolvedAttachments) {
            // Accepts both separators whatever the platform: in "C:\docs\a.pdf" the cut is 7 and
            // "a.pdf" remains. Without a separator the cut is -1, so mid(0) keeps the whole name.
            const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
            names.append(path.mid(cut + 1));
        }
        // A recipient's own CC or BCC wins as soon as it is set, even to an empty text, which then
        // shows as "-". The template is rendered with the row's data only when it is unset.
        const QString cc = r.cc ? *r.cc : EmailService::renderTemplate(t.cc, r.rowData);
        const QString bcc = r.bcc ? *r.bcc : EmailService::renderTemplate(t.bcc, r.rowData);
        QString note;
        // A set message takes precedence over the status, so a successful row can carry a note of
        // its own.
        if (r.errorMessage)
            note = *r.errorMessage;
        else
            note = r.status == EmailSendStatus::success ? QStringLiteral("Terkirim Berhasil") : QStringLiteral("-");
        rows.append(Row{CellValue::integer(++number),
                        CellValue::integer(r.rowIndex),
                        CellValue::text(r.email),
                        CellValue::text(dashWhenEmpty(cc)),
                        CellValue::text(dashWhenEmpty(bcc)),
                        CellValue::text(EmailService::renderTemplate(t.subject, r.rowData)),
                        CellValue::text(reportStatusText(r.status)),
                        CellValue::text(r.sentAt ? writebackTimeText(*r.sentAt) : QStringLiteral("-")),
                        CellValue::text(names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral("; "))),
                        CellValue::text(note)});
    }
    return TableData(QStringLiteral("Laporan Pengiriman"), headers, rows);
}

} // namespace vorda
