/*
 * Turns designer state into the texts, numbers and choices that the toolbar and panels show. The
 * functions keep no changing state and return their results by value, so they can be called in any
 * order. templateSummary is put together from paperText and orientationText, while qrPreviewText
 * and photoStatus both read the participant row through the shared placeholder lookup. photoStatus
 * also asks the file system about the path it resolves, so its answer can change between calls
 * with the same arguments.
 */
#include "features/certificate/presentation/widgets/designer/certificate_panel_rules.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>

#include "features/certificate/models/certificate_placeholders.h"

namespace vorda::certificate_panels {

namespace ph = certificate_placeholders;

// Swaps characters one for one, so "A/B: 1" becomes "A_B__1". The extension is appended as given
// and must bring its own dot.
QString exportFileName(const QString& templateName, const QString& extension)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>| ");
    QString name = templateName;
    for (QChar& c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = u'_';
    }
    // Nothing but dots and underscores would give a hidden or empty file name.
    const bool usable = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c != u'_' && c != u'.'; });
    if (!usable)
        name = QStringLiteral("Template");
    // Cutting before the extension is added means a long name never loses it.
    if (name.size() > 120)
        name.truncate(120);
    return name + extension;
}

QString zoomText(double zoomLevel)
{
    // 1.15 * 100 lies slightly below 115 in binary floating point; without the rounding the cast
    // would show 114%.
    return QString::number(static_cast<long long>(std::round(zoomLevel * 100))) + u'%';
}

// Display rows run opposite to list indices. With 5 elements, row 0 dropped at 3 counts as 2 once
// lifted, giving index 2; row 3 dropped at 1 needs no shift and gives index 3.
int layerDropTarget(int elementCount, int oldDisplay, int dropPosition)
{
    int drop = std::clamp(dropPosition, 0, elementCount);
    if (oldDisplay < drop)
        --drop;
    return elementCount - 1 - drop;
}

std::optional<double> parseMillimetres(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

double arrowStep(double builtValue, bool up)
{
    // A step past the range stops at its edge: 498 goes up to 500 and 4 goes down to 2.
    return std::clamp(builtValue + (up ? 5.0 : -5.0), 2.0, 500.0);
}

QStringList suggestedVariableNames(const CertificateTemplate& tmpl, const QStringList& headerCells)
{
    QStringList names;
    // The first occurrence fixes a name's place, and names differing only in case both stay.
    const auto add = [&](const QString& name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    for (const QString& name : tmpl.variableNames())
        add(name);
    for (const char* name : {"Nama", "Nomor_Sertifikat", "nosertifikat", "Foto"})
        add(QString::fromLatin1(name));
    for (const QString& cell : headerCells)
        add(cell.trimmed());
    return names;
}

QString paperText(CertificatePaperSize paper)
{
    switch (paper) {
    case CertificatePaperSize::a4:
        return QStringLiteral("A4 (297 x 210 mm)");
    case CertificatePaperSize::letter:
        return QStringLiteral("Letter (279 x 216 mm)");
    case CertificatePaperSize::custom:
        break;
    }
    return QStringLiteral("Kustom");
}

QString orientationText(CertificateOrientation orientation)
{
    return orientation == CertificateOrientation::landscape ? QStringLiteral("Landscape (Mendatar)")
                                                            : QStringLiteral("Portrait (Tegak)");
}

QString templateSummary(const CertificateTemplate& tmpl)
{
    return paperText(tmpl.pageConfig.paperSize) + QStringLiteral(" • ") + orientationText(tmpl.pageConfig.orientation)
        + QStringLiteral(" • ") + QString::number(tmpl.elements.size()) + QStringLiteral(" elemen");
}

QString savedAtText(const QDateTime& updatedAt)
{
    return QStringLiteral("Terakhir disimpan: ") + updatedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString shownImageFit(const QString& imageFit)
{
    const QString fit = imageFit.toLower();
    if (fit == u"contain" || fit == u"cover" || fit == u"fill")
        return fit;
    return QStringLiteral("contain");
}

// With both styles on, a press on bold leaves bold alone; a second press leaves neither.
TextStyle pressStyle(TextStyle current, bool boldPressed)
{
    const bool pressedOn = boldPressed ? current.bold : current.italic;
    const bool otherOn = boldPressed ? current.italic : current.bold;
    // Pressing the only selected segment empties the choice; any other press selects it alone.
    if (pressedOn && !otherOn)
        return {};
    return boldPressed ? TextStyle{true, false} : TextStyle{false, true};
}

double centredPosition(const CertificateElement& element, const CertificatePageConfig& page, bool horizontal)
{
    // A 317 mm element on a 297 mm page gets -10, overhanging equally on both sides.
    return horizontal ? (page.widthMm() - element.width) / 2 : (page.heightMm() - element.height) / 2;
}

QString verificationPresetPattern()
{
    const QString pattern = certificateVerificationQrPattern();
    // Replaces everything from the last slash on, so "base/old" becomes "base/{nosertifikat}".
    return pattern.left(pattern.lastIndexOf(u'/')) + QStringLiteral("/{nosertifikat}");
}

QString qrPreviewText(const CertificateElement& element, const CertificateRowValues& row)
{
    QString text = ph::_interpolate(element.qrPattern.trimmed(), row);
    // The variable is consulted only when the filled pattern comes out empty.
    if (text.isEmpty() && !element.variableName.isEmpty())
        text = ph::_lookupValue(row, element.variableName).value_or(QString());
    return text;
}

PhotoStatus photoStatus(const CertificateElement& element, const CertificateRowValues& row,
                        const std::optional<QString>& excelDirectory)
{
    // A missing column and an empty cell look the same from here on.
    const QString value = ph::_lookupValue(row, element.variableName).value_or(QString());
    PhotoStatus status;
    status.title = QStringLiteral("Kolom {") + element.variableName
        + (value.isEmpty() ? QStringLiteral("}: (Kosong)") : QStringLiteral("}: \"") + value + u'"');
    const std::optional<QString> path =
        element.resolveDynamicImagePath(value.isEmpty() ? std::nullopt : std::optional<QString>(value), excelDirectory);
    const QFileInfo info(path.value_or(QString()));
    // Requiring a path here is what allows *path to be read below.
    status.found = path && info.exists();
    if (status.found) {
        status.status = QStringLiteral("Ditemukan");
        const qint64 bytes = info.size();
        // The size is rounded to whole kilobytes: 1536 bytes show as 2 KB, 300 bytes as 0 KB.
        if (bytes >= 0)
            status.status += QStringLiteral(" (") + QString::number(std::llround(bytes / 1024.0)) + QStringLiteral(" KB)");
        status.status += QStringLiteral(": ") + *path;
    } else {
        status.status = value.isEmpty() ? QStringLiteral("Nilai sel kosong pada baris peserta saat ini.")
                                        : QStringLiteral("Berkas tidak ditemukan di folder foto atau berkas Excel.");
    }
    return status;
}

} // namespace vorda::certificate_panels
