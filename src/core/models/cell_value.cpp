#include "core/models/cell_value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vorda {

struct CellValue::Kept {
    Storage value;
    std::shared_ptr<const CellOrigin> origin;
};

CellValue CellValue::withOrigin(CellValue value, std::shared_ptr<const CellOrigin> origin)
{
    if (!origin)
        return value;
    auto kept = std::make_shared<const Kept>(Kept{value.plain(), std::move(origin)});
    return CellValue(Storage(std::in_place_index<kKeptIndex>, std::move(kept)));
}

const CellOrigin* CellValue::origin() const
{
    if (const auto* kept = std::get_if<kKeptIndex>(&m_value))
        return (*kept)->origin.get();
    return nullptr;
}

const CellValue::Storage& CellValue::keptValue() const
{
    return std::get<kKeptIndex>(m_value)->value;
}

CellValue CellValue::text(QString value)
{
    if (value.isEmpty())
        return CellValue();
    return CellValue(Storage(std::in_place_index<1>, std::move(value)));
}

CellValue CellValue::richText(QString joinedRuns)
{
    return CellValue(Storage(std::in_place_index<2>, RichText{std::move(joinedRuns)}));
}

CellValue CellValue::integer(qint64 value)
{
    return CellValue(Storage(std::in_place_index<3>, value));
}

CellValue CellValue::real(double value)
{
    return CellValue(Storage(std::in_place_index<4>, value));
}

CellValue CellValue::boolean(bool value)
{
    return CellValue(Storage(std::in_place_index<5>, value));
}

CellValue CellValue::dateTime(const QDateTime& value)
{
    return CellValue(Storage(std::in_place_index<6>, value));
}

const QString& CellValue::textValue() const
{
    static const QString empty;
    if (const auto* s = std::get_if<1>(&plain()))
        return *s;
    if (const auto* r = std::get_if<2>(&plain()))
        return r->joined;
    return empty;
}

qint64 CellValue::integerValue() const
{
    const auto* v = std::get_if<3>(&plain());
    return v ? *v : 0;
}

double CellValue::realValue() const
{
    const auto* v = std::get_if<4>(&plain());
    return v ? *v : 0.0;
}

bool CellValue::booleanValue() const
{
    const auto* v = std::get_if<5>(&plain());
    return v ? *v : false;
}

const QDateTime& CellValue::dateTimeValue() const
{
    static const QDateTime none;
    const auto* v = std::get_if<6>(&plain());
    return v ? *v : none;
}

QString CellValue::toText() const
{
    switch (kind()) {
    case Kind::Empty:
        return {};
    case Kind::Text:
    case Kind::RichText:
        return textValue();
    case Kind::Integer:
        return QString::number(integerValue());
    case Kind::Real:
        return formatReal(realValue());
    case Kind::Boolean:
        return booleanValue() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::DateTime:
        return formatDateTime(dateTimeValue());
    }
    return {};
}

bool CellValue::isBlank() const
{
    switch (kind()) {
    case Kind::Empty:
        return true;
    case Kind::Text:
    case Kind::RichText: {
        for (QChar c : textValue())
            if (!c.isSpace())
                return false;
        return true;
    }
    default:
        return false;
    }
}

QString formatReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest digits and decimal exponent, then laid out by our own rule:
    // the library's plain form prints every digit of large values.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    if (negative)
        sci.erase(0, 1);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits.push_back(c);

    std::string out;
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e21 || magnitude < 1e-6) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + '.' + digits.substr(intLen);
        }
    } else {
        out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString formatDateTime(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace vorda
