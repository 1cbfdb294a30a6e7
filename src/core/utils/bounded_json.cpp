#include "core/utils/bounded_json.h"

#include <exception>

#include "core/utils/vorda_error.h"

namespace vorda {

namespace {
const QString kTooDeep = QStringLiteral("Data JSON bersarang terlalu dalam");
}

Json parseBoundedJson(std::string_view text)
{
    bool tooDeep = false;
    Json value;
    try {
        // The callback parser keeps its own stack on the heap; the depth it
        // reports for a container's start is the number of containers around it.
        value = Json::parse(text.begin(), text.end(), [&tooDeep](int depth, Json::parse_event_t event, Json&) {
            if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
                && depth >= kMaxJsonDepth)
                tooDeep = true;
            return !tooDeep;
        });
    } catch (const std::exception& error) {
        throw VordaError(QStringLiteral("Data JSON tidak valid: ") + QString::fromUtf8(error.what()));
    }
    if (tooDeep)
        throw VordaError(kTooDeep + QStringLiteral(" (lebih dari %1 tingkat).").arg(kMaxJsonDepth));
    return value;
}

Json parseBoundedJson(const QByteArray& bytes)
{
    return parseBoundedJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool isJsonTooDeepError(const QString& sentence)
{
    return sentence.startsWith(kTooDeep);
}

} // namespace vorda
