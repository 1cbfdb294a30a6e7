/*
 * Reads single fields out of a JSON object and turns optional and date values back into JSON. The
 * readers for text, numbers, Base64 and dates look their key up with find and take a default path
 * when it yields nothing. They differ on a value of the wrong kind: numbers throw through invalid,
 * Base64 and dates fall back, and text is converted by config_json.
 */
#include "features/certificate/models/certificate_json.h"

#include <cmath>
#include <limits>

#include "core/services/config_json.h"
#include "core/utils/vorda_error.h"

namespace vorda::certificate_json {

const Json* find(const Json& object, const char* key)
{
    return config_json::find(object, key);
}

QString text(const Json& object, const char* key, const QString& fallback)
{
    const Json* v = find(object, key);
    return v ? config_json::textForm(*v) : fallback;
}

std::optional<QString> optionalText(const Json& object, const char* key)
{
    const Json* v = find(object, key);
    if (!v)
        return std::nullopt;
    return config_json::textForm(*v);
}

double real(const Json& object, const char* key, double fallback)
{
    const Json* v = find(object, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        invalid(key);
    return v->get<double>();
}

int integer(const Json& object, const char* key, int fallback)
{
    const Json* v = find(object, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        invalid(key);
    // Tested before is_number_integer, which is true for unsigned values as well; a number above
    // the qint64 range would turn negative there. 3000000000 ends up as 2147483647.
    if (v->is_number_unsigned()) {
        const quint64 n = v->get<quint64>();
        return n > quint64(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
    }
    if (v->is_number_integer()) {
        const qint64 n = v->get<qint64>();
        return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    // 2.9 gives 2 and -2.9 gives -2. Infinities pass through trunc and are clamped to the int
    // limits below.
    const double d = std::trunc(v->get<double>());
    // A NaN would slip through the comparisons of clamp, and casting it to int is undefined.
    if (std::isnan(d))
        return fallback;
    return int(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

bool trueOnlyWhenTrue(const Json& object, const char* key)
{
    return config_json::trueOnlyWhenTrue(object, key);
}

bool falseOnlyWhenFalse(const Json& object, const char* key)
{
    return config_json::falseOnlyWhenFalse(object, key);
}

std::optional<QByteArray> base64(const Json& object, const char* key)
{
    const Json* v = find(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    // A reference into the JSON value, not a copy, so it must not outlive the object.
    const std::string& s = v->get_ref<const std::string&>();
    if (s.empty())
        return std::nullopt;
    // Without the abort flag Qt skips characters outside the alphabet and decodes the rest, so
    // damaged text would come back as wrong bytes instead of none.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(s),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QDateTime dateTime(const Json& object, const char* key)
{
    if (const Json* v = find(object, key); v && v->is_string()) {
        const QDateTime parsed = QDateTime::fromString(QString::fromStdString(v->get_ref<const std::string&>()),
                                                       Qt::ISODateWithMs);
        // Text without an offset is already read as local time; the conversion matters for text
        // ending in Z or an offset.
        if (parsed.isValid())
            return parsed.toLocalTime();
    }
    return QDateTime::currentDateTime();
}

Json optionalTextJson(const std::optional<QString>& value)
{
    return value ? Json(utf8(*value)) : Json(nullptr);
}

Json optionalBase64Json(const std::optional<QByteArray>& value)
{
    return value ? Json(value->toBase64().toStdString()) : Json(nullptr);
}

Json dateTimeJson(const QDateTime& value)
{
    // Made local first because Qt appends a Z or an offset for UTC and fixed-offset times, while a
    // local time is written bare.
    return utf8(value.toLocalTime().toString(Qt::ISODateWithMs));
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

void invalid(const char* key)
{
    throw VordaError(QStringLiteral("Data sertifikat tidak valid pada kunci \"") + QString::fromUtf8(key)
                     + QStringLiteral("\""));
}

} // namespace vorda::certificate_json
