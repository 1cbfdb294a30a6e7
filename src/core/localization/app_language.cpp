/*
 * Turns a stored language code into an AppLanguage and gives that value's code and display texts.
 * The code from languageCode() leads back to the same value through fromCode(); the getters test
 * for id and otherwise answer for English.
 */
#include "core/localization/app_language.h"

namespace vorda {

AppLanguage AppLanguage::fromCode(const QString& code)
{
    return code == QLatin1String("en") ? en : id;
}

QString AppLanguage::languageCode() const
{
    return m_value == id ? QStringLiteral("id") : QStringLiteral("en");
}

QString AppLanguage::displayName() const
{
    return m_value == id ? QStringLiteral("Bahasa Indonesia") : QStringLiteral("English");
}

QString AppLanguage::shortLabel() const
{
    return m_value == id ? QStringLiteral("ID") : QStringLiteral("EN");
}

QString AppLanguage::flag() const
{
    return m_value == id ? QStringLiteral("🇮🇩") : QStringLiteral("🇺🇸");
}

} // namespace vorda
