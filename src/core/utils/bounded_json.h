#pragma once

#include <string_view>

#include <QByteArray>

#include <nlohmann/json.hpp>

namespace vorda {

using Json = nlohmann::ordered_json;

// Outside JSON nested deeper than this is refused: every consumer walks a
// value recursively, and a copy of a deeper value can overflow a thread's stack.
inline constexpr int kMaxJsonDepth = 64;

// Parses JSON from outside (stores, template files, records of other programs)
// without ever recursing on its nesting. Raises VordaError with a readable
// sentence for invalid JSON and for nesting deeper than kMaxJsonDepth.
Json parseBoundedJson(std::string_view text);
Json parseBoundedJson(const QByteArray& bytes);
// Whether an error sentence of parseBoundedJson is the one for nesting too deep.
bool isJsonTooDeepError(const QString& sentence);

} // namespace vorda
