#include "core/services/storage_service.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include "core/utils/bounded_json.h"
#include "core/utils/run_in_turn.h"
#include "core/utils/store_file.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

struct Registry {
    std::mutex mutex;
    // Files whose current content this process has decoded or written itself.
    std::set<QString> knownGood;
    StorageService::WriteInterruption interruption;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// One worker for every storage operation of the process: the queue order is
// the order operations were started, which makes the last write started win.
// The pool is made after the registry, so at exit it finishes pending writes
// while the registry still exists.
QThreadPool& storagePool()
{
    registry();
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    (void)configured;
    return pool;
}

bool ensureFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists())
        return false;
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    // A concurrent creator may win the race; the folder existing is what counts.
    QDir().mkdir(path, kOwnerOnly);
    return QFileInfo(path).isDir();
}

bool isBlank(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            continue;
        // Other Unicode blanks (no-break space, ...) need the decoded text.
        return static_cast<unsigned char>(c) < 0x80 ? false : QString::fromUtf8(bytes).trimmed().isEmpty();
    }
    return true;
}

enum class Decoded { Missing, Blank, Broken, Value };

struct ReadOutcome {
    Decoded kind = Decoded::Missing;
    Json value;
};

ReadOutcome decodeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return {Decoded::Broken, {}};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {Decoded::Broken, {}};
    if (isBlank(bytes))
        return {Decoded::Blank, {}};
    try {
        return {Decoded::Value, parseBoundedJson(bytes)};
    } catch (const std::exception&) {
        return {Decoded::Broken, {}};
    }
}

// nlohmann writes NaN and infinities as null; such a value must not reach the disk.
bool encodable(const Json& value)
{
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const Json* current = pending.back();
        pending.pop_back();
        if (current->is_number_float() && !std::isfinite(current->get<double>()))
            return false;
        if (current->is_structured()) {
            for (const auto& child : *current)
                pending.push_back(&child);
        }
    }
    return true;
}

std::optional<Json> readNow(const QString& path)
{
    ReadOutcome outcome = decodeFile(path);
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        if (outcome.kind == Decoded::Broken)
            r.knownGood.erase(path);
        else
            r.knownGood.insert(path);
    }
    if (outcome.kind != Decoded::Value || outcome.value.is_null())
        return std::nullopt;
    return std::move(outcome.value);
}

// Keeps an undecodable file beside itself before its first overwrite, so one
// bad byte never costs the user the whole file.
void keepBrokenCopy(const QString& path)
{
    bool known = false;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        known = r.knownGood.count(path) > 0;
    }
    // Only a regular file holds content worth keeping (and a pipe would block).
    if (known || !QFileInfo(path).isFile() || decodeFile(path).kind != Decoded::Broken)
        return;
    keepStoreBackup(path, path + QStringLiteral(".broken"), QFileInfo(path).fileName() + QStringLiteral(".broken"), 1);
}

void writeNow(const QString& path, const Json& value)
{
    if (!encodable(value))
        return;
    QByteArray bytes;
    try {
        const std::string text = value.dump();
        bytes = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const std::exception&) {
        return; // invalid UTF-8 in a text
    }

    StorageService::WriteInterruption interruption;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        interruption = r.interruption;
    }

    keepBrokenCopy(path);
    try {
        writeStoreFile(path, bytes, [&] {
            if (interruption)
                interruption(path);
        });
    } catch (...) {
        return;
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.knownGood.insert(path);
}

} // namespace

StorageService::StorageService(QString dataDirectory, AppSupportLookup appSupport)
    : m_fixedDirectory(std::move(dataDirectory))
    , m_appSupport(std::move(appSupport))
{
    if (!m_appSupport)
        m_appSupport = [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); };
}

QString StorageService::getDataDirectory()
{
    if (!m_dataDirectory.isEmpty())
        return m_dataDirectory;

    QString chosen;
    if (!m_fixedDirectory.isEmpty()) {
        const QString fixed = QDir::cleanPath(QDir(m_fixedDirectory).absolutePath());
        if (ensureFolder(fixed))
            chosen = fixed;
    } else {
        const QString support = m_appSupport();
        if (!support.isEmpty()) {
            const QString candidate = QDir::cleanPath(QDir(support).absoluteFilePath(QStringLiteral("VordaData")));
            if (ensureFolder(candidate))
                chosen = candidate;
        }
    }
    if (chosen.isEmpty()) {
        const QString fallback = QDir::cleanPath(QDir::current().absoluteFilePath(QStringLiteral(".data")));
        if (!ensureFolder(fallback))
            throw VordaError(QStringLiteral("Gagal membuat folder data: ") + fallback);
        chosen = fallback;
    }
    // Writes killed midway by an earlier run left their temporary files here.
    removeLeftoverStoreTemporaries(chosen);
    m_dataDirectory = chosen;
    return m_dataDirectory;
}

QString StorageService::_getFile(const QString& fileName)
{
    return QDir(getDataDirectory()).filePath(fileName);
}

// The futures are made outside the coroutines: GCC 12 destroys lambda
// temporaries inside a co_await expression twice.
QFuture<std::optional<Json>> StorageService::_startRead(const QString& fileName)
{
    QString path;
    try {
        path = _getFile(fileName);
    } catch (const std::exception&) {
        return QtFuture::makeReadyFuture(std::optional<Json>());
    }
    return QtConcurrent::run(&storagePool(), [path] { return readNow(path); });
}

QFuture<void> StorageService::_startWrite(const QString& fileName, Json value)
{
    QString path;
    try {
        path = _getFile(fileName);
    } catch (const std::exception&) {
        return QtFuture::makeReadyFuture();
    }
    return QtConcurrent::run(&storagePool(), [path, value = std::move(value)] { writeNow(path, value); });
}

QCoro::Task<std::optional<Json>> StorageService::readJson(QString fileName)
{
    QFuture<std::optional<Json>> future = _startRead(fileName);
    // Callers rely on completion never happening inside the call itself.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return co_await future;
}

QCoro::Task<void> StorageService::writeJson(QString fileName, Json value)
{
    QFuture<void> future = _startWrite(fileName, std::move(value));
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await future;
}

std::optional<Json> StorageService::readJsonNow(const QString& fileName)
{
    QString path;
    try {
        path = _getFile(fileName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return runInTurn(storagePool(), [path] { return readNow(path); });
}

void StorageService::writeJsonNow(const QString& fileName, const Json& value)
{
    QString path;
    try {
        path = _getFile(fileName);
    } catch (const std::exception&) {
        return;
    }
    runInTurn(storagePool(), [path, value] { writeNow(path, value); });
}

void StorageService::setWriteInterruptionForTesting(WriteInterruption hook)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.interruption = std::move(hook);
}

} // namespace vorda
