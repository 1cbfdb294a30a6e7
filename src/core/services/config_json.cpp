/*
 * Reads settings out of a JSON object by key, and turns string lists back into JSON. Each lookup
 * by key goes through find, so a missing key, a null and a holder that is not an object all end in
 * the fallback, an empty result or the default flag. A value of the wrong type stops only integer
 * and textList, which call invalid to throw VordaError; the other readers convert it or keep their
 * default.
 */
#include "core/services/config_json.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/models/cell_value.h"
#include "core/utils/vorda_error.h"

namespace vorda::config_json {

// The pointer goes into `object` itself, so it is good only while that object lives and stays
// unchanged.
const Json* find(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString textForm(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return formatReal(value.get<double>());
    // Reached for a null inside a list, since find already drops a null under a key: ["a", null]
    // reads as "a" and an empty text.
    case Json::value_t::null:
        return {};
    default:
        return QString::fromStdString(value.dump());
    }
}

QString text(const Json& object, const char* key, const QString& fallback)
{
    const Json* v = find(object, key);
    return v ? textForm(*v) : fallback;
}

std::optional<QString> optionalText(const Json& object, const char* key)
{
    const Json* v = find(object, key);
    if (!v)
        return std::nullopt;
    return textForm(*v);
}

bool trueOnlyWhenTrue(const Json& object, const char* key)
{
    const Json* v = find(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

// Only a stored boolean false gives false; a missing key, the number 0 or the text "false" gives
// true.
bool falseOnlyWhenFalse(const Json& object, const char* key)
{
    const Json* v = find(object, key);
    return !(v && v->is_boolean() && !v->get<bool>());
}

int integer(const Json& object, const char* key, int fallback, const char* what)
{
    const Json* v = find(object, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        invalid(what);
    // is_number_integer also holds for unsigned values, so they are kept out here and clamped
    // below without passing through qint64.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        const qint64 n = v->get<qint64>();
        return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    if (v->is_number_unsigned()) {
        const quint64 n = v->get<quint64>();
        return n > quint64(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
    }
    const double d = std::trunc(v->get<double>());
    // Tested before the clamp, which would let NaN through to an undefined conversion to int.
    if (std::isnan(d))
        return fallback;
    const double clamped = std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
    return int(clamped);
}

QStringList textList(const Json& object, const char* key, const char* what)
{
    const Json* v = find(object, key);
    if (!v)
        return {};
    if (!v->is_array())
        invalid(what);
    QStringList out;
    out.reserve(qsizetype(v->size()));
    for (const Json& element : *v)
        out.append(textForm(element));
    return out;
}

Json toJson(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& s : list)
        array.push_back(utf8(s));
    return array;
}

void invalid(const char* what)
{
    throw VordaError(QStringLiteral("Pengaturan tersimpan tidak valid: ") + QString::fromUtf8(what));
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace vorda::config_json
