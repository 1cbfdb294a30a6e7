#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "features/certificate/models/certificate_row_values.h"

// The placeholder rule of certificate texts, shared by the PDF output, the
// canvas and the properties panel so they all fill and list names alike.
namespace vorda::certificate_placeholders {

// Fills every "{name}" from the row; a name that finds nothing stays as
// written, braces included. Inserted values are not searched again.
QString _interpolate(const QString& text, const CertificateRowValues& row);

// Exact key, then case-insensitive, then on lower-case letters and digits
// alone; the first key in column order wins. An empty name finds nothing.
std::optional<QString> _lookupValue(const CertificateRowValues& row, const QString& name);

// The trimmed, non-empty placeholder names of a text, left to right.
QStringList names(const QString& text);

// Lower case with everything but a-z and 0-9 removed.
QString normalizedName(const QString& name);

} // namespace vorda::certificate_placeholders
