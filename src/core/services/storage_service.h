#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

namespace vorda {

using Json = nlohmann::ordered_json;

// Keeps the settings as JSON files in the data folder. Never lets a storage
// failure reach its caller. Writes are atomic and, per file, serialised across
// all instances so the last write started wins.
class StorageService {
public:
    // Gives the per-user application-support folder, or empty when unavailable.
    using AppSupportLookup = std::function<QString()>;

    // dataDirectory: a fixed data folder (tests, the provider scope's option);
    // empty means application support + "VordaData", else ".data" in the working folder.
    explicit StorageService(QString dataDirectory = {}, AppSupportLookup appSupport = {});

    // The data folder (created when missing); found once per instance.
    QString getDataDirectory();
    QString _getFile(const QString& fileName);

    // Nothing for a missing, blank, unreadable or invalid file.
    QCoro::Task<std::optional<Json>> readJson(QString fileName);
    // Compact JSON; a value JSON cannot encode (NaN) leaves the file untouched.
    QCoro::Task<void> writeJson(QString fileName, Json value);

    // Synchronous forms of the two operations, for code already off the event loop.
    std::optional<Json> readJsonNow(const QString& fileName);
    void writeJsonNow(const QString& fileName, const Json& value);

private:
    QString m_fixedDirectory;
    AppSupportLookup m_appSupport;
    QString m_dataDirectory;
};

} // namespace vorda
