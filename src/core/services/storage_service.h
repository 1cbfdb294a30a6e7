#pragma once

#include <functional>
#include <optional>

#include <QFuture>
#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

namespace vorda {

using Json = nlohmann::ordered_json;

// Keeps the settings as JSON files in the data folder. Never lets a storage
// failure reach its caller. Writes are atomic (temporary file + rename) and all
// file operations of the process run in the order they were started, across
// instances, so the last write started wins and a read sees every write
// started before it. A file found undecodable is copied to "<name>.broken"
// before it is first overwritten.
class StorageService {
public:
    // Gives the per-user application-support folder, or empty when unavailable.
    using AppSupportLookup = std::function<QString()>;

    // dataDirectory: a fixed data folder (tests, the provider scope's option);
    // empty means application support + "VordaData", else ".data" in the working folder.
    explicit StorageService(QString dataDirectory = {}, AppSupportLookup appSupport = {});

    // The data folder, created (owner-only) when missing; found once per instance.
    // Raises VordaError when neither folder can be created.
    QString getDataDirectory();
    // The file of that name inside the data folder (not created).
    QString _getFile(const QString& fileName);

    // Nothing for a missing, blank, unreadable or invalid file, or a top-level null.
    // Completes on a later turn of the event loop.
    QCoro::Task<std::optional<Json>> readJson(QString fileName);
    // Compact JSON; a value JSON cannot encode (NaN, Infinity, invalid UTF-8)
    // leaves the file untouched. Never fails.
    QCoro::Task<void> writeJson(QString fileName, Json value);

    // Blocking forms of the two operations, for code already off the event loop.
    // Never call them from inside a storage operation.
    std::optional<Json> readJsonNow(const QString& fileName);
    void writeJsonNow(const QString& fileName, const Json& value);

    // Test seam: runs inside every write after part of the bytes reached the
    // temporary file; throwing from it simulates an interrupted write.
    using WriteInterruption = std::function<void(const QString& targetPath)>;
    static void setWriteInterruptionForTesting(WriteInterruption hook);

private:
    QFuture<std::optional<Json>> _startRead(const QString& fileName);
    QFuture<void> _startWrite(const QString& fileName, Json value);

    QString m_fixedDirectory;
    AppSupportLookup m_appSupport;
    QString m_dataDirectory;
};

} // namespace vorda
