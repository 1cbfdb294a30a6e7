#include "core/services/formula_evaluation_cache.h"

#include "core/services/formula_evaluator_service.h"

namespace vorda {

namespace {

bool holdsFormula(const QList<Row>& rows)
{
    for (const Row& row : rows)
        for (const CellValue& cell : row)
            if ((cell.kind() == CellValue::Kind::Text || cell.kind() == CellValue::Kind::RichText)
                && cell.textValue().trimmed().startsWith(u'='))
                return true;
    return false;
}

} // namespace

const QList<Row>& FormulaEvaluationCache::evaluate(const QList<Row>& rows)
{
    if (m_valid && m_input.constData() == rows.constData() && m_input.size() == rows.size())
        return m_output;
    m_input = rows;
    m_output = holdsFormula(rows) ? FormulaEvaluatorService::evaluateMatrix(rows) : rows;
    m_valid = true;
    return m_output;
}

} // namespace vorda
