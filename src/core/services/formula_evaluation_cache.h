#pragma once

#include <QList>

#include "core/models/cell_value.h"

namespace vorda {

// Keeps the evaluated form of the last matrix it was given, so a view asks
// for computed values as often as it likes and pays only when the rows change.
// Rows are compared by identity: the editor never changes a row in place, it
// puts a new one in its slot.
class FormulaEvaluationCache {
public:
    // The matrix with every formula cell computed (FormulaEvaluatorService).
    const QList<Row>& evaluate(const QList<Row>& rows);

private:
    QList<Row> m_input;
    QList<Row> m_output;
    bool m_valid = false;
};

} // namespace vorda
