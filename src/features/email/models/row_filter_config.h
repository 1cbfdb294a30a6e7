#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/services/storage_service.h"
#include "features/email/models/email_row_data.h"

namespace vorda {

// An enumeration with members: RowFilterOperator::equals names a value and
// op.label() its display text.
class RowFilterOperator {
public:
    enum Value {
        equals,
        notEquals,
        contains,
        notContains,
        greaterThan,
        greaterThanOrEqual,
        lessThan,
        lessThanOrEqual,
        isNotEmpty,
        isEmpty,
    };

    constexpr RowFilterOperator(Value value = equals)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // Indonesian in both interface languages.
    QString label() const;
    // The stored name ("notEquals").
    QString name() const;
    // Every value in declaration order.
    static QList<RowFilterOperator> values();

private:
    Value m_value;
};

// The condition a row must meet to be mailed.
struct RowFilterConfig {
    bool isEnabled = false;
    QString column;
    RowFilterOperator operator_ = RowFilterOperator::equals; // "operator" (a C++ keyword) in JSON
    QString targetValue;

    struct Changes {
        std::optional<bool> isEnabled = std::nullopt;
        std::optional<QString> column = std::nullopt;
        std::optional<RowFilterOperator> operator_ = std::nullopt;
        std::optional<QString> targetValue = std::nullopt;
    };
    RowFilterConfig copyWith(Changes changes) const;

    // True when the filter is off or has no column. Text tests are
    // case-insensitive; the ordering tests compare numbers when both sides
    // read as numbers once every "," is removed, else the lower-cased texts.
    bool matches(const EmailRowData& row) const;

    Json toJson() const;
    static RowFilterConfig fromJson(const Json& json);
};

} // namespace vorda
