#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "features/certificate/models/certificate_element.h"
#include "features/certificate/models/certificate_page_config.h"
#include "features/certificate/models/certificate_row_values.h"
#include "features/certificate/models/certificate_template.h"

// The decisions of the studio's toolbar and panels that need no window.
namespace vorda::certificate_panels {

// The template name with path and shell characters and spaces as "_", then the
// extension; a name that leaves nothing usable becomes "Template".
QString exportFileName(const QString& templateName, const QString& extension);

// "115%": the zoom level in whole percent, halves away from zero.
QString zoomText(double zoomLevel);

// The list index a layer row dragged from display row `oldDisplay` lands on
// when dropped at `dropPosition` (0…n, counted before the lift).
int layerDropTarget(int elementCount, int oldDisplay, int dropPosition);

// A millimetre field's text: a finite number ≥ 0, else none.
std::optional<double> parseMillimetres(const QString& text);
// The arrows: ±5 from the built value, kept within 2…500.
double arrowStep(double builtValue, bool up);

// The template's variables, then the usual names, then the sheet's header
// cells, without repeats.
QStringList suggestedVariableNames(const CertificateTemplate& tmpl, const QStringList& headerCells);

// "A4 (297 x 210 mm)", "Letter (279 x 216 mm)" or "Kustom".
QString paperText(CertificatePaperSize paper);
// "Landscape (Mendatar)" or "Portrait (Tegak)".
QString orientationText(CertificateOrientation orientation);
// paper • orientation • n elemen
QString templateSummary(const CertificateTemplate& tmpl);
// "Terakhir disimpan: dd/MM/yyyy HH:mm"
QString savedAtText(const QDateTime& updatedAt);

// The shown fit: the lower-cased imageFit when it is contain, cover or fill, else contain.
QString shownImageFit(const QString& imageFit);

// The style control after a press on bold (or italic): at most one stays selected.
struct TextStyle {
    bool bold = false;
    bool italic = false;
};
TextStyle pressStyle(TextStyle current, bool boldPressed);

// x (horizontal) or y (vertical) that centres the element on the page; not clamped.
double centredPosition(const CertificateElement& element, const CertificatePageConfig& page, bool horizontal);

// The verification address for the QR preset chip: the one host, "/{nosertifikat}".
QString verificationPresetPattern();

// The QR preview card's text: the pattern filled by the shared lookup, else
// the variable's value; empty when neither gives anything.
QString qrPreviewText(const CertificateElement& element, const CertificateRowValues& row);

// The photo status card's two lines.
struct PhotoStatus {
    bool found = false;
    QString title;
    QString status;
};
PhotoStatus photoStatus(const CertificateElement& element, const CertificateRowValues& row,
                        const std::optional<QString>& excelDirectory);

} // namespace vorda::certificate_panels
