#include "core/models/cell_value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

namespace vorda {

namespace {

// A text made for the cell and held by nothing else moves into one block
// with its box in front of the characters: one allocation per text, as a
// bare string took. The string in the box owns the block, which goes with
// the string's last copy. A text held elsewhere too keeps its characters
// and gets a box of its own; so does a long one (not worth the copy).
constexpr qsizetype kPackedUnits = 1024;

template <class Box, class... Extra>
const Box* packText(const QString& value, Extra&&... extra)
{
    static_assert(sizeof(Box) % sizeof(char16_t) == 0
                  && alignof(Box) <= alignof(QTypedArrayData<char16_t>::AlignmentDummy));
    constexpr qsizetype prefix = qsizetype(sizeof(Box) / sizeof(char16_t));
    const qsizetype size = value.size();
    // the allocation keeps room for the terminator beyond the capacity, as for every QString
    auto [header, start] = QTypedArrayData<char16_t>::allocate(prefix + size);
    if (!header)
        throw std::bad_alloc();
    char16_t* chars = start + prefix;
    std::memcpy(chars, value.utf16(), std::size_t(size) * sizeof(char16_t));
    chars[size] = u'\0';
    return new (start) Box(QString(QString::DataPointer(header, chars, size)), std::forward<Extra>(extra)...);
}

bool packable(const QString& value)
{
    return value.isDetached() && value.size() > 0 && value.size() <= kPackedUnits;
}

// Only a packed box has its characters right behind it: any other box's
// string lives in a block of its own, never inside the box's allocation.
template <class TextBox>
bool packedWithItsText(const TextBox* box)
{
    return static_cast<const void*>(box->text.constData()) == static_cast<const void*>(box + 1);
}

} // namespace

void CellValue::destroy(Store store, const Box* box) noexcept
{
    if (store == Store::Kept) {
        delete static_cast<const Kept*>(box);
        return;
    }
    if (store == Store::KeptText) {
        static_cast<const KeptText*>(box)->~KeptText(); // always packed
        return;
    }
    if (store == Store::OwnText) {
        static_cast<const OwnText*>(box)->~OwnText(); // always packed
        return;
    }
    const auto* text = static_cast<const TextBox*>(box);
    if (packedWithItsText(text))
        text->~TextBox();
    else
        delete text;
}

const QString& CellValue::boxedText(Store store, const Box* box)
{
    return store == Store::OwnText ? static_cast<const OwnText*>(box)->text : static_cast<const TextBox*>(box)->text;
}

bool CellValue::samePayload(const CellValue& a, const CellValue& b)
{
    switch (a.m_kind) {
    case Kind::Empty:
        return true;
    case Kind::Text:
    case Kind::RichText:
        return a.m_box == b.m_box || boxedText(a.m_store, a.m_box) == boxedText(b.m_store, b.m_box);
    case Kind::Integer:
        return a.m_integer == b.m_integer;
    case Kind::Real:
        return a.m_real == b.m_real;
    case Kind::Boolean:
        return a.m_boolean == b.m_boolean;
    case Kind::DateTime:
        return a.storedDateTime() == b.storedDateTime();
    }
    return false;
}

CellValue CellValue::withOrigin(CellValue value, std::shared_ptr<const CellOrigin> origin)
{
    if (!origin)
        return value;
    CellValue kept;
    const Kind kind = value.m_kind;
    kept.m_kind = kind;
    if (value.m_store == Store::Text || value.m_store == Store::KeptText || value.m_store == Store::OwnText) {
        const QString& text = boxedText(value.m_store, value.m_box);
        // a text no other cell holds (a formula's result, a date's text) takes
        // its origin into the block of its characters
        if (value.m_box->refs.load(std::memory_order_relaxed) == 1 && packable(text)) {
            kept.m_box = packText<KeptText>(text, std::move(origin));
            kept.m_store = Store::KeptText;
            return kept;
        }
        if (value.m_store == Store::KeptText || value.m_store == Store::OwnText) {
            const QString bare = text;
            value = kind == Kind::Text ? CellValue::text(bare) : CellValue::richText(bare);
        }
    }
    kept.m_box = value.m_store == Store::Kept ? new Kept(value.plain(), std::move(origin))
                                              : new Kept(std::move(value), std::move(origin));
    kept.m_store = Store::Kept;
    return kept;
}

CellValue CellValue::textWithOrigin(QStringView value, std::string_view xml, bool date)
{
    const auto bytes = [&] { return QByteArray(xml.data(), qsizetype(xml.size())); };
    if (value.isEmpty() || value.size() > kPackedUnits || xml.size() > std::size_t(kPackedUnits))
        return withOrigin(text(value.toString()), std::make_shared<const CellOrigin>(CellOrigin{bytes(), date}));
    static_assert(sizeof(OwnText) == 56 && sizeof(OwnText) % sizeof(char16_t) == 0
                  && alignof(OwnText) <= alignof(QTypedArrayData<char16_t>::AlignmentDummy));
    // the box, the origin's bytes, then the characters, whose terminator takes
    // the unit every string's allocation keeps beyond its capacity; the bytes
    // go unterminated, as a raw QByteArray's may
    constexpr qsizetype prefix = qsizetype(sizeof(OwnText) / sizeof(char16_t));
    const qsizetype size = value.size();
    const qsizetype xmlUnits = qsizetype((xml.size() + 1) / 2);
    auto [header, start] = QTypedArrayData<char16_t>::allocate(prefix + xmlUnits + size);
    if (!header)
        throw std::bad_alloc();
    char* at = reinterpret_cast<char*>(start + prefix);
    std::memcpy(at, xml.data(), xml.size());
    char16_t* chars = start + prefix + xmlUnits;
    std::memcpy(chars, value.utf16(), std::size_t(size) * sizeof(char16_t));
    chars[size] = u'\0';
    CellValue cell;
    cell.m_box = new (start) OwnText(QString(QString::DataPointer(header, chars, size)),
                                     QByteArray::fromRawData(at, qsizetype(xml.size())), date);
    cell.m_kind = Kind::Text;
    cell.m_store = Store::OwnText;
    return cell;
}

CellValue CellValue::text(QString value)
{
    if (value.isEmpty())
        return CellValue();
    CellValue cell;
    cell.m_box = packable(value) ? packText<TextBox>(value) : new TextBox(std::move(value));
    cell.m_kind = Kind::Text;
    cell.m_store = Store::Text;
    return cell;
}

CellValue CellValue::richText(QString joinedRuns)
{
    CellValue cell;
    cell.m_box = packable(joinedRuns) ? packText<TextBox>(joinedRuns) : new TextBox(std::move(joinedRuns));
    cell.m_kind = Kind::RichText;
    cell.m_store = Store::Text;
    return cell;
}

CellValue CellValue::integer(qint64 value)
{
    CellValue cell;
    cell.m_integer = value;
    cell.m_kind = Kind::Integer;
    return cell;
}

CellValue CellValue::real(double value)
{
    CellValue cell;
    cell.m_real = value;
    cell.m_kind = Kind::Real;
    return cell;
}

CellValue CellValue::boolean(bool value)
{
    CellValue cell;
    cell.m_boolean = value;
    cell.m_kind = Kind::Boolean;
    return cell;
}

CellValue CellValue::dateTime(const QDateTime& value)
{
    CellValue cell;
    new (cell.m_dateTime) QDateTime(value);
    cell.m_kind = Kind::DateTime;
    cell.m_store = Store::DateTime;
    return cell;
}

const QString& CellValue::textValue() const
{
    static const QString empty;
    if (m_kind != Kind::Text && m_kind != Kind::RichText)
        return empty;
    const CellValue& value = plain();
    return boxedText(value.m_store, value.m_box);
}

const QDateTime& CellValue::dateTimeValue() const
{
    static const QDateTime none;
    return m_kind == Kind::DateTime ? plain().storedDateTime() : none;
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

bool isBlankRow(const Row& row)
{
    for (const CellValue& cell : row) {
        if (!cell.isBlank())
            return false;
    }
    return true;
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
