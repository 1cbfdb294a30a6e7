#pragma once

#include <QList>

#include "core/models/cell_value.h"
#include "core/services/formula_evaluator_service.h"

namespace vorda {

// The computed values of the rows a view shows, kept between changes: a view
// asks for the cells it paints as often as it likes; after an edit of plain
// values only the formulas that depend on them are computed again, when asked.
// Rows are compared by identity: the editor never changes a row in place, it
// puts a new one in its slot.
class FormulaEvaluationCache {
public:
    void setRows(const QList<Row>& rows);
    // FormulaEvaluatorService's value of the cell (the empty text outside).
    CellValue value(qint64 row, qint64 col);

private:
    QList<Row> m_rows;
    bool m_set = false;
    FormulaSession m_session;
};

} // namespace vorda
