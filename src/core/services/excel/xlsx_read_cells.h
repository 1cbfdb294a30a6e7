#pragma once

#include <string_view>

#include <QString>

#include "core/models/cell_value.h"

namespace vorda::xlsx {

// Built-in number format ids that show a date or a time.
bool isBuiltinDateFormat(int numFmtId);
// A custom format code shows a date or time when it holds date or time codes
// outside quoted text, escapes and bracketed colours or locales ([h], [mm]
// and [ss] count as time codes).
bool isDateFormatCode(const QString& code);

// The value of a stored number <v> text: a date/time text under a date
// format, otherwise an integer when the text has no exponent and only zeros
// after the point (and fits 64 bits), else a real. Text that is no number is
// kept as text. Given `dateOrigin`, a date's text keeps it as its origin, in
// one block with the characters; any other value is handed back without it.
CellValue numberCell(std::string_view stored, bool dateFormat, bool date1904, std::string_view dateOrigin = {});

// Serial day count to text; days counted from 1899-12-30 (or 1904-01-01).
QString serialDateText(double serial, bool withFraction, bool date1904);

// An ISO 8601 value of a t="d" cell in the text forms of serial dates.
QString isoDateCellText(const QString& iso);

// Replaces the _xHHHH_ escapes of SpreadsheetML text (most have none: the text is handed back as it came).
QString decodeEscapes(QString text);

// The position of the quote that closes the string or sheet name opened at
// `start` (a doubled quote stays inside), or the formula's end.
qsizetype quotedEnd(const QString& formula, qsizetype start);

// Shifts the relative references of a shared formula by the given offsets.
QString shiftFormula(const QString& formula, int rowOffset, int columnOffset);

// "B12" to zero-based (row, column); false when malformed. Out-of-range
// addresses parse, so the caller can name them.
bool parseCellReference(std::string_view ref, int& row, int& column);

} // namespace vorda::xlsx
