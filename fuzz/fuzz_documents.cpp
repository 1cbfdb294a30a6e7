/*
 * Checks three document readers by rules that need no expected output: a template must survive
 * being written and read again, formulas must give the same values by two routes, and an imported
 * presentation must have a page size. Each check returns a fault text or an empty QString and
 * keeps no state for the next one. Refused input ends a template or presentation check without a
 * fault, because there is nothing left to compare. The presentation check does its work only when
 * VORDA_FUZZ_PPTX is defined.
 */
#include "fuzz_documents.h"

#include <exception>

#include <QList>

#include "core/services/formula_evaluator_service.h"
#include "core/utils/bounded_json.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/models/certificate_template.h"
#include "support/zip_fixture.h"

#ifdef VORDA_FUZZ_PPTX
#include "features/certificate/services/certificate_pptx_service.h"
#endif

namespace vorda::fuzz {

// Works in two stages: the input may be refused with a VordaError, but once a template has been
// read, its own output must be readable and equal to it.
QString checkTemplateInput(const QByteArray& bytes)
{
    Json json;
    try {
        json = parseBoundedJson(bytes);
    } catch (const VordaError&) {
        return {};
    }
    // Valid JSON that is not an object, such as [1] or 3, ends here and never reaches fromJson.
    if (!json.is_object())
        return {};
    CertificateTemplate tmpl;
    try {
        tmpl = CertificateTemplate::fromJson(json);
    } catch (const VordaError&) {
        return {};
    } catch (const std::exception& error) {
        return QStringLiteral("reading raised something other than VordaError: ") + QString::fromUtf8(error.what());
    }
    // What a template writes, it reads back as itself.
    try {
        // The written text goes through parseBoundedJson as well, so it must also stay within what
        // that parser accepts. dump() raises a json::exception for invalid UTF-8; that type
        // derives from std::exception, so its handler has to come first or the refusal would be
        // reported as a fault.
        const std::string text = tmpl.toJson().dump();
        const CertificateTemplate again = CertificateTemplate::fromJson(parseBoundedJson(QByteArray::fromStdString(text)));
        if (!(again == tmpl))
            return QStringLiteral("the written template does not read back as itself");
    } catch (const nlohmann::json::exception&) {
        // Invalid UTF-8 inside a text cannot be written: the export refuses it.
    } catch (const std::exception& error) {
        return QStringLiteral("the written template does not read back: ") + QString::fromUtf8(error.what());
    }
    return {};
}

// Fills one matrix from the text and evaluates it twice, as a whole and cell by cell through a
// session, then compares the two results.
QString checkFormulaInput(const QByteArray& bytes)
{
    FormulaEvaluatorService::Matrix matrix;
    const QString text = QString::fromUtf8(bytes);
    // split keeps empty pieces, so an empty input still gives one row with one empty cell. Lines
    // and cells past the twelfth are dropped, which bounds the work for one input.
    for (const QString& line : text.split(u'\n').mid(0, 12)) {
        Row row;
        // Rows may differ in length: "1\t2\n3" gives a row of two cells and a row of one. An empty
        // piece becomes a default CellValue, not an empty text.
        for (const QString& cell : line.split(u'\t').mid(0, 12))
            row.append(cell.isEmpty() ? CellValue() : CellValue::text(cell));
        matrix.append(row);
    }
    const FormulaEvaluatorService::Matrix values = FormulaEvaluatorService::evaluateMatrix(matrix);
    // This has to come before the loop, which uses the matrix's row numbers to index values.
    if (values.size() != matrix.size())
        return QStringLiteral("the values have another number of rows");
    FormulaSession session;
    session.setMatrix(matrix);
    for (qsizetype r = 0; r < matrix.size(); ++r) {
        if (values[r].size() != matrix[r].size())
            return QStringLiteral("a row of values has another length");
        // Asked bottom-up, so the session computes in another order than the matrix did.
        const qsizetype row = matrix.size() - 1 - r;
        // Columns run from right to left, so a 2 × 2 matrix is asked for (1,1), (1,0), (0,1) and
        // then (0,0).
        for (qsizetype c = matrix[row].size() - 1; c >= 0; --c)
            if (!(session.value(row, c) == values[row][c]))
                return QStringLiteral("the session's value of %1 differs from the matrix's")
                    .arg(FormulaEvaluatorService::getCellCoordinate(row, c));
    }
    return {};
}

#ifdef VORDA_FUZZ_PPTX
namespace {

// Gives exactly count parts for a count of 1 or more. With 4, "a\n--part--\nb" becomes "a", "b"
// and two empty parts.
QList<QByteArray> partsOf(const QByteArray& input, int count)
{
    static const QByteArray separator("\n--part--\n");
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (parts.size() < count - 1) {
        const qsizetype at = input.indexOf(separator, from);
        if (at < 0)
            break;
        parts.append(input.mid(from, at - from));
        from = at + separator.size();
    }
    // Appended after the loop, so the tail is kept whether the separators ran out or enough parts
    // were cut.
    parts.append(input.mid(from));
    // The padding lets checkPptxInput index parts[0] to parts[3] without looking at the size.
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

} // namespace

QString checkPptxInput(const QByteArray& input)
{
    QByteArray bytes = input;
    if (!input.startsWith("PK")) {
        const QList<QByteArray> parts = partsOf(input, 4);
        // The content types entry is fixed; the input fills the other four entries in the order of
        // its parts.
        bytes = test::makeZip({{QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
                               {QStringLiteral("ppt/slides/slide1.xml"), parts[0]},
                               {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), parts[1]},
                               {QStringLiteral("ppt/presentation.xml"), parts[2]},
                               {QStringLiteral("ppt/media/image1.png"), parts[3]}},
                              true);
    }
    try {
        const CertificateTemplate tmpl = CertificatePptxService::importFromPptx(bytes, std::nullopt, QStringLiteral("fuzz"), std::nullopt);
        if (tmpl.pageConfig.widthPt() <= 0 || tmpl.pageConfig.heightPt() <= 0)
            return QStringLiteral("the imported page has no size");
    } catch (const VordaError&) {
    }
    return {};
}
#else
// Keeps the declared function linkable in a build without the presentation service; it accepts any
// input unread.
QString checkPptxInput(const QByteArray&)
{
    return {};
}
#endif

} // namespace vorda::fuzz
