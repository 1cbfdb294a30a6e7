#pragma once

#include <QString>

namespace vorda {

// The two interface languages, Indonesian first (the default).
class AppLanguage {
public:
    enum Value { id, en };

    constexpr AppLanguage(Value value = id)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // "en" gives English; every other text (also "EN", "en-US" or "") Indonesian.
    static AppLanguage fromCode(const QString& code);

    // "id" or "en": what is stored.
    QString languageCode() const;
    // "Bahasa Indonesia" or "English".
    QString displayName() const;
    // "ID" or "EN".
    QString shortLabel() const;
    QString flag() const;

private:
    Value m_value;
};

} // namespace vorda
