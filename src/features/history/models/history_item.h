#pragma once

#include <optional>

#include <QColor>
#include <QDateTime>
#include <QString>

#include "core/services/storage_service.h"

namespace vorda {

// Stored by name; an unknown stored name reads as merge.
enum class ActivityType { merge, split, sendEmail, certificate };

QString activityTypeName(ActivityType type);
std::optional<ActivityType> activityTypeFromName(const QString& name);
// The entry colour of the history page.
QColor activityTypeColor(ActivityType type);

// One entry of the activity history.
struct HistoryItem {
    QString id; // milliseconds since the epoch as decimal text
    ActivityType activityType = ActivityType::merge;
    QString title;
    QString description;
    QDateTime timestamp; // local time
    bool isSuccess = true;
    std::optional<QString> outputFilePath;
    std::optional<QString> outputDirectory;
    Json metadata = Json::object(); // always an object

    HistoryItem() = default;
    HistoryItem(QString id, ActivityType activityType, QString title, QString description,
                QDateTime timestamp, bool isSuccess,
                std::optional<QString> outputFilePath = std::nullopt,
                std::optional<QString> outputDirectory = std::nullopt,
                Json metadata = Json::object());

    // The nine keys in their fixed order; local ISO time with milliseconds; null for absent paths.
    Json toJson() const;
    // Tolerant of every missing or odd value; nowMs (default: the current time)
    // fills a missing id and an unreadable timestamp.
    static HistoryItem fromJson(const Json& json, std::optional<qint64> nowMs = std::nullopt);
};

} // namespace vorda
