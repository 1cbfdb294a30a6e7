#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QList>
#include <QSet>
#include <QString>

#include "core/models/cell_value.h"

namespace vorda {

namespace formula_detail {
struct Context;
}

// Computes the values the sheet editor shows for cells whose text starts with
// "=": A1 references over the data rows (row 1 is the first data row),
// rectangular ranges as whole function arguments, a small set of functions,
// + - * / ^ with parentheses, comparisons inside IF. Never changes the matrix.
//
// A cell that names itself follows the per-path rules for circular
// references; every cell of a cycle of two or more cells gives "#CIRCULAR!"
// at once. Each cell is computed at most once per evaluateMatrix call;
// chains are followed in dependency order, so their length costs no stack.
// Nesting deeper than a fixed limit (parentheses, signs, calls, references)
// gives "#VALUE!" for the cell, as does a path walk for evaluateCell's caller
// set that exceeds a work budget.
class FormulaEvaluatorService {
public:
    FormulaEvaluatorService() = delete;

    using Matrix = QList<Row>;
    using Coordinate = std::pair<qint64, qint64>; // zero-based row, column

    // Every cell replaced by its value; same shape.
    static Matrix evaluateMatrix(const Matrix& matrix);
    // One value, given the upper-case names of the cells under evaluation.
    static CellValue evaluateCell(const Matrix& matrix, const CellValue& value, const QSet<QString>& visiting);

    // (0, 0) gives A1; (4, 27) gives AB5.
    static QString getCellCoordinate(qint64 row, qint64 column);
    // Trimmed, any letter case; none unless letters then digits. A column
    // beyond the 64-bit range lies outside every matrix.
    static std::optional<Coordinate> parseCellCoordinate(const QString& text);
    // Every cell of the rectangle, row by row. Empty unless two cell names
    // joined by one ":"; also empty for a rectangle of more than
    // kMaxRangeCells cells (functions clamp ranges to the matrix instead).
    static QList<Coordinate> parseRange(const QString& text);
    static constexpr qint64 kMaxRangeCells = 1 << 20;

    // The evaluator's numeric reading: commas read as decimal points.
    static std::optional<double> _toDouble(const CellValue& value);
    // Integer when whole and within 64 bits, else rounded to 4 decimals;
    // "#NUM!" for NaN and infinities.
    static CellValue _formatNumber(double value);
    static QList<QString> _splitArguments(const QString& text);
    static QList<QString> _tokenize(const QString& text);
    static QString _cleanQuotes(const QString& text);

    // How deep references, calls and parentheses may nest, and how many cell
    // visits one cell's evaluation may take inside a cycle.
    static constexpr int kMaxDepth = 160;
    static constexpr qint64 kWorkBudget = 20000;
};

// The values of one matrix kept between edits: after a change of plain
// values only the formulas that depend on them are recomputed, and only when
// their value is asked for (a view asks for the cells it shows). Any other
// change (a formula, the shape) starts over. Values equal evaluateMatrix's.
class FormulaSession {
public:
    using Matrix = FormulaEvaluatorService::Matrix;

    FormulaSession();
    ~FormulaSession();
    FormulaSession(const FormulaSession&) = delete;
    FormulaSession& operator=(const FormulaSession&) = delete;

    // Rows are compared by identity first, then cell by cell.
    void setMatrix(const Matrix& matrix);
    // The computed value of a cell; the empty text outside the matrix.
    CellValue value(qint64 row, qint64 col);

private:
    std::unique_ptr<formula_detail::Context> m_context;
    bool m_built = false;
};

} // namespace vorda
