#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <QByteArray>

#include <QDateTime>
#include <QList>
#include <QString>

namespace vorda {

// What a workbook held in a formula or date cell, beside the value read from
// it: the cell's attributes after its reference and its content, as XML
// (` s="3"><f>A2*2</f><v>4</v>`). Written back only when the cell's sheet is
// rewritten inside the same workbook and the cell was not edited.
struct CellOrigin {
    QByteArray xml;
    // The cell held a date, a time or a date-time (its value is the ISO text
    // the reader made of it): new workbooks write it as a date again.
    bool date = false;
};

// One cell of a table row, 16 bytes: whole workbooks of millions of cells
// stay in memory. Numbers, booleans and date-times live in the cell itself;
// texts and values with an origin live in an immutable box shared by every
// copy (a shared-strings entry read once costs one box for all its cells).
// Copies only touch an atomic count, so cells may be copied from any thread.
class CellValue {
public:
    enum class Kind : std::uint8_t { Empty, Text, RichText, Integer, Real, Boolean, DateTime };

    CellValue() noexcept { m_bits = 0; } // empty text
    CellValue(const CellValue& other) noexcept;
    CellValue(CellValue&& other) noexcept;
    CellValue& operator=(const CellValue& other) noexcept;
    CellValue& operator=(CellValue&& other) noexcept;
    ~CellValue();

    static CellValue text(QString value);
    static CellValue richText(QString joinedRuns);
    static CellValue integer(qint64 value);
    static CellValue real(double value);
    static CellValue boolean(bool value);
    // A date-time built in memory; read as wall-clock parts, never shifted by zone.
    static CellValue dateTime(const QDateTime& value);
    // The same value, remembering where it came from; every reader of values
    // sees the value alone (kind, payload, text form and equality).
    static CellValue withOrigin(CellValue value, std::shared_ptr<const CellOrigin> origin);
    // A text and the origin it alone has, in one block with the characters
    // and the origin's bytes: what a reader makes of each date-time cell.
    static CellValue textWithOrigin(QStringView value, std::string_view xml, bool date);
    // Null unless the reader kept one.
    const CellOrigin* origin() const;

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Real; }

    // Payload accessors; the caller checks kind() first.
    const QString& textValue() const; // Text or RichText
    qint64 integerValue() const;
    double realValue() const;
    bool booleanValue() const;
    const QDateTime& dateTimeValue() const;

    // The text form used for display, comparison, CSV output and blank tests.
    QString toText() const;
    // Text form trimmed is empty.
    bool isBlank() const;
    // Fetches ahead, without waiting, the shared count that copying this
    // cell writes: worth it before copying many cells from scattered rows.
    void prefetchForCopy() const
    {
        if (boxed())
            __builtin_prefetch(m_box, 1);
    }

    // Same kind and same payload (the integer 3 and the real 3.0 differ).
    bool operator==(const CellValue& other) const;

    // A copy whose shared count is left to the maker, for a step that copies
    // a few cells into millions: a locked count per copy is a cache miss at a
    // random place each time. Before any such copy can be copied, moved out of
    // the maker's hands or destroyed, the maker adds the copies of each source
    // cell with addCopies(). A date-time held in the cell is copied as usual.
    static CellValue uncountedCopy(const CellValue& other) noexcept;
    void addCopies(std::int32_t count) const noexcept
    {
        if (boxed() && count > 0)
            m_box->refs.fetch_add(count, std::memory_order_relaxed);
    }

private:
    // Where the payload lives.
    enum class Store : std::uint8_t {
        Bits,     // nothing, or an integer, real or boolean: copied as bits
        DateTime, // a QDateTime in place (it shares its own data when it has any)
        Text,     // m_box is a TextBox
        KeptText, // m_box is a KeptText: a text and its origin, in one block with its characters
        Kept,     // m_box is a Kept: the plain value and its origin
        OwnText,  // m_box is an OwnText: a text and an origin of its own, in one block with both
    };
    struct Box {
        mutable std::atomic<std::int32_t> refs{1};
    };
    struct TextBox;
    struct KeptText;
    struct Kept;
    struct OwnTextString;
    struct OwnText;

    bool boxed() const { return m_store >= Store::Text; }
    const CellValue& plain() const;
    const QDateTime& storedDateTime() const { return *std::launder(reinterpret_cast<const QDateTime*>(m_dateTime)); }
    void copyFrom(const CellValue& other) noexcept;
    void release() noexcept;
    static void destroy(Store store, const Box* box) noexcept;
    static bool samePayload(const CellValue& a, const CellValue& b);
    static const QString& boxedText(Store store, const Box* box);

    union {
        std::uint64_t m_bits;
        qint64 m_integer;
        double m_real;
        bool m_boolean;
        alignas(QDateTime) unsigned char m_dateTime[sizeof(QDateTime)];
        const Box* m_box;
    };
    Kind m_kind = Kind::Empty;
    Store m_store = Store::Bits;
};

struct CellValue::TextBox : Box {
    explicit TextBox(QString value)
        : text(std::move(value))
    {
    }
    const QString text;
};

struct CellValue::KeptText : TextBox {
    KeptText(QString value, std::shared_ptr<const CellOrigin> from)
        : TextBox(std::move(value))
        , origin(std::move(from))
    {
    }
    const std::shared_ptr<const CellOrigin> origin;
};

struct CellValue::Kept : Box {
    Kept(CellValue plainValue, std::shared_ptr<const CellOrigin> from)
        : value(std::move(plainValue))
        , origin(std::move(from))
    {
    }
    const CellValue value; // never kept itself
    const std::shared_ptr<const CellOrigin> origin;
};

// A text box and an origin side by side take 64 bytes; laid out as bases the
// count fits in the tail of the origin's record and the box takes 56, which
// puts a typical date-time cell in a block of 160 bytes rather than 176. The
// text is the first base so that it goes last: its string owns the block the
// box lies in.
struct CellValue::OwnTextString {
    explicit OwnTextString(QString value)
        : text(std::move(value))
    {
    }
    const QString text;
};

struct CellValue::OwnText : OwnTextString, CellOrigin, Box {
    OwnText(QString value, QByteArray xml, bool date)
        : OwnTextString(std::move(value))
        , CellOrigin{std::move(xml), date}
    {
    }
};

inline void CellValue::copyFrom(const CellValue& other) noexcept
{
    m_kind = other.m_kind;
    m_store = other.m_store;
    if (other.m_store == Store::DateTime) {
        new (m_dateTime) QDateTime(other.storedDateTime());
        return;
    }
    m_bits = other.m_bits;
    if (other.boxed())
        m_box->refs.fetch_add(1, std::memory_order_relaxed);
}

inline CellValue CellValue::uncountedCopy(const CellValue& other) noexcept
{
    if (other.m_store == Store::DateTime)
        return other;
    CellValue copy;
    std::memcpy(static_cast<void*>(&copy), static_cast<const void*>(&other), sizeof(CellValue));
    return copy;
}

inline void CellValue::release() noexcept
{
    if (m_store == Store::DateTime)
        std::launder(reinterpret_cast<QDateTime*>(m_dateTime))->~QDateTime();
    else if (boxed() && m_box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        destroy(m_store, m_box);
}

inline CellValue::CellValue(const CellValue& other) noexcept
{
    copyFrom(other);
}

// Every kind is relocatable (QDateTime too), so a move takes the bits and
// leaves the source empty.
inline CellValue::CellValue(CellValue&& other) noexcept
    : m_bits(0)
{
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(CellValue));
    other.m_bits = 0;
    other.m_kind = Kind::Empty;
    other.m_store = Store::Bits;
}

inline CellValue& CellValue::operator=(const CellValue& other) noexcept
{
    if (this != &other) {
        release();
        copyFrom(other);
    }
    return *this;
}

inline CellValue& CellValue::operator=(CellValue&& other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(CellValue));
        other.m_bits = 0;
        other.m_kind = Kind::Empty;
        other.m_store = Store::Bits;
    }
    return *this;
}

inline CellValue::~CellValue()
{
    release();
}

inline const CellValue& CellValue::plain() const
{
    return m_store == Store::Kept ? static_cast<const Kept*>(m_box)->value : *this;
}

inline const CellOrigin* CellValue::origin() const
{
    if (m_store == Store::KeptText)
        return static_cast<const KeptText*>(m_box)->origin.get();
    if (m_store == Store::OwnText)
        return static_cast<const OwnText*>(m_box);
    return m_store == Store::Kept ? static_cast<const Kept*>(m_box)->origin.get() : nullptr;
}

inline qint64 CellValue::integerValue() const
{
    return m_kind == Kind::Integer ? plain().m_integer : 0;
}

inline double CellValue::realValue() const
{
    return m_kind == Kind::Real ? plain().m_real : 0.0;
}

inline bool CellValue::booleanValue() const
{
    return m_kind == Kind::Boolean ? plain().m_boolean : false;
}

inline bool CellValue::operator==(const CellValue& other) const
{
    if (m_kind != other.m_kind)
        return false;
    if (m_kind == Kind::Empty)
        return true;
    return samePayload(plain(), other.plain());
}

static_assert(sizeof(QDateTime) == 8);
static_assert(sizeof(CellValue) == 16);

using Row = QList<CellValue>;

// Every cell of the row is blank (numbers, booleans and dates never are).
bool isBlankRow(const Row& row);

// Text forms of numbers shared by every writer and display.
// Shortest round-trip digits; "3.0" for whole values; exponent form
// ("1e+21", "1.5e-7") from 1e21 up and below 1e-6 in magnitude.
QString formatReal(double value);
// "2024-01-15 10:30:00.000"
QString formatDateTime(const QDateTime& value);

} // namespace vorda

Q_DECLARE_TYPEINFO(vorda::CellValue, Q_RELOCATABLE_TYPE);
