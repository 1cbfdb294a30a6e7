#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/services/storage_service.h"

// Readers shared by the stored settings records of merge and split. They
// follow the tolerant rules of those files: a missing key and a JSON null
// are the same, texts are read in their text form.
namespace vorda::config_json {

// The value under `key`, or nothing when the key is missing or null.
const Json* find(const Json& object, const char* key);

// Text form of any JSON value: a string as it is, numbers and booleans as
// written, arrays and objects as compact JSON.
QString textForm(const Json& value);
QString text(const Json& object, const char* key, const QString& fallback);
std::optional<QString> optionalText(const Json& object, const char* key);

bool trueOnlyWhenTrue(const Json& object, const char* key);
bool falseOnlyWhenFalse(const Json& object, const char* key);

// A number truncated towards zero, clamped in floating point first so a
// stored 1e300 cannot overflow; raises when present but not a number.
int integer(const Json& object, const char* key, int fallback, const char* what);

// Elements in text form; raises when present but not an array.
QStringList textList(const Json& object, const char* key, const char* what);
Json toJson(const QStringList& list);

// The value whose name equals the stored text exactly, else the first.
template <class Enum, std::size_t N>
Enum enumByName(const Json& object, const char* key, const char* const (&names)[N])
{
    if (const Json* v = find(object, key); v && v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        for (std::size_t i = 0; i < N; ++i)
            if (s == names[i])
                return static_cast<Enum>(i);
    }
    return static_cast<Enum>(0);
}

// copyWith's rule: a given field replaces the old one.
template <class T>
void replace(T& field, std::optional<T>& change)
{
    if (change)
        field = std::move(*change);
}

[[noreturn]] void invalid(const char* what);

std::string utf8(const QString& text);

} // namespace vorda::config_json
