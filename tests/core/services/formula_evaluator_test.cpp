/*
 * Checks the spreadsheet formula evaluator against fixed answers, against a second evaluator
 * written here, and against its own session form. A table of small sheets fixes the expected value
 * of one cell per case. Random sheets go to both evaluateMatrix() and LiteralEvaluator, and
 * CycleMap picks out the cells on or behind a ring, where the two follow different rules. Further
 * tests cover long chains, deep nesting, rings, name and range parsing and the numeric locale.
 * Last, a FormulaSession that is handed edited sheets must match a fresh evaluateMatrix(). Nearly
 * all results are compared as describe() strings, which carry the kind as well as the value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <functional>
#include <random>

#include <QRegularExpression>

#include "core/services/formula_evaluator_service.h"

using namespace vorda;
using Eval = FormulaEvaluatorService;

namespace {

CellValue t(const char* text)
{
    return CellValue::text(QString::fromUtf8(text));
}

// A sheet written as rows of texts; "#int:5" and "#real:2.5" make numbers.
Eval::Matrix sheet(std::initializer_list<std::initializer_list<const char*>> rows)
{
    Eval::Matrix m;
    for (const auto& row : rows) {
        Row r;
        for (const char* cell : row) {
            // The prefixes are cut by length, 5 characters for "#int:" and 6 for "#real:". A
            // number that does not parse becomes 0 without a word, so a typing slip in a case
            // shows up only as a wrong result.
            const QString s = QString::fromUtf8(cell);
            if (s.startsWith(u"#int:"))
                r.push_back(CellValue::integer(s.mid(5).toLongLong()));
            else if (s.startsWith(u"#real:"))
                r.push_back(CellValue::real(s.mid(6).toDouble()));
            else
                r.push_back(CellValue::text(s));
        }
        m.push_back(r);
    }
    return m;
}

// "i:5" for the integer 5, "r:2.5" for a real, "t:..." for a text.
std::string describe(const CellValue& v)
{
    // The prefix makes the kind part of every comparison: integer 2 is "i:2" and real 2.0 is
    // "r:2.0", so a result of the right size but the wrong kind still fails.
    switch (v.kind()) {
    case CellValue::Kind::Integer:
        return "i:" + std::to_string(v.integerValue());
    case CellValue::Kind::Real:
        // Reals are shown through the cell's own toText(), not std::to_string, so the expected
        // strings also fix the text form, such as "r:9.9999e+24".
        return "r:" + v.toText().toStdString();
    case CellValue::Kind::Boolean:
        return v.booleanValue() ? "b:true" : "b:false";
    // Error results are plain texts here: a circular cell reads "t:#CIRCULAR!" and an empty result
    // is just "t:".
    default:
        return "t:" + v.toText().toStdString();
    }
}

// One sheet and the single cell of it to look at. row and col count from 0, and expected is
// written in the form describe() gives.
struct FormulaCase {
    const char* name;
    Eval::Matrix matrix;
    int row;
    int col;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages.
// Without it the struct would be dumped as raw bytes.
std::ostream& operator<<(std::ostream& os, const FormulaCase& c)
{
    return os << c.name;
}

class FormulaCases : public testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaCases, CellValueAsTheRulesSay)
{
    // The whole sheet is evaluated although one cell is checked, so a case can also show how that
    // cell is affected by cycles elsewhere in the sheet.
    const FormulaCase& c = GetParam();
    const auto result = Eval::evaluateMatrix(c.matrix);
    // Stops the test on a wrong row count, since the at() calls below need the row to exist.
    ASSERT_EQ(result.size(), c.matrix.size());
    EXPECT_EQ(describe(result.at(c.row).at(c.col)), c.expected) << "formula "
                                                                 << c.matrix.at(c.row).at(c.col).toText().toStdString();
}

// Cell A1 is at (0, 0). Most cases put the formula in the last column of row 0.
INSTANTIATE_TEST_SUITE_P(
    Evaluator, FormulaCases,
    testing::Values(
        // references and circularity on a path
        FormulaCase{"SelfReferenceIsCircular", sheet({{"=A1"}}), 0, 0, "t:#CIRCULAR!"},
        FormulaCase{"SelfReferenceInArithmeticCountsZero", sheet({{"=A1+1"}}), 0, 0, "i:1"},
        FormulaCase{"RangeHoldingItselfSumsZero", sheet({{"#int:1"}, {"=SUM(A1:A3)"}, {"#int:3"}}), 1, 0, "i:0"},
        FormulaCase{"RangeHoldingItselfConcatIsCircular", sheet({{"1"}, {"=CONCAT(A1:A3)"}, {"3"}}), 1, 0,
                    "t:#CIRCULAR!"},
        FormulaCase{"RangeHoldingItselfCountaIsOne", sheet({{"1"}, {"=COUNTA(A1:A3)"}, {"3"}}), 1, 0, "i:1"},
        // A cycle of two or more cells is circular at once, wherever a walk would start.
        FormulaCase{"TwoCellCycle", sheet({{"=B1+1", "=A1+10"}}), 0, 0, "t:#CIRCULAR!"},
        FormulaCase{"TwoCellCycleOtherCell", sheet({{"=B1+1", "=A1+10"}}), 0, 1, "t:#CIRCULAR!"},
        FormulaCase{"CycleThroughARange", sheet({{"=SUM(B1:C1)", "#int:1", "=A1"}}), 0, 2, "t:#CIRCULAR!"},
        FormulaCase{"BelowACycleReadsItsText", sheet({{"=B1", "=A1", "=CONCAT(A1, \"!\")"}}), 0, 2,
                    "t:#CIRCULAR!!"},
        FormulaCase{"ChainThroughPlainCells", sheet({{"#int:2", "=A1*3", "=B1+A1"}}), 0, 2, "i:8"},
        FormulaCase{"LowerCaseNames", sheet({{"#int:1", "#int:2"}, {"#int:3", "=sum(a1:b1)+0"}}), 1, 1, "i:0"},
        FormulaCase{"LowerCaseFunctionCall", sheet({{"#int:1", "#int:2"}, {"#int:3", "=sum(a1:b1, a2)"}}), 1, 1,
                    "i:6"},
        FormulaCase{"OutsideMatrixIsEmpty", sheet({{"=Z99"}}), 0, 0, "t:"},
        FormulaCase{"OverflowingColumnLettersAreOutside", sheet({{"#int:4", "=AAAAAAAAAAAAAAAA1+1"}}), 0, 1, "i:1"},
        FormulaCase{"RowDigitsTooManyReadAsRowOne", sheet({{"#int:4", "=A99999999999999999999999+1"}}), 0, 1, "i:5"},
        FormulaCase{"TextHoldingNumberReferenced", sheet({{"12", "=A1*2"}}), 0, 1, "i:24"},
        FormulaCase{"CommaDecimalReferenced", sheet({{"1,5", "=A1*2"}}), 0, 1, "i:3"},
        FormulaCase{"DotThousandsCommaDecimalIsNoNumber", sheet({{"1.234,5", "=A1+1"}}), 0, 1, "i:1"},
        FormulaCase{"TinyValueReferencedAsPlainDecimal", sheet({{"#real:0.0000001", "=A1*1000000"}}), 0, 1, "r:0.1"},
        FormulaCase{"SpacesBeforeEqualsMakeAFormula", sheet({{"  =2+3"}}), 0, 0, "i:5"},
        FormulaCase{"NumberStaysNumber", sheet({{"#int:7"}}), 0, 0, "i:7"},
        // arithmetic and number output
        FormulaCase{"Precedence", sheet({{"=2+3*4"}}), 0, 0, "i:14"},
        FormulaCase{"Parentheses", sheet({{"=(2+3)*4"}}), 0, 0, "i:20"},
        FormulaCase{"MissingClosingParenAccepted", sheet({{"=(2+3*4"}}), 0, 0, "i:14"},
        FormulaCase{"LeftoverTokensIgnored", sheet({{"=1+2)+5"}}), 0, 0, "i:3"},
        FormulaCase{"UnaryMinusBindsTight", sheet({{"=-2*3"}}), 0, 0, "i:-6"},
        FormulaCase{"LeftToRightSubtraction", sheet({{"=10-4-3"}}), 0, 0, "i:3"},
        FormulaCase{"WholeRealIsInteger", sheet({{"=2.5*2"}}), 0, 0, "i:5"},
        FormulaCase{"FourDecimals", sheet({{"=1/3"}}), 0, 0, "r:0.3333"},
        FormulaCase{"FractionRoundedToWholeStaysReal", sheet({{"=2.00001"}}), 0, 0, "r:2.0"},
        FormulaCase{"NaNIsNum", sheet({{"=NaN"}}), 0, 0, "t:#NUM!"},
        FormulaCase{"DivisionByZeroGivesText", sheet({{"=1/0"}}), 0, 0, "t:1/0"},
        FormulaCase{"DivisionByEmptyCellGivesText", sheet({{"#int:5", "", "=A1/B1"}}), 0, 2, "t:A1/B1"},
        FormulaCase{"WordsCountZero", sheet({{"=abc+2"}}), 0, 0, "i:2"},
        FormulaCase{"DoubleQuotedText", sheet({{"=\"hello world\""}}), 0, 0, "t:hello world"},
        FormulaCase{"SingleQuotedText", sheet({{"='x'"}}), 0, 0, "t:x"},
        FormulaCase{"EmptyFormula", sheet({{"="}}), 0, 0, "t:"},
        FormulaCase{"HugeWholeStaysReal", sheet({{"=99999999999999999999*99999"}}), 0, 0, "r:9.9999e+24"},
        FormulaCase{"BigWholeStaysReal", sheet({{"=10000000000000*1000000000000"}}), 0, 0, "r:1e+25"},
        FormulaCase{"Int64EdgeIsInteger", sheet({{"=9007199254740992"}}), 0, 0, "i:9007199254740992"},
        // power
        FormulaCase{"Power", sheet({{"=2^3"}}), 0, 0, "i:8"},
        FormulaCase{"PowerBeforeTimes", sheet({{"=2*3^2"}}), 0, 0, "i:18"},
        FormulaCase{"PowerLeftAssociative", sheet({{"=2^3^2"}}), 0, 0, "i:64"},
        FormulaCase{"UnaryMinusBeforePower", sheet({{"=-2^2"}}), 0, 0, "i:4"},
        FormulaCase{"NegativeExponent", sheet({{"=2^-1"}}), 0, 0, "r:0.5"},
        FormulaCase{"PowerNaNIsNum", sheet({{"=(-8)^0.5"}}), 0, 0, "t:#NUM!"},
        // functions
        FormulaCase{"Sum", sheet({{"#int:1", "2", "x", "=SUM(A1:C1)"}}), 0, 3, "i:3"},
        FormulaCase{"SumNothingIsZero", sheet({{"=SUM()"}}), 0, 0, "i:0"},
        FormulaCase{"SumMixedPieces", sheet({{"#int:1", "=SUM(A1, 2*3, \"4\")"}}), 0, 1, "i:11"},
        FormulaCase{"SumTimesTwoIsZero", sheet({{"#int:1"}, {"#int:2"}, {"#int:3"}, {"=SUM(A1:A3)*2"}}), 3, 0, "i:0"},
        FormulaCase{"TwoSumsAreOneCall", sheet({{"#int:4"}, {"#int:5"}, {"=SUM(A1)+SUM(A2)"}}), 2, 0, "i:4"},
        FormulaCase{"Average", sheet({{"#int:1", "#int:2", "=AVERAGE(A1:B1)"}}), 0, 2, "r:1.5"},
        FormulaCase{"AvgAlias", sheet({{"#int:2", "#int:4", "=AVG(A1:B1)"}}), 0, 2, "i:3"},
        FormulaCase{"AverageOfNothing", sheet({{"", "", "", "", "=AVERAGE(A1:D1)"}}), 0, 4, "t:#DIV/0!"},
        FormulaCase{"Count", sheet({{"#int:1", "a", "2,5", "=COUNT(A1:C1)"}}), 0, 3, "i:2"},
        FormulaCase{"CountaSkipsBlank", sheet({{"#int:1", "  ", "a", "=COUNTA(A1:C1)"}}), 0, 3, "i:2"},
        FormulaCase{"Min", sheet({{"#int:3", "#real:-1.5", "=MIN(A1:B1)"}}), 0, 2, "r:-1.5"},
        FormulaCase{"MaxOfNothingIsZero", sheet({{"", "", "", "", "=MAX(A1:D1)"}}), 0, 4, "i:0"},
        FormulaCase{"RoundHalfUp", sheet({{"=ROUND(2.345, 2)"}}), 0, 0, "r:2.35"},
        FormulaCase{"RoundNegativeDigits", sheet({{"=ROUND(1234, -2)"}}), 0, 0, "i:1200"},
        FormulaCase{"RoundWithoutDigits", sheet({{"#real:2.6", "=ROUND(A1)"}}), 0, 1, "i:3"},
        FormulaCase{"RoundNothing", sheet({{"=ROUND()"}}), 0, 0, "t:#VALUE!"},
        FormulaCase{"RoundBinaryHalf", sheet({{"=ROUND(1.005, 2)"}}), 0, 0, "i:1"},
        FormulaCase{"RoundHalfAwayFromZero", sheet({{"=ROUND(-2.5)"}}), 0, 0, "i:-3"},
        FormulaCase{"AbsOfText", sheet({{"=ABS(\"x\")"}}), 0, 0, "t:#VALUE!"},
        FormulaCase{"Abs", sheet({{"#int:-4", "=ABS(A1)"}}), 0, 1, "i:4"},
        FormulaCase{"Trim", sheet({{"  a b  ", "=TRIM(A1)"}}), 0, 1, "t:a b"},
        FormulaCase{"Upper", sheet({{"abc", "=UPPER(A1)"}}), 0, 1, "t:ABC"},
        FormulaCase{"Lower", sheet({{"AbC", "=LOWER(A1)"}}), 0, 1, "t:abc"},
        FormulaCase{"UpperOfNumberTextForm", sheet({{"#real:3", "=UPPER(A1)"}}), 0, 1, "t:3.0"},
        FormulaCase{"Concatenate", sheet({{"a", "#int:1", "=CONCATENATE(A1, B1, \"-\", \"z\")"}}), 0, 2, "t:a1-z"},
        FormulaCase{"CommaInsideQuotesStaysInPiece", sheet({{"=CONCAT(\"a,b\", \"c\")"}}), 0, 0, "t:a,bc"},
        FormulaCase{"UnknownFunctionIsArithmetic", sheet({{"=FOO(1)"}}), 0, 0, "i:0"},
        // IF and its conditions
        FormulaCase{"IfNumberGreater", sheet({{"#int:12", "=IF(A1>10, \"big\", \"small\")"}}), 0, 1, "t:big"},
        FormulaCase{"IfTextNumberGreater", sheet({{"12", "=IF(A1>10, \"big\", \"small\")"}}), 0, 1, "t:big"},
        FormulaCase{"IfTextCompareIgnoresCase", sheet({{"Lunas", "=IF(A1=\"LUNAS\", 1, 0)"}}), 0, 1, "i:1"},
        FormulaCase{"IfNotEqualText", sheet({{"a", "=IF(A1<>\"b\", \"yes\", \"no\")"}}), 0, 1, "t:yes"},
        FormulaCase{"IfOrderingOnTextIsFalse", sheet({{"b", "=IF(A1>\"a\", \"yes\", \"no\")"}}), 0, 1, "t:no"},
        FormulaCase{"IfUnquotedWordIsZero", sheet({{"#int:0", "=IF(A1=abc, \"yes\", \"no\")"}}), 0, 1, "t:yes"},
        FormulaCase{"IfTwoCharOperatorWins", sheet({{"#int:5", "=IF(A1>=5, \"yes\", \"no\")"}}), 0, 1, "t:yes"},
        FormulaCase{"IfBareTrueText", sheet({{"TRUE", "=IF(A1, 1, 2)"}}), 0, 1, "i:1"},
        FormulaCase{"IfBareOne", sheet({{"#int:1", "=IF(A1, 1, 2)"}}), 0, 1, "i:1"},
        FormulaCase{"IfBareOtherIsFalse", sheet({{"yes", "=IF(A1, 1, 2)"}}), 0, 1, "i:2"},
        FormulaCase{"IfMissingElseIsEmpty", sheet({{"=IF(1>2, 5)"}}), 0, 0, "t:"},
        FormulaCase{"IfTooFewPieces", sheet({{"=IF(1>2)"}}), 0, 0, "t:#VALUE!"},
        FormulaCase{"IfNaNNotEqualIsTrue", sheet({{"NaN", "=IF(A1!=1, \"ne\", \"eq\")"}}), 0, 1, "t:ne"},
        FormulaCase{"IfNested", sheet({{"#int:5", "=IF(A1>3, IF(A1>4, \"a\", \"b\"), \"c\")"}}), 0, 1, "t:a"},
        FormulaCase{"IfBranchArithmetic", sheet({{"#int:5", "=IF(A1>3, A1*2, 0)"}}), 0, 1, "i:10"},
        // robustness
        FormulaCase{"HugeRangeIsClamped", sheet({{"#int:2", "#int:3", "=SUM(A1:XFD1048576)"}}), 0, 2, "i:0"},
        FormulaCase{"HugeRangeOutsideItself", sheet({{"#int:2", "#int:3"}, {"=SUM(A1:ZZZ1)"}}), 1, 0, "i:5"}));

// A literal evaluator kept in the test: follows every reference again,
// exactly as the rules are written, with no memo. The service must agree.
class LiteralEvaluator {
public:
    // Keeps only a reference, so the matrix must outlive this object. Number reading, number
    // output, argument splitting, tokens and ranges come from the service's own helpers. Agreement
    // therefore checks how references, functions and operators are followed, not those helpers,
    // which the table and CellNamesAndRanges exercise.
    explicit LiteralEvaluator(const Eval::Matrix& m)
        : m_matrix(m)
    {
    }

    // Entry point, and the step follow() comes back to for each reference. The caller must have
    // put the cell's own name in visiting, or a self reference is noticed one round late. A value
    // that is no formula is returned untouched, so an integer stays an integer.
    CellValue cell(const CellValue& value, QSet<QString> visiting)
    {
        // Trimmed before the test for "=", so "  =2+3" counts as a formula.
        const QString text = value.toText().trimmed();
        if (!text.startsWith(u'='))
            return value;
        return expression(text.mid(1).trimmed(), visiting);
    }

private:
    CellValue at(qint64 r, qint64 c) const
    {
        // A name outside the sheet, such as D9 on three rows, reads as empty text and not as an
        // error. Negative indexes land here too, because A0 parses to row -1.
        if (r < 0 || c < 0 || r >= m_matrix.size() || c >= m_matrix.at(r).size())
            return CellValue::text(QString());
        return m_matrix.at(r).at(c);
    }
    static bool isName(const QString& s)
    {
        static const QRegularExpression re(QStringLiteral("^[A-Za-z]+[0-9]+$"));
        return re.match(s).hasMatch();
    }
    // Goes one reference deeper. visiting is a copy, so a name stays marked only along this path:
    // in "=A1+A1" the second A1 is followed afresh and is not taken for a cycle. The coordinate is
    // used without a test, so upper must be a name that parses, in capitals to match the entries
    // already in the set.
    CellValue follow(const QString& upper, QSet<QString> visiting)
    {
        const auto coord = Eval::parseCellCoordinate(upper);
        visiting.insert(upper);
        return cell(at(coord->first, coord->second), visiting);
    }
    // Tries the forms in a fixed order: a call, then a lone cell name, then arithmetic. A call
    // name not handled here, or any other text, falls through to arithmetic().
    CellValue expression(const QString& raw, const QSet<QString>& visiting)
    {
        const QString e = raw.trimmed();
        if (e.isEmpty())
            return CellValue::text(QString());
        // The inner part is greedy and runs to the last ")". "SUM(A1)+SUM(A2)" is thus one SUM
        // call with the single piece "A1)+SUM(A2". With A1 = 4 that piece becomes
        // "4.000000)+SUM(...", where the parser stops at ")", and the answer is 4, as the case
        // TwoSumsAreOneCall expects.
        static const QRegularExpression fn(QStringLiteral("^([A-Za-z]+)\\((.*)\\)$"));
        const auto m = fn.match(e);
        if (m.hasMatch()) {
            const QString name = m.captured(1).toUpper();
            const QString inner = m.captured(2);
            if (name == u"SUM" || name == u"COUNT" || name == u"COUNTA" || name == u"CONCAT") {
                const QList<CellValue> values = list(inner, visiting);
                double sum = 0;
                qint64 count = 0, counta = 0;
                QString joined;
                for (const auto& v : values) {
                    // Values without a numeric reading are skipped by SUM and COUNT, not treated
                    // as errors: 1, "2" and "x" sum to 3 and count as 2.
                    if (auto d = Eval::_toDouble(v)) {
                        sum += *d;
                        ++count;
                    }
                    if (!v.isBlank())
                        ++counta;
                    joined += v.toText();
                }
                if (name == u"SUM")
                    return Eval::_formatNumber(sum);
                if (name == u"COUNT")
                    return CellValue::integer(count);
                if (name == u"COUNTA")
                    return CellValue::integer(counta);
                return CellValue::text(joined);
            }
            if (name == u"IF") {
                QList<QString> p = Eval::_splitArguments(inner);
                // A condition alone is too little: "IF(1>2)" is a value error, while "IF(1>2, 5)"
                // is accepted and gives empty text for the absent third piece.
                if (p.size() < 2)
                    return CellValue::text(QStringLiteral("#VALUE!"));
                for (auto& x : p)
                    x = x.trimmed();
                // Only the chosen branch is evaluated, so references in the other one are not
                // followed. CycleMap differs here, as it takes names from both branches.
                const QString chosen = condition(p[0], visiting) ? p[1] : (p.size() > 2 ? p[2] : QString());
                return chosen.isEmpty() ? CellValue::text(QString()) : single(chosen, visiting);
            }
        }
        // A lone name hands on the cell's value with its kind, so "=A1" can give a text. Meeting a
        // name already on the path is an error here, whereas the same name inside arithmetic
        // counts as 0: in A1, "=A1" is circular but "=A1+1" is 1.
        if (isName(e)) {
            const QString upper = e.toUpper();
            if (visiting.contains(upper))
                return CellValue::text(QStringLiteral("#CIRCULAR!"));
            return follow(upper, visiting);
        }
        return arithmetic(e, visiting);
    }
    // Evaluates one piece of an IF, either a branch or one side of the condition. A name keeps its
    // cell's value and kind, and anything else goes through expression(), so IF calls can nest.
    CellValue single(const QString& text, const QSet<QString>& visiting)
    {
        const QString s = text.trimmed();
        if (isName(s)) {
            if (visiting.contains(s.toUpper()))
                return CellValue::text(QStringLiteral("#CIRCULAR!"));
            return follow(s.toUpper(), visiting);
        }
        return expression(s, visiting);
    }
    bool condition(const QString& c, const QSet<QString>& visiting)
    {
        // The two-character operators must come first in the alternation. Otherwise "A1>=5" would
        // match ">" and leave "=5" as the right side.
        static const QRegularExpression op(QStringLiteral("(>=|<=|!=|<>|=|>|<)"));
        const auto m = op.match(c);
        // Without an operator only the exact texts "1", "true" and "TRUE" hold. Other values, such
        // as 2 or "yes", are false.
        if (!m.hasMatch()) {
            const CellValue v = single(c, visiting);
            return v.toText() == u"1" || v.toText() == u"true" || v.toText() == u"TRUE";
        }
        const auto a = Eval::_toDouble(single(c.left(m.capturedStart(1)), visiting));
        const auto b = Eval::_toDouble(single(c.mid(m.capturedEnd(1)), visiting));
        if (a && b) {
            const QString o = m.captured(1);
            if (o == u">")
                return *a > *b;
            if (o == u"<")
                return *a < *b;
            if (o == u"=")
                return *a == *b;
            // The last arm serves both "!=" and "<>". A NaN differs from every number, so "NaN !=
            // 1" is true here.
            return o == u">=" ? *a >= *b : o == u"<=" ? *a <= *b : *a != *b;
        }
        return false; // the random sheets compare numbers only
    }
    // Gathers the arguments of a call as values, one for each cell of a range. If any name is
    // already on the path, everything gathered so far is dropped and the list is just
    // "#CIRCULAR!". For A1:A3 read from A2, SUM then gives 0, COUNTA 1 and CONCAT the error text.
    QList<CellValue> list(const QString& inner, const QSet<QString>& visiting)
    {
        // Anchored at both ends, so only a piece that is nothing but a range is expanded.
        // "A1:A3*2" would go to expression() instead.
        static const QRegularExpression range(QStringLiteral("^[A-Za-z]+[0-9]+:[A-Za-z]+[0-9]+$"));
        QList<CellValue> out;
        for (const QString& raw : Eval::_splitArguments(inner)) {
            const QString p = raw.trimmed();
            if (range.match(p).hasMatch()) {
                for (const auto& [r, c] : Eval::parseRange(p)) {
                    // Names built from coordinates are in capitals, the same form the visiting set
                    // holds, so "a2" and "A2" are one cell to the cycle check.
                    const QString name = Eval::getCellCoordinate(r, c);
                    if (visiting.contains(name))
                        return {CellValue::text(QStringLiteral("#CIRCULAR!"))};
                    out.push_back(follow(name, visiting));
                }
            } else if (isName(p)) {
                if (visiting.contains(p.toUpper()))
                    return {CellValue::text(QStringLiteral("#CIRCULAR!"))};
                out.push_back(follow(p.toUpper(), visiting));
            } else {
                // Quoted texts, sums and nested calls end up here. An empty piece, as between the
                // commas of "1,,2", gives an empty text.
                out.push_back(expression(p, visiting));
            }
        }
        return out;
    }
    // Works in two passes: cell names are first replaced by their numbers in the text, then the
    // resulting string is parsed by recursive descent. With A1 = 2, "A1*3+1" becomes
    // "2.000000*3+1" and gives 7.
    CellValue arithmetic(const QString& e, const QSet<QString>& visiting)
    {
        // Tested before any name is replaced, so a quoted text such as "A1" is returned as written
        // and not looked up.
        if (e.size() > 1 && e.startsWith(u'"') && e.endsWith(u'"'))
            return CellValue::text(e.mid(1, e.size() - 2));
        static const QRegularExpression token(QStringLiteral("\\b([A-Za-z]+[0-9]+)\\b"));
        QString out;
        qsizetype last = 0;
        auto it = token.globalMatch(e);
        while (it.hasNext()) {
            const auto m = it.next();
            out += e.mid(last, m.capturedStart(1) - last);
            last = m.capturedEnd(1);
            const QString name = m.captured(1).toUpper();
            // A name on the current path counts as 0 and does not end the evaluation. In A1,
            // "=A1+1" becomes "0+1".
            if (visiting.contains(name)) {
                out += u'0';
                continue;
            }
            const auto d = Eval::_toDouble(follow(name, visiting));
            // Fixed notation keeps exponents such as "1e-07" out of the text to be parsed. Six
            // decimals are enough for the random sheets, which are built from whole numbers. The
            // table's 0.0000001 would turn into 0.000000 here, so this evaluator must not be used
            // for such values. Texts and errors count as 0.
            out += d ? QString::number(*d, 'f', 6) : QStringLiteral("0");
        }
        out += e.mid(last);
        out.remove(u' ');
        const QList<QString> tokens = Eval::_tokenize(out);
        qsizetype pos = 0;
        bool divZero = false;
        // The three functions call one another, so they are declared together and captured by
        // reference. All must be assigned before expr() runs. pos is shared and only moves
        // forward, which is what makes the parse end.
        std::function<double()> expr, term, factor;
        factor = [&]() -> double {
            if (pos >= tokens.size())
                return 0;
            const QString tok = tokens[pos++];
            if (tok == u"(") {
                const double v = expr();
                // A missing ")" is accepted: "(2+3*4" simply runs out of tokens and gives 14.
                if (pos < tokens.size() && tokens[pos] == u")")
                    ++pos;
                return v;
            }
            // The sign applies to the next factor only, so "-2*3" is (-2)*3. It also reads a
            // negative value put in after an operator: 5 minus a cell of -3 is "5--3", which gives
            // 8.
            if (tok == u"-")
                return -factor();
            bool ok = false;
            const double v = tok.toDouble(&ok);
            // A word that is no number counts as 0, so "abc+2" is 2.
            return ok ? v : 0;
        };
        term = [&]() -> double {
            double v = factor();
            while (pos < tokens.size() && (tokens[pos] == u"*" || tokens[pos] == u"/")) {
                const bool times = tokens[pos++] == u"*";
                const double r = factor();
                // A zero divisor does not stop the parse. The quotient is taken as 0 and the flag
                // makes the whole formula come back as text further down.
                if (!times && r == 0)
                    divZero = true;
                // Equal operators are taken from left to right because v gathers the result so
                // far: 12/2*3 is 18. expr() does the same for "+" and "-", so 10-4-3 is 3.
                v = times ? v * r : (r == 0 ? 0 : v / r);
            }
            return v;
        };
        expr = [&]() -> double {
            double v = term();
            while (pos < tokens.size() && (tokens[pos] == u"+" || tokens[pos] == u"-")) {
                const bool plus = tokens[pos++] == u"+";
                const double r = term();
                v = plus ? v + r : v - r;
            }
            return v;
        };
        // Tokens still left after this call are ignored: "1+2)+5" stops at the ")" and gives 3.
        const double v = expr();
        // The text given back has no "=": "=1/0" yields "1/0".
        if (divZero)
            return CellValue::text(e);
        return Eval::_formatNumber(v);
    }

    const Eval::Matrix& m_matrix;
};

// Which formula cells of a small sheet lie on a cycle of two or more cells,
// and which reach one: every cell name and range a formula's text holds is
// an edge, as the evaluator sees them.
class CycleMap {
public:
    // Builds a table of which formula can reach which, then marks the rings from it. A cell's
    // index is row * cols + column, with cols taken from the first row, so all rows must have the
    // same length.
    explicit CycleMap(const Eval::Matrix& m)
    {
        const int rows = int(m.size());
        const int cols = rows ? int(m[0].size()) : 0;
        m_cols = cols;
        const int n = rows * cols;
        std::vector<std::vector<char>> reach(std::size_t(n), std::vector<char>(std::size_t(n), 0));
        std::vector<char> formula(std::size_t(n), 0);
        const QRegularExpression cellRe(QStringLiteral("\\b([A-Za-z]+[0-9]+)\\b"));
        const QRegularExpression rangeRe(QStringLiteral("\\b([A-Za-z]+[0-9]+):([A-Za-z]+[0-9]+)\\b"));
        // Names that do not parse or lie outside the sheet add no edge, as they can never lead
        // back to a formula.
        const auto edge = [&](int from, std::optional<Eval::Coordinate> to) {
            if (to && to->first >= 0 && to->first < rows && to->second >= 0 && to->second < cols)
                reach[std::size_t(from)][std::size_t(to->first * cols + to->second)] = 1;
        };
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const QString text = m[r][c].toText().trimmed();
                if (!text.startsWith(u'='))
                    continue;
                const int id = r * cols + c;
                formula[std::size_t(id)] = 1;
                // This pass also finds both corners of a range. The next one adds the cells
                // between them: "A1:C1" gives A1 and C1 here and B1 below.
                for (auto it = cellRe.globalMatch(text); it.hasNext();)
                    edge(id, Eval::parseCellCoordinate(it.next().captured(1)));
                for (auto it = rangeRe.globalMatch(text); it.hasNext();) {
                    const auto match = it.next();
                    for (const auto& cell : Eval::parseRange(match.captured(1) + u':' + match.captured(2)))
                        edge(id, cell);
                }
            }
        }
        // Plain cells have no edges of their own, so a path into one ends there. Clearing these
        // edges leaves only links from formula to formula.
        for (int v = 0; v < n; ++v)
            for (int w = 0; w < n; ++w)
                if (!formula[std::size_t(w)])
                    reach[std::size_t(v)][std::size_t(w)] = 0;
        // Transitive closure by Warshall's method. The middle cell k must be the outermost loop,
        // or longer paths would be missed. A padded sheet has 3 * 43 = 129 cells, which makes
        // about 2.1 million steps.
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (reach[std::size_t(i)][std::size_t(k)] && reach[std::size_t(k)][std::size_t(j)])
                        reach[std::size_t(i)][std::size_t(j)] = 1;
        m_ring.assign(std::size_t(n), 0);
        m_readsRing.assign(std::size_t(n), 0);
        // Two different cells that reach each other share a ring. i != j leaves out a cell that
        // names only itself, which the evaluator does not treat as a ring: "=A1+1" in A1 is 1.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j && reach[std::size_t(i)][std::size_t(j)] && reach[std::size_t(j)][std::size_t(i)])
                    m_ring[std::size_t(i)] = 1;
        // Cells on a ring reach its other members and get this mark too, so callers that want only
        // the cells behind a ring must ask onRing() first.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (m_ring[std::size_t(j)] && reach[std::size_t(i)][std::size_t(j)])
                    m_readsRing[std::size_t(i)] = 1;
    }
    bool onRing(int r, int c) const { return m_ring[std::size_t(r * m_cols + c)]; }
    bool readsARing(int r, int c) const { return m_readsRing[std::size_t(r * m_cols + c)]; }

private:
    int m_cols = 0;
    std::vector<char> m_ring;
    std::vector<char> m_readsRing;
};

// Random small sheets of integers and formulas over + - * and the
// functions, with many references among few cells: cycles, shared
// references and chains all occur.
TEST(FormulaEvaluator, AgreesWithALiteralEvaluatorOnRandomSheets)
{
    // The fixed seed gives the same build the same sheets on each run, so a failing round number
    // can be found again.
    std::mt19937 rng(20260115);
    // "a2" checks that small letters name the same cell as "A2". D9 lies below the three rows in
    // every round, so it checks reading outside the sheet and ranges that stick out of it.
    const char* names[] = {"A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3", "C3", "a2", "D9"};
    auto ref = [&]() { return QString::fromLatin1(names[rng() % std::size(names)]); };
    // Without padding formulas are most cells; padded with plain values they are few.
    for (int round = 0; round < 400; ++round) {
        // Odd rounds get 40 extra plain columns, from D onwards.
        const int padding = round % 2 ? 40 : 0;
        Eval::Matrix m;
        for (int r = 0; r < 3; ++r) {
            Row row;
            for (int c = 0; c < 3; ++c) {
                // Three numbers in ten give a plain integer from 0 to 8, and each of the other
                // seven gives one formula shape. None of the shapes divides, so the values stay
                // whole.
                const int kind = int(rng() % 10);
                QString f;
                if (kind < 3) {
                    row.push_back(CellValue::integer(qint64(rng() % 9)));
                    continue;
                }
                switch (kind) {
                case 3:
                    // The two-argument arg() fills %1 and %2 in one go, and the second call fills
                    // the lowest marker left, which is %3.
                    f = QStringLiteral("=%1+%2*%3").arg(ref(), ref()).arg(rng() % 4);
                    break;
                case 4:
                    f = QStringLiteral("=SUM(%1:%2, %3)").arg(ref(), ref(), ref());
                    break;
                case 5:
                    f = QStringLiteral("=%1").arg(ref());
                    break;
                case 6:
                    f = QStringLiteral("=IF(%1>%2, %3, %4-1)").arg(ref(), ref(), ref(), ref());
                    break;
                case 7:
                    f = QStringLiteral("=COUNTA(%1:%2)").arg(ref(), ref());
                    break;
                case 8:
                    f = QStringLiteral("=CONCAT(%1, %2)").arg(ref(), ref());
                    break;
                default:
                    f = QStringLiteral("=(%1-%2)*(%3+1)").arg(ref(), ref(), ref());
                    break;
                }
                row.push_back(CellValue::text(f));
            }
            for (int c = 0; c < padding; ++c)
                row.push_back(CellValue::integer(c));
            m.push_back(row);
        }
        const auto fast = Eval::evaluateMatrix(m);
        LiteralEvaluator literal(m);
        const CycleMap cycles(m);
        // Only the first three columns are compared, as the padding holds plain numbers.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const QString name = Eval::getCellCoordinate(r, c);
                if (cycles.onRing(r, c)) {
                    // Every member of a ring must show the error, whichever cell is evaluated
                    // first. LiteralEvaluator is not asked, because its answer depends on where
                    // the walk starts.
                    ASSERT_EQ(describe(fast[r][c]), "t:#CIRCULAR!") << "round " << round << " cell " << name.toStdString();
                    continue;
                }
                // Cells that read a ring see "#CIRCULAR!" where a path walk sees numbers.
                if (cycles.readsARing(r, c))
                    continue;
                // The cell's own name starts the path, which is how a self reference is noticed at
                // the first step.
                const CellValue expected = literal.cell(m[r][c], {name});
                ASSERT_EQ(describe(fast[r][c]), describe(expected))
                    << "round " << round << " cell " << name.toStdString() << " formula "
                    << m[r][c].toText().toStdString();
            }
        }
    }
}

double secondsOf(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(FormulaEvaluator, LongChainsNeedNoStackAndFinish)
{
    // forward names the row above, so going from the top each value is ready when needed. backward
    // names the row below, so B1 waits for 19999 others and a recursive walk would go that deep.
    // Both add up 20000 ones.
    constexpr int n = 20000;
    Eval::Matrix forward, backward;
    for (int r = 0; r < n; ++r) {
        forward.push_back({CellValue::integer(1),
                           CellValue::text(r == 0 ? QStringLiteral("=A1") : QStringLiteral("=B%1+A%2").arg(r).arg(r + 1))});
        backward.push_back({CellValue::integer(1), CellValue::text(r == n - 1 ? QStringLiteral("=A%1").arg(n)
                                                                              : QStringLiteral("=B%1+1").arg(r + 2))});
    }
    Eval::Matrix a, b;
    const double seconds = secondsOf([&] {
        a = Eval::evaluateMatrix(forward);
        b = Eval::evaluateMatrix(backward);
    });
    EXPECT_EQ(describe(a.at(n - 1).at(1)), "i:20000");
    EXPECT_EQ(describe(b.at(0).at(1)), "i:20000");
    EXPECT_LT(seconds, 20.0); // a generous bound: the point is that it ends
}

TEST(FormulaEvaluator, RepeatedReferencesAreComputedOnce)
{
    // Each column doubles the one before by naming it twice: 2^40 paths literally.
    Row row{CellValue::integer(1)};
    for (int c = 1; c < 40; ++c) {
        const QString prev = Eval::getCellCoordinate(0, c - 1);
        row.push_back(CellValue::text(QStringLiteral("=%1+%1").arg(prev)));
    }
    const auto result = Eval::evaluateMatrix({row});
    // Column c holds 2^c, so the last one, c = 39, is 2^39 = 549755813888.
    EXPECT_EQ(describe(result.at(0).at(39)), "i:549755813888");
}

TEST(FormulaEvaluator, NestingPastTheLimitIsAValueError)
{
    // Builds three formulas that nest in different ways, by parentheses, by minus signs and by
    // calls, since each must meet the limit on its own. All three are worth 1 at an even depth,
    // where the minus signs cancel out.
    const auto nested = [](int depth) {
        QString calls = QStringLiteral("1");
        for (int i = 0; i < depth; ++i)
            calls = QStringLiteral("ABS(") + calls + u')';
        return QList<CellValue>{
            CellValue::text(QStringLiteral("=") + QString(depth, u'(') + QStringLiteral("1") + QString(depth, u')')),
            CellValue::text(QStringLiteral("=") + QString(depth, u'-') + QStringLiteral("1")),
            CellValue::text(QStringLiteral("=") + calls)};
    };
    // Together with the depth of 100 below, this fixes only that the limit lies between 100 and
    // 700. It can move within that span without touching the test.
    for (const int depth : {700, 10000}) {
        const auto result = Eval::evaluateMatrix({nested(depth)});
        for (const CellValue& value : result[0])
            EXPECT_EQ(describe(value), "t:#VALUE!") << depth;
    }
    const auto shallow = Eval::evaluateMatrix({nested(100), {CellValue::text(QStringLiteral("=((2))"))}});
    EXPECT_EQ(describe(shallow[0][0]), "i:1");
    EXPECT_EQ(describe(shallow[0][1]), "i:1");
    EXPECT_EQ(describe(shallow[0][2]), "i:1");
    EXPECT_EQ(describe(shallow[1][0]), "i:2");
}

TEST(FormulaEvaluator, DenseCycleIsCircularAtOnce)
{
    // Ten cells that all name each other: 10! paths for a literal walk.
    Row row;
    for (int c = 0; c < 10; ++c) {
        QStringList others;
        for (int o = 0; o < 10; ++o)
            if (o != c)
                others << Eval::getCellCoordinate(0, o);
        row.push_back(CellValue::text(QStringLiteral("=") + others.join(u'+') + QStringLiteral("+1")));
    }
    Row below;
    // No cell of the first row names A2, so it stands behind the ring and not on it. It is
    // calculated as usual, with A1 counted as 0.
    below.push_back(CellValue::text(QStringLiteral("=A1*2")));
    const auto result = Eval::evaluateMatrix({row, below});
    EXPECT_EQ(describe(result[0][0]), "t:#CIRCULAR!");
    EXPECT_EQ(describe(result[0][9]), "t:#CIRCULAR!");
    EXPECT_EQ(describe(result[1][0]), "i:0"); // "#CIRCULAR!" has no numeric reading
}

// The shape that once took the editor seconds for its first rows: each row
// names the next, the last names the first.
TEST(FormulaEvaluator, ALongRingIsCircularInOnePass)
{
    constexpr int n = 20000;
    Eval::Matrix ring;
    // Row r names the A cell one row down plus its own B cell. The last row names A1 instead,
    // which closes the ring over all 20000 rows.
    for (int r = 0; r < n; ++r)
        ring.push_back({CellValue::text(QStringLiteral("=A%1+B%2").arg(r == n - 1 ? 1 : r + 2).arg(r + 1)),
                        CellValue::integer(r)});
    const auto result = Eval::evaluateMatrix(ring);
    EXPECT_EQ(describe(result[0][0]), "t:#CIRCULAR!");
    EXPECT_EQ(describe(result[n - 1][0]), "t:#CIRCULAR!");
    // The session is asked cell by cell, as opposed to the single pass above, and must find the
    // same ring.
    FormulaSession session;
    session.setMatrix(ring);
    for (int r = 0; r < 40; ++r)
        EXPECT_EQ(describe(session.value(r, 0)), "t:#CIRCULAR!");
}

TEST(FormulaEvaluator, CellNamesAndRanges)
{
    EXPECT_EQ(Eval::getCellCoordinate(0, 0), QStringLiteral("A1"));
    // Column letters count A to Z as 0 to 25 and go on with AA as 26, so 27 is AB. There are 26 +
    // 26 * 26 = 702 names of one or two letters, which makes 701 the last of them, ZZ, and 702 the
    // first of three letters.
    EXPECT_EQ(Eval::getCellCoordinate(4, 27), QStringLiteral("AB5"));
    EXPECT_EQ(Eval::getCellCoordinate(0, 701), QStringLiteral("ZZ1"));
    EXPECT_EQ(Eval::getCellCoordinate(0, 702), QStringLiteral("AAA1"));
    EXPECT_EQ(Eval::parseCellCoordinate(QStringLiteral(" b3 ")), Eval::Coordinate(2, 1));
    // A0 is a well-formed name whose row comes out as -1, so it counts as outside the sheet. "3B"
    // and "A1B" are no names at all and give no value.
    EXPECT_EQ(Eval::parseCellCoordinate(QStringLiteral("A0")), Eval::Coordinate(-1, 0));
    EXPECT_FALSE(Eval::parseCellCoordinate(QStringLiteral("3B")));
    EXPECT_FALSE(Eval::parseCellCoordinate(QStringLiteral("A1B")));
    const QList<Eval::Coordinate> expected{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    // The corners may come in either order, and the cells are listed row by row from the top left.
    EXPECT_EQ(Eval::parseRange(QStringLiteral("B2:A1")), expected);
    EXPECT_TRUE(Eval::parseRange(QStringLiteral("A1:B2:C3")).isEmpty());
    // This range spans 16384 columns by 1048576 rows, about 17 billion cells. It yields no cells
    // at all instead of a shortened list, which is why the table expects SUM over it to be 0.
    EXPECT_TRUE(Eval::parseRange(QStringLiteral("A1:XFD1048576")).isEmpty()); // capped
    // An empty piece between commas is kept, but one after the last comma is dropped.
    EXPECT_EQ(Eval::_splitArguments(QStringLiteral("a,,b,")), (QList<QString>{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    // Commas inside parentheses or quotes do not split. The space after a comma stays in the
    // piece, so callers have to trim.
    EXPECT_EQ(Eval::_splitArguments(QStringLiteral("f(1,2), \"x,y\"")),
              (QList<QString>{QStringLiteral("f(1,2)"), QStringLiteral(" \"x,y\"")}));
    EXPECT_TRUE(Eval::_splitArguments(QString()).isEmpty());
}

TEST(FormulaEvaluator, EvaluateCellHonoursTheGivenSet)
{
    // A1 is 5 and B1 is 5*2 = 10, so "=B1+1" gives 11 as long as nothing is marked as being
    // evaluated.
    const Eval::Matrix m = sheet({{"#int:5", "=A1*2"}});
    EXPECT_EQ(describe(Eval::evaluateCell(m, t("=B1+1"), {})), "i:11");
    // B1 already under evaluation: counts as 0 here, and A1 through B1 too.
    EXPECT_EQ(describe(Eval::evaluateCell(m, t("=B1+1"), {QStringLiteral("B1")})), "i:1");
    // The mark works through B1: A1 counts as 0, B1 becomes 0*2 = 0 and the result is 1. In the
    // SUM below, one marked cell makes the whole range circular, so B1 adds nothing either.
    EXPECT_EQ(describe(Eval::evaluateCell(m, t("=B1+1"), {QStringLiteral("A1")})), "i:1");
    EXPECT_EQ(describe(Eval::evaluateCell(m, t("=SUM(A1:B1)"), {QStringLiteral("A1")})), "i:0");
    EXPECT_EQ(describe(Eval::evaluateCell(m, CellValue::integer(7), {})), "i:7");
}

TEST(FormulaEvaluator, NumberReadingIgnoresTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale() call may overwrite the string the pointer refers
    // to.
    const std::string saved = previous ? previous : "C";
    // The second locale is tried only if the first is not installed. The setting holds for the
    // whole process, so it has to be put back.
    const bool switched = std::setlocale(LC_NUMERIC, "id_ID.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const auto result = Eval::evaluateMatrix(sheet({{"1,5", "1.234,5", "=A1*3", "=B1+1", "=1/4"}}));
    // Restored before the checks and the skip below, so no way out of this test leaves the other
    // tests with a comma as decimal sign.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(describe(result[0][2]), "r:4.5");
    // "1.234,5" has no numeric reading, so the cell counts as 0 and the sum is 1, whatever the
    // locale says about separators.
    EXPECT_EQ(describe(result[0][3]), "i:1");
    EXPECT_EQ(describe(result[0][4]), "r:0.25");
    // The checks above run in any case. The skip only reports that they ran without a
    // comma-decimal locale.
    if (!switched)
        GTEST_SKIP() << "no comma-decimal locale installed (locales package)";
}

// A session that follows edits gives what a full evaluation of the edited
// matrix gives, cell for cell, also inside cycles and through ranges.
TEST(FormulaSession, AfterEditsEqualsAFullEvaluation)
{
    std::mt19937 rng(77);
    const char* names[] = {"A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3", "C3", "D1"};
    auto ref = [&]() { return QString::fromLatin1(names[rng() % std::size(names)]); };
    for (int round = 0; round < 150; ++round) {
        Eval::Matrix m;
        for (int r = 0; r < 3; ++r) {
            Row row;
            for (int c = 0; c < 4; ++c) {
                switch (rng() % 6) {
                case 0:
                    row.push_back(CellValue::text(QStringLiteral("=%1+%2").arg(ref(), ref())));
                    break;
                case 1:
                    // The two-argument arg() puts the same name at both places of each marker. The
                    // text starts with "SUM(" and ends with ")", so by the greedy rule it is one
                    // call whose piece is not a plain range, although ranges stand inside it.
                    row.push_back(CellValue::text(QStringLiteral("=SUM(%1:%2)*0+SUM(%1:%2)").arg(ref(), ref())));
                    break;
                case 2:
                    row.push_back(CellValue::text(QStringLiteral("=COUNTA(%1:%2)").arg(ref(), ref())));
                    break;
                default:
                    row.push_back(CellValue::integer(qint64(rng() % 9)));
                }
            }
            m.push_back(row);
        }
        // One session lives through all six edits of a round, so values learned before an edit are
        // there to go stale.
        FormulaSession session;
        session.setMatrix(m);
        for (int edit = 0; edit < 6; ++edit) {
            // Look at a few cells first, so some values are known before the edit.
            for (int k = 0; k < 3; ++k)
                session.value(rng() % 3, rng() % 4);
            const int r = int(rng() % 3), c = int(rng() % 4);
            Row row = m[r];
            // One edit in four writes a formula, which can close a ring or open one up. The others
            // write a number, often over a formula that further cells depend on.
            row[c] = rng() % 4 == 0 ? CellValue::text(QStringLiteral("=%1*2").arg(ref())) : CellValue::integer(rng() % 9);
            m[r] = row;
            // The session gets the whole edited sheet and no word on which cell changed, so it has
            // to work out by itself which known values no longer hold.
            session.setMatrix(m);
            // The full evaluation serves as the reference, so this test shows that the two ways
            // agree. Whether the values themselves are right is left to the tests above.
            const auto full = Eval::evaluateMatrix(m);
            for (int rr = 0; rr < 3; ++rr)
                for (int cc = 0; cc < 4; ++cc)
                    ASSERT_EQ(describe(session.value(rr, cc)), describe(full[rr][cc]))
                        << "round " << round << " edit " << edit << " cell " << rr << "," << cc;
        }
    }
}

} // namespace
