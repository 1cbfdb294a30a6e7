/*
 * Turns activity records into JSON and back, and maps each activity kind to its stored name and
 * colour. Writing goes through optionalJson and the name table; reading goes through valueOf and
 * textForm, so a null, missing or wrongly typed value ends in a default instead of an exception.
 * The name table and the enum are tied by position and have to change together.
 */
#include "features/history/models/history_item.h"

#include <array>
#include <utility>

namespace vorda {

namespace {

// Indexed by the enum value, so the order must be that of ActivityType: split is 1 and gives
// "split". Renaming an entry makes records stored under the old name read as merge.
constexpr std::array kNames = {"merge", "split", "sendEmail", "certificate"};

// Null counts as missing, as in the stored files of older versions.
const Json* valueOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Text is taken as it is and other values in their JSON spelling, so a numeric id 42 reads as
// "42". The type check comes first because get<std::string> throws on a non-string.
QString textForm(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

std::optional<QString> optionalText(const Json& object, const char* key)
{
    if (const Json* value = valueOf(object, key))
        return textForm(*value);
    return std::nullopt;
}

// An absent value becomes JSON null, which optionalText reads back as absent; an empty text stays
// an empty text.
Json optionalJson(const std::optional<QString>& text)
{
    if (!text)
        return nullptr;
    return text->toStdString();
}

} // namespace

QString activityTypeName(ActivityType type)
{
    return QString::fromLatin1(kNames[static_cast<std::size_t>(type)]);
}

// The match is exact and case-sensitive: "Merge" gives nullopt, and the caller picks the fallback.
std::optional<ActivityType> activityTypeFromName(const QString& name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (name == QLatin1String(kNames[i]))
            return static_cast<ActivityType>(i);
    }
    return std::nullopt;
}

QColor activityTypeColor(ActivityType type)
{
    switch (type) {
    case ActivityType::merge:
        return QColor(0x21, 0x96, 0xF3);
    case ActivityType::split:
        return QColor(0x9C, 0x27, 0xB0);
    case ActivityType::sendEmail:
        return QColor(0x10, 0x7C, 0x41);
    case ActivityType::certificate:
        return QColor(0xFF, 0x8F, 0x00);
    }
    // Reached only by a value outside the four kinds, which gets the merge colour.
    return QColor(0x21, 0x96, 0xF3);
}

// Metadata that is not an object is replaced by an empty one, not rejected.
HistoryItem::HistoryItem(QString id_, ActivityType activityType_, QString title_, QString description_,
                         QDateTime timestamp_, bool isSuccess_, std::optional<QString> outputFilePath_,
                         std::optional<QString> outputDirectory_, Json metadata_)
    : id(std::move(id_))
    , activityType(activityType_)
    , title(std::move(title_))
    , description(std::move(description_))
    , timestamp(std::move(timestamp_))
    , isSuccess(isSuccess_)
    , outputFilePath(std::move(outputFilePath_))
    , outputDirectory(std::move(outputDirectory_))
    , metadata(metadata_.is_object() ? std::move(metadata_) : Json::object())
{
}

Json HistoryItem::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["activityType"] = activityTypeName(activityType).toStdString();
    json["title"] = title.toStdString();
    json["description"] = description.toStdString();
    // Local wall time without a zone suffix.
    json["timestamp"] = timestamp.toLocalTime().toString(Qt::ISODateWithMs).toStdString();
    json["isSuccess"] = isSuccess;
    json["outputFilePath"] = optionalJson(outputFilePath);
    json["outputDirectory"] = optionalJson(outputDirectory);
    // The field is public and may have been reassigned since construction, so it is checked again
    // here.
    json["metadata"] = metadata.is_object() ? metadata : Json::object();
    return json;
}

HistoryItem HistoryItem::fromJson(const Json& json, std::optional<qint64> nowMs)
{
    // Read once, so that a filled-in id and a filled-in timestamp of one record agree.
    const qint64 now = nowMs ? *nowMs : QDateTime::currentMSecsSinceEpoch();
    HistoryItem item;
    if (!json.is_object()) {
        item.id = QString::number(now);
        item.timestamp = QDateTime::fromMSecsSinceEpoch(now);
        return item;
    }

    if (const Json* type = valueOf(json, "activityType"))
        item.activityType = activityTypeFromName(textForm(*type)).value_or(ActivityType::merge);

    const Json* id = valueOf(json, "id");
    item.id = id ? textForm(*id) : QString::number(now);
    item.title = optionalText(json, "title").value_or(QString());
    item.description = optionalText(json, "description").value_or(QString());

    QDateTime timestamp;
    if (const Json* stored = valueOf(json, "timestamp"))
        timestamp = QDateTime::fromString(textForm(*stored), Qt::ISODateWithMs);
    // Text with a zone, such as a trailing Z, is shifted to local time; text without one is
    // already taken as local.
    item.timestamp = timestamp.isValid() ? timestamp.toLocalTime() : QDateTime::fromMSecsSinceEpoch(now);

    // Only a real true (or nothing at all) is a success; the text "true" is not.
    const Json* success = valueOf(json, "isSuccess");
    item.isSuccess = !success || (success->is_boolean() && success->get<bool>());

    item.outputFilePath = optionalText(json, "outputFilePath");
    item.outputDirectory = optionalText(json, "outputDirectory");

    const Json* metadata = valueOf(json, "metadata");
    item.metadata = metadata && metadata->is_object() ? *metadata : Json::object();
    return item;
}

} // namespace vorda
