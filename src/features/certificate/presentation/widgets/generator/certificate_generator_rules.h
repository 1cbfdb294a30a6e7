#pragma once

#include <QString>

#include "features/certificate/models/certificate_row_values.h"
#include "features/certificate/models/certificate_template.h"

namespace vorda {

struct CertificateDesignerState;

namespace certificate_generator {

// What a variable's chip says it feeds.
enum class VariableKind { photo, qr, text };

// Photo when a picture element reads the name, else QR when a QR code uses
// it in its pattern or by name, else text.
VariableKind variableKind(const CertificateTemplate& tmpl, const QString& name);

// "Nama", else "nama" (exact keys only), else "Peserta".
QString participantName(const CertificateRowValues& row);

// "Mode Pratinjau Mockup" without rows, else "n Data Siap Diterbitkan".
QString previewBadgeText(int rowCount);
// "Contoh Data" without rows, else "Baris i dari n".
QString previewPillText(int rowCount, int previewRowIndex);
bool canGoBack(int rowCount, int previewRowIndex);
bool canGoForward(int rowCount, int previewRowIndex);

enum class ExportDialogView { exporting, success, failure, noResult };
ExportDialogView exportDialogView(const CertificateDesignerState& state);
// exportProgress × 100 to the nearest whole number, then "%".
QString progressPercentText(double progress);

// The export button: rows to export and no earlier run still in flight.
bool canStartExport(int rowCount, bool runInFlight);

} // namespace certificate_generator
} // namespace vorda
