/*
 * Holds the mail server settings, checks that they are complete and maps them to and from JSON.
 * The password takes its own path: toJson leaves it out, fromJson still accepts one, and isValid
 * judges it in the form sanitizedPassword returns. Saving and reading back therefore loses the
 * password, and the caller has to put it in again, for example through copyWith.
 */
#include "features/email/models/smtp_config.h"

#include <QRegularExpression>

#include "core/services/config_json.h"

namespace vorda {

namespace {
// Indexed by SmtpProviderType, so both orders must match; the names are also the stored values.
const char* const kProviderNames[] = {"gmail", "outlook", "yahoo", "custom"};
}

const QString SmtpConfig::defaultHost = QStringLiteral("smtp.gmail.com");

QString smtpProviderTypeName(SmtpProviderType type)
{
    return QString::fromLatin1(kProviderNames[int(type)]);
}

SmtpConfig SmtpConfig::copyWith(Changes c) const
{
    SmtpConfig s = *this;
    config_json::replace(s.providerType, c.providerType);
    config_json::replace(s.host, c.host);
    config_json::replace(s.port, c.port);
    config_json::replace(s.isSsl, c.isSsl);
    config_json::replace(s.isTls, c.isTls);
    config_json::replace(s.username, c.username);
    config_json::replace(s.password, c.password);
    config_json::replace(s.senderName, c.senderName);
    config_json::replace(s.senderEmail, c.senderEmail);
    return s;
}

QString SmtpConfig::sanitizedPassword() const
{
    // For these two providers "abcd efgh" becomes "abcdefgh". For the others " ab cd " becomes "ab
    // cd", because an inner space may belong to the password.
    if (providerType == SmtpProviderType::gmail || providerType == SmtpProviderType::yahoo) {
        static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
        QString p = password;
        return p.remove(whiteSpace);
    }
    return password.trimmed();
}

bool SmtpConfig::isValid() const
{
    // Checks the cleaned password, so one made up of spaces alone counts as missing.
    return !host.trimmed().isEmpty() && port > 0 && !username.trimmed().isEmpty() && !sanitizedPassword().isEmpty()
        && (!senderEmail.trimmed().isEmpty() || !username.trimmed().isEmpty());
}

Json SmtpConfig::toJson() const
{
    using config_json::utf8;
    // The password is left out on purpose; adding it here would write it to the settings file in
    // plain text.
    Json j = Json::object();
    j["providerType"] = utf8(smtpProviderTypeName(providerType));
    j["host"] = utf8(host);
    j["port"] = port;
    j["isSsl"] = isSsl;
    j["isTls"] = isTls;
    j["username"] = utf8(username);
    j["senderName"] = utf8(senderName);
    j["senderEmail"] = utf8(senderEmail);
    return j;
}

SmtpConfig SmtpConfig::fromJson(const Json& json)
{
    SmtpConfig s;
    s.providerType = config_json::enumByName<SmtpProviderType>(json, "providerType", kProviderNames);
    s.host = config_json::text(json, "host", defaultHost);
    s.port = config_json::integer(json, "port", 465, "\"port\" bukan angka.");
    // Absent means true; any present value other than JSON true is false.
    s.isSsl = config_json::find(json, "isSsl") ? config_json::trueOnlyWhenTrue(json, "isSsl") : true;
    s.isTls = config_json::trueOnlyWhenTrue(json, "isTls");
    s.username = config_json::text(json, "username", {});
    s.password = config_json::text(json, "password", {});
    s.senderName = config_json::text(json, "senderName", QStringLiteral("Vorda Sender"));
    s.senderEmail = config_json::text(json, "senderEmail", {});
    return s;
}

} // namespace vorda
