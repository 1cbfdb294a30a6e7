#pragma once

#include <cstdint>
#include <memory>
#include <variant>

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
};

// One cell of a table row. Kept small (32 bytes): whole workbooks of many
// thousands of rows stay in memory, and texts share their storage (QString
// is implicitly shared, so a shared-strings entry costs one reference).
class CellValue {
public:
    enum class Kind : std::uint8_t { Empty, Text, RichText, Integer, Real, Boolean, DateTime };

    struct RichText {
        QString joined; // all runs joined in order, formatting dropped
        bool operator==(const RichText&) const = default;
    };

    CellValue() = default; // empty text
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
    // Null unless the reader kept one.
    const CellOrigin* origin() const;

    Kind kind() const { return static_cast<Kind>(plain().index()); }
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

    // Same kind and same payload (the integer 3 and the real 3.0 differ).
    bool operator==(const CellValue& other) const { return plain() == other.plain(); }

private:
    struct Kept; // a value with its origin
    using Storage =
        std::variant<std::monostate, QString, RichText, qint64, double, bool, QDateTime, std::shared_ptr<const Kept>>;
    static constexpr std::size_t kKeptIndex = 7;
    const Storage& plain() const { return m_value.index() == kKeptIndex ? keptValue() : m_value; }
    const Storage& keptValue() const;
    explicit CellValue(Storage value)
        : m_value(std::move(value))
    {
    }
    Storage m_value;
};

using Row = QList<CellValue>;

// Text forms of numbers shared by every writer and display.
// Shortest round-trip digits; "3.0" for whole values; exponent form
// ("1e+21", "1.5e-7") from 1e21 up and below 1e-6 in magnitude.
QString formatReal(double value);
// "2024-01-15 10:30:00.000"
QString formatDateTime(const QDateTime& value);

} // namespace vorda
