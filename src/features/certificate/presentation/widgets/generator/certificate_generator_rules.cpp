/*
 * Holds the generator's display decisions as plain functions of their arguments, with no widgets
 * and no stored state, so the same input gives the same answer. Row counts of zero or less mean
 * there is no data, and row indexes are zero-based until they are turned into text.
 */
#include "features/certificate/presentation/widgets/generator/certificate_generator_rules.h"

#include <cmath>

#include "features/certificate/providers/certificate_state.h"

namespace vorda::certificate_generator {

VariableKind variableKind(const CertificateTemplate& tmpl, const QString& name)
{
    // Every element is checked for a picture before any QR code is considered, so a name used by
    // both is a photo whatever the element order.
    for (const auto& e : tmpl.elements) {
        if ((e.type == CertificateElementType::imageVariable || e.type == CertificateElementType::image) && e.variableName == name)
            return VariableKind::photo;
    }
    // The braces make the match exact: "nama" is found in "{id}-{nama}" but not in
    // "{nama_lengkap}".
    const QString placeholder = QLatin1Char('{') + name + QLatin1Char('}');
    for (const auto& e : tmpl.elements) {
        if (e.type == CertificateElementType::qrCode && (e.qrPattern.contains(placeholder) || e.variableName == name))
            return VariableKind::qr;
    }
    return VariableKind::text;
}

QString participantName(const CertificateRowValues& row)
{
    if (const auto value = row.value(QStringLiteral("Nama")))
        return *value;
    if (const auto value = row.value(QStringLiteral("nama")))
        return *value;
    return QStringLiteral("Peserta");
}

QString previewBadgeText(int rowCount)
{
    if (rowCount <= 0)
        return QStringLiteral("Mode Pratinjau Mockup");
    return QString::number(rowCount) + QStringLiteral(" Data Siap Diterbitkan");
}

QString previewPillText(int rowCount, int previewRowIndex)
{
    if (rowCount <= 0)
        return QStringLiteral("Contoh Data");
    return QStringLiteral("Baris ") + QString::number(previewRowIndex + 1) + QStringLiteral(" dari ") + QString::number(rowCount);
}

bool canGoBack(int rowCount, int previewRowIndex)
{
    return rowCount > 0 && previewRowIndex >= 1;
}

bool canGoForward(int rowCount, int previewRowIndex)
{
    // With 5 rows, index 3 can still advance and index 4 cannot.
    return rowCount > 0 && previewRowIndex < rowCount - 1;
}

ExportDialogView exportDialogView(const CertificateDesignerState& state)
{
    // A running export is tested first, so a result left in the state cannot show through; the
    // missing result is ruled out before it is dereferenced.
    if (state.isExporting)
        return ExportDialogView::exporting;
    if (!state.exportResult)
        return ExportDialogView::noResult;
    return state.exportResult->success ? ExportDialogView::success : ExportDialogView::failure;
}

QString progressPercentText(double progress)
{
    // NaN and infinity become 0 because converting them to int is undefined. 0.426 gives "43%";
    // values above 1 are not capped, so 1.2 gives "120%".
    const double percent = std::isfinite(progress) ? std::round(progress * 100) : 0;
    return QString::number(static_cast<int>(percent)) + QLatin1Char('%');
}

bool canStartExport(int rowCount, bool runInFlight)
{
    return rowCount > 0 && !runInFlight;
}

} // namespace vorda::certificate_generator
