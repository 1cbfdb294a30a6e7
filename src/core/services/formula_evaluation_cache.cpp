/*
 * Passes rows to the formula session when their list changed, and answers cell values from that
 * session.
 */
#include "core/services/formula_evaluation_cache.h"

namespace vorda {

void FormulaEvaluationCache::setRows(const QList<Row>& rows)
{
    // m_rows shares the list's data, so that address cannot be reused by another list meanwhile.
    if (m_set && m_rows.constData() == rows.constData() && m_rows.size() == rows.size())
        return;
    m_rows = rows;
    m_set = true;
    m_session.setMatrix(rows);
}

CellValue FormulaEvaluationCache::value(qint64 row, qint64 col)
{
    return m_session.value(row, col);
}

} // namespace vorda
