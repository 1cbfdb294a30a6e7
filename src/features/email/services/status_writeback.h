#pragma once

#include <optional>

#include <QList>
#include <QString>

#include <QCoroTask>

#include "core/models/sheet_source_config.h"
#include "core/models/table_data.h"
#include "features/email/models/email_recipient_item.h"
#include "features/email/models/email_template.h"
#include "features/email/models/excel_status_writeback_config.h"

namespace vorda {

// The loaded table with its status (and time) column filled for every data row.
struct StatusWriteback {
    TableData table;
    int statusColumn = -1;
    int timeColumn = -1; // -1: no time column
    int originalColumnCount = 0;
};

StatusWriteback buildStatusWriteback(const TableData& loaded, const QList<EmailRecipientItem>& recipients,
                                     const ExcelStatusWritebackConfig& config);

// The source itself, or "<base>_StatusUpdated.<ext>" beside it.
QString statusWritebackOutputPath(const SheetSourceConfig& source, const ExcelStatusWritebackConfig& config);

// Local "2026-03-05 14:07:09".
QString writebackTimeText(const QDateTime& value);

// Writes the plan's header, status and time cells into the source file in
// place: a workbook keeps every other cell, sheet, style and part; a CSV
// file keeps its rows above the header, blank records, delimiter, "sep="
// line and byte-order mark. Gives up (raises VordaError) when the file no
// longer has the loaded header or row count. Atomic.
QCoro::Task<void> writeStatusInPlace(QString path, QString sheetName, int headerRowIndex, TableData loaded,
                                     StatusWriteback plan);
// The same patch of the source's bytes, written to `output` instead (the
// "_StatusUpdated" copy); the source is left as it is.
QCoro::Task<void> writeStatusCopy(QString path, QString output, QString sheetName, int headerRowIndex,
                                  TableData loaded, StatusWriteback plan);

// The delivery report table ("Laporan Pengiriman", ten columns).
TableData buildDeliveryReport(const QList<EmailRecipientItem>& recipients, const EmailTemplate& emailTemplate);

} // namespace vorda
