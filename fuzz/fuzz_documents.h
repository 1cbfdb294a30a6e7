#pragma once

#include <QByteArray>
#include <QString>

namespace vorda::fuzz {

// Like fuzz_checks.h: each runs one input and gives what went wrong, or an
// empty text; a VordaError is a clean refusal. Shared with the regression test.

// Template file bytes: the bounded parser, the template's reading, and its
// JSON form reading back as the same template.
QString checkTemplateInput(const QByteArray& bytes);

// Formula cells: lines are rows, tabs separate cells (at most 12 × 12). The
// whole-matrix values must equal what an incremental session gives.
QString checkFormulaInput(const QByteArray& bytes);

// Presentation bytes: an input starting with "PK" is the package itself;
// anything else is slide XML, then slide relationships, presentation.xml and
// a picture, separated by lines "--part--", made into a package.
QString checkPptxInput(const QByteArray& bytes);

} // namespace vorda::fuzz
