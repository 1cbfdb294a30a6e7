#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "core/services/storage_service.h"

// Tolerant readers of the certificate records' JSON: a missing key and a
// JSON null read as the default; a wrong-kind number raises.
namespace vorda::certificate_json {

const Json* find(const Json& object, const char* key);
QString text(const Json& object, const char* key, const QString& fallback);
std::optional<QString> optionalText(const Json& object, const char* key);
// Raises VordaError when present but not a number.
double real(const Json& object, const char* key, double fallback);
// Cut toward zero; raises when present but not a number.
int integer(const Json& object, const char* key, int fallback);
bool trueOnlyWhenTrue(const Json& object, const char* key);
bool falseOnlyWhenFalse(const Json& object, const char* key);
// Strict standard Base64; empty or invalid text gives none.
std::optional<QByteArray> base64(const Json& object, const char* key);
// Local time; a missing or unreadable text gives now.
QDateTime dateTime(const Json& object, const char* key);

template <class Enum, std::size_t N>
Enum enumByName(const Json& object, const char* key, const char* const (&names)[N], Enum fallback)
{
    if (const Json* v = find(object, key); v && v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        for (std::size_t i = 0; i < N; ++i)
            if (s == names[i])
                return static_cast<Enum>(i);
    }
    return fallback;
}

Json optionalTextJson(const std::optional<QString>& value);
Json optionalBase64Json(const std::optional<QByteArray>& value);
Json dateTimeJson(const QDateTime& value);
std::string utf8(const QString& text);

[[noreturn]] void invalid(const char* key);

} // namespace vorda::certificate_json
