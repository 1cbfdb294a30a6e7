#pragma once

#include <QStringView>

namespace vorda::header_detection {

// The numeric test of header detection, on a trimmed label: commas removed,
// then an optional sign and digits with an optional point (digits on at
// least one side), an optional exponent; or NaN / Infinity with an optional
// sign. Stricter than strtod (no hex, "inf" or "nan(...)") and looser than
// QString::toDouble (which refuses "Infinity").
bool isNumericLabel(QStringView label);

} // namespace vorda::header_detection
