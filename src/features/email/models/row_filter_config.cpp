/*
 * Decides whether a row passes the user's filter and stores that filter as JSON. matches first
 * settles the text and emptiness tests, then sends the four ordering operators through one shared
 * comparison that prefers numbers and falls back to text. Operators are saved by name through
 * kOperatorNames, which is tied to the enum by position.
 */
#include "features/email/models/row_filter_config.h"

#include <optional>

#include <QRegularExpression>

#include "core/services/config_json.h"

namespace vorda {

namespace {

// Indexed by RowFilterOperator::Value, so the order must equal the enum's. The names are also what
// the JSON holds; renaming one changes how saved filters are read.
const char* const kOperatorNames[] = {"equals",   "notEquals",          "contains",  "notContains",     "greaterThan",
                                      "greaterThanOrEqual", "lessThan", "lessThanOrEqual", "isNotEmpty", "isEmpty"};

// Integer or decimal with an optional sign and exponent; the grammar is
// checked first because the number readers also take "inf" and "nan".
std::optional<double> readNumber(QString text)
{
    // Anchored, so the whole text must be a number: "3.", ".5" and "-1e3" pass, while "12 kg" and
    // an empty text do not.
    static const QRegularExpression grammar(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][+-]?[0-9]+)?")));
    // Runs before the grammar check, which has no comma: "1,250.5" becomes "1250.5" and passes.
    text.remove(QLatin1Char(','));
    if (!grammar.match(text).hasMatch())
        return std::nullopt;
    // Locale-independent; an overflow reads as an infinity, so order is kept.
    bool ok = false;
    return text.toDouble(&ok);
}

} // namespace

QString RowFilterOperator::name() const
{
    return QString::fromLatin1(kOperatorNames[int(m_value)]);
}

QList<RowFilterOperator> RowFilterOperator::values()
{
    QList<RowFilterOperator> all;
    // Relies on isEmpty being the last enumerator and on the values running from 0 without gaps.
    for (int i = 0; i <= int(isEmpty); ++i)
        all.append(RowFilterOperator(Value(i)));
    return all;
}

QString RowFilterOperator::label() const
{
    // Without a default case, compilers can warn when a new enumerator has no label here.
    switch (m_value) {
    case RowFilterOperator::equals:
        return QStringLiteral("Sama dengan (==)");
    case RowFilterOperator::notEquals:
        return QStringLiteral("Tidak sama dengan (!=)");
    case RowFilterOperator::contains:
        return QStringLiteral("Mengandung teks");
    case RowFilterOperator::notContains:
        return QStringLiteral("Tidak mengandung");
    case RowFilterOperator::greaterThan:
        return QStringLiteral("Lebih besar (>)");
    case RowFilterOperator::greaterThanOrEqual:
        return QStringLiteral("Lebih besar sama dengan (>=)");
    case RowFilterOperator::lessThan:
        return QStringLiteral("Lebih kecil (<)");
    case RowFilterOperator::lessThanOrEqual:
        return QStringLiteral("Lebih kecil sama dengan (<=)");
    case RowFilterOperator::isNotEmpty:
        return QStringLiteral("Tidak kosong");
    case RowFilterOperator::isEmpty:
        return QStringLiteral("Kosong / Blank");
    }
    return {};
}

RowFilterConfig RowFilterConfig::copyWith(Changes c) const
{
    RowFilterConfig f = *this;
    config_json::replace(f.isEnabled, c.isEnabled);
    config_json::replace(f.column, c.column);
    config_json::replace(f.operator_, c.operator_);
    config_json::replace(f.targetValue, c.targetValue);
    return f;
}

bool RowFilterConfig::matches(const EmailRowData& row) const
{
    // An enabled filter with a blank column lets every row through instead of blocking them all.
    if (!isEnabled || column.trimmed().isEmpty())
        return true;
    const CellValue* value = row.lookup(column);
    // A column the row lacks is treated as an empty cell, so it meets isEmpty and also notContains
    // with a non-blank target.
    const QString cell = value ? value->toText().trimmed() : QString();
    const QString target = targetValue.trimmed();
    switch (operator_) {
    case RowFilterOperator::equals:
        return cell.toLower() == target.toLower();
    case RowFilterOperator::notEquals:
        return cell.toLower() != target.toLower();
    case RowFilterOperator::contains:
        // An empty target is contained in any text, so a blank target passes every row here and
        // none under notContains.
        return cell.toLower().contains(target.toLower());
    case RowFilterOperator::notContains:
        return !cell.toLower().contains(target.toLower());
    case RowFilterOperator::isNotEmpty:
        return !cell.isEmpty();
    case RowFilterOperator::isEmpty:
        return cell.isEmpty();
    case RowFilterOperator::greaterThan:
    case RowFilterOperator::greaterThanOrEqual:
    case RowFilterOperator::lessThan:
    case RowFilterOperator::lessThanOrEqual:
        break;
    }
    int order = 0;
    const auto a = readNumber(cell);
    const auto b = readNumber(target);
    // Both sides must be numbers: "9" against "10" gives -1, but "9" against "10a" is compared as
    // text and gives a positive order. An empty cell is no number either, so as text it sorts
    // before "5" and passes lessThan.
    if (a && b)
        order = *a < *b ? -1 : (*a > *b ? 1 : 0);
    else
        order = cell.toLower().compare(target.toLower());
    switch (operator_) {
    case RowFilterOperator::greaterThan:
        return order > 0;
    case RowFilterOperator::greaterThanOrEqual:
        return order >= 0;
    case RowFilterOperator::lessThan:
        return order < 0;
    // Only lessThanOrEqual is left at this point; the other operators have returned above.
    default:
        return order <= 0;
    }
}

Json RowFilterConfig::toJson() const
{
    Json j = Json::object();
    j["isEnabled"] = isEnabled;
    j["column"] = config_json::utf8(column);
    j["operator"] = config_json::utf8(operator_.name());
    j["targetValue"] = config_json::utf8(targetValue);
    return j;
}

RowFilterConfig RowFilterConfig::fromJson(const Json& json)
{
    RowFilterConfig f;
    f.isEnabled = config_json::trueOnlyWhenTrue(json, "isEnabled");
    f.column = config_json::text(json, "column", {});
    f.operator_ = config_json::enumByName<RowFilterOperator::Value>(json, "operator", kOperatorNames);
    f.targetValue = config_json::text(json, "targetValue", {});
    return f;
}

} // namespace vorda
