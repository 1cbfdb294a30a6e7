/*
 * Reads, changes and rewrites the JSON template store, and reads or writes single template files
 * for import and export. The public methods hand a shared state to free coroutines, which push
 * file work to the thread pool through QtConcurrent. A load, save or delete first takes the queue
 * of the store path and keeps it until its read, and any write after it, is done. An import
 * validates its file first and then goes through the same save path. Whether the old store is
 * backed up before a write depends on how cleanly the preceding read went.
 */
#include "features/certificate/services/certificate_storage_service.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include "core/providers/provider_scope.h"
#include "core/services/storage_service.h"
#include "core/utils/async_mutex.h"
#include "core/utils/atomic_file.h"
#include "core/utils/bounded_json.h"
#include "core/utils/store_file.h"
#include "core/utils/vorda_error.h"

namespace vorda {

// Held by shared_ptr and passed by value into the coroutines, so storage and clock outlive the
// service object while an operation is still suspended.
struct CertificateStorageService::Shared {
    StorageService storage;
    std::function<qint64()> clock;
};

const QString CertificateStorageService::fileName = QStringLiteral("certificate_templates.json");

namespace {

using SharedPtr = std::shared_ptr<CertificateStorageService::Shared>;

// One queue per store file for the whole process, so a read that started
// before a save can never publish an older list after it, and two changes
// never interleave their read and write.
AsyncMutex& queueFor(const QString& storePath)
{
    // Entries are never removed, and the shared_ptr keeps each mutex at a fixed address when the
    // hash grows, so the returned reference stays valid across a suspended lock. The map has no
    // lock of its own, so calls must not overlap between threads.
    static QHash<QString, std::shared_ptr<AsyncMutex>> queues;
    auto& queue = queues[storePath];
    if (!queue)
        queue = std::make_shared<AsyncMutex>();
    return *queue;
}

// The states stay apart because decodeStore treats Missing and Blank as an empty store with
// nothing to lose, but Unreadable and Invalid as content that needs a backup.
enum class FileState { Missing, Blank, Unreadable, Invalid, Parsed };

// value holds data only when state is Parsed; failure is empty then and filled in the other
// states.
struct RawRead {
    FileState state = FileState::Missing;
    Json value;
    QString failure; // why the file was refused, a sentence for the user
};

// Decoding leniently is enough here: invalid bytes become replacement characters, which are not
// whitespace, so damaged content does not count as blank.
bool isBlank(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).trimmed().isEmpty();
}

// Runs on the pool: file reading and JSON parsing are the slow parts of a
// store with embedded pictures.
RawRead readRaw(const QString& path, qint64 maxBytes)
{
    // A maxBytes of 0 means no limit, which is how the store itself is read.
    const QFileInfo info(path);
    // exists() follows links, so a dangling link looks absent. Testing isSymLink as well lets it
    // fall through to the isFile check and become Unreadable, which keeps a later save from
    // treating the path as free.
    if (!info.exists() && !info.isSymLink())
        return {FileState::Missing, {}, QStringLiteral("Berkas tidak ditemukan: ") + path};
    if (!info.isFile())
        return {FileState::Unreadable, {}, QStringLiteral("Bukan berkas biasa: ") + path};
    if (maxBytes > 0 && info.size() > maxBytes)
        return {FileState::Unreadable, {}, QStringLiteral("Berkas template terlalu besar: ") + path};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {FileState::Unreadable, {}, QStringLiteral("Berkas tidak dapat dibaca: ") + path};
    // One byte beyond the limit is requested so that a file that grew after the size check is
    // noticed: with a limit of 100, getting 101 bytes proves it is too large without reading the
    // rest.
    const QByteArray bytes = maxBytes > 0 ? file.read(maxBytes + 1) : file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {FileState::Unreadable, {}, QStringLiteral("Berkas tidak dapat dibaca: ") + path};
    if (maxBytes > 0 && bytes.size() > maxBytes)
        return {FileState::Unreadable, {}, QStringLiteral("Berkas template terlalu besar: ") + path};
    if (isBlank(bytes))
        return {FileState::Blank, {}, QStringLiteral("Berkas template kosong: ") + path};
    // Stateless makes a sequence cut off at the end of the file count as an error instead of being
    // held for a next call. The decoder works lazily, so the conversion to QString must happen
    // before hasError is asked.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(strict(bytes));
    if (strict.hasError())
        return {FileState::Invalid, {}, QStringLiteral("Berkas template bukan teks UTF-8: ") + path};
    try {
        return {FileState::Parsed, parseBoundedJson(bytes), {}};
    } catch (const VordaError& error) {
        return {FileState::Invalid, {}, error.sentence()};
    }
}

struct StoreRead {
    QList<CertificateTemplate> templates;
    bool exists = false;
    // Every byte of the file is represented in `templates`: rewriting it loses nothing.
    bool clean = true;
};

// None when the data folder cannot be had; the callers then report a plain failure.
std::optional<QString> storePath(CertificateStorageService::Shared& shared)
{
    try {
        return QDir::cleanPath(shared.storage._getFile(CertificateStorageService::fileName));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Runs on the pool, so the parsed value never leaves the thread that made it.
StoreRead decodeStore(const QString& path)
{
    // No size limit: a store refused for its size would read as empty, and the next save would
    // replace it.
    const RawRead raw = readRaw(path, 0);
    StoreRead read;
    read.exists = raw.state != FileState::Missing;
    // The list stays empty in this branch. A valid JSON value that is not an array is not clean,
    // so the next write backs it up first.
    if (raw.state != FileState::Parsed || !raw.value.is_array()) {
        read.clean = raw.state == FileState::Missing || raw.state == FileState::Blank;
        return read;
    }
    try {
        for (const auto& entry : raw.value) {
            if (!entry.is_object()) {
                read.clean = false; // skipped as the format says, yet kept in the backup
                continue;
            }
            read.templates.append(CertificateTemplate::fromJson(entry));
        }
    } catch (const std::exception&) {
        // One object that fails to convert drops the templates read before it too. With clean
        // false, the next write first copies the whole file, which then holds the only record of
        // them. A non-object entry is milder: [template, 5] still gives one template, but is not
        // clean either.
        read.templates.clear();
        read.clean = false;
    }
    return read;
}

// The path is taken by value because the coroutine suspends at once and a reference could dangle
// by the time it resumes.
QCoro::Task<StoreRead> readStore(QString path)
{
    // Never completes inside the call, like the settings store.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    QFuture<StoreRead> future = QtConcurrent::run([path] { return decodeStore(path); });
    co_return co_await future;
}

QByteArray encodeStore(const QList<CertificateTemplate>& templates)
{
    Json array = Json::array();
    for (const auto& tmpl : templates)
        array.push_back(tmpl.toJson());
    const std::string text = array.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps a copy of a store that did not read cleanly (never deleting it; at
// most three copies), then replaces the store as every store is replaced.
// False when anything failed; the old file is then still in place.
bool writeStoreNow(const QString& path, const QByteArray& bytes, bool keepOld, qint64 nowMs)
{
    // Exceptions stop here and become false, so callers on the other side of the future see a
    // failed write as a plain result.
    try {
        if (keepOld) {
            const QFileInfo info(path);
            if (!info.isFile() || info.isSymLink())
                return false; // not a file of ours to copy or replace
            // The time alone may not be unique. If .bak-500 exists, .bak-500-1 is tried, then
            // .bak-500-2, so an earlier copy is not overwritten.
            QString backup = path + QStringLiteral(".bak-") + QString::number(nowMs);
            for (int n = 1; QFileInfo::exists(backup); ++n)
                backup = path + QStringLiteral(".bak-") + QString::number(nowMs) + QLatin1Char('-') + QString::number(n);
            // The copy must succeed before the store is replaced; going on without it would
            // destroy the only remaining content.
            if (!keepStoreBackup(path, backup, info.fileName() + QStringLiteral(".bak-*")))
                return false;
        }
        // Owner-only, like the other data files: the store holds the user's pictures.
        writeStoreFile(path, bytes);
        // The result is ignored on purpose of flow: the data is already written, so a refused
        // permission change does not make the save report failure.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Encoding runs before the pool job starts, so a template that cannot be encoded gives false with
// the file untouched. The clock is also read here, and the job receives only plain values.
QCoro::Task<bool> writeStore(SharedPtr shared, QString path, QList<CertificateTemplate> templates, bool keepOld)
{
    QByteArray bytes;
    try {
        bytes = encodeStore(templates);
    } catch (const std::exception&) {
        co_return false;
    }
    const qint64 now = shared->clock();
    QFuture<bool> future = QtConcurrent::run([path, bytes, keepOld, now] { return writeStoreNow(path, bytes, keepOld, now); });
    co_return co_await future;
}

// The caller must already hold the queue of this path, since the read and the write below are
// separate suspensions and another change could slip in between. With ids A, B, C stored, saving B
// keeps the order, while saving D gives D, A, B, C. If an id occurs twice, only the first is
// replaced.
QCoro::Task<bool> saveLocked(SharedPtr shared, QString path, CertificateTemplate tmpl)
{
    StoreRead read = co_await readStore(path);
    const CertificateTemplate stored = tmpl.copyWith({.updatedAt = QDateTime::fromMSecsSinceEpoch(shared->clock())});
    qsizetype found = -1;
    for (qsizetype i = 0; i < read.templates.size(); ++i) {
        if (read.templates[i].id == stored.id) {
            found = i;
            break;
        }
    }
    if (found >= 0)
        read.templates[found] = stored;
    else
        read.templates.prepend(stored);
    co_return co_await writeStore(shared, path, std::move(read.templates), read.exists && !read.clean);
}

QCoro::Task<QList<CertificateTemplate>> loadTemplates(SharedPtr shared)
{
    const std::optional<QString> path = storePath(*shared);
    if (!path)
        co_return QList<CertificateTemplate>{};
    // turn looks unused but holds the queue until the coroutine ends; as a discarded temporary it
    // would release the queue before the read.
    auto turn = co_await queueFor(*path).lock();
    StoreRead read = co_await readStore(*path);
    co_return std::move(read.templates);
}

QCoro::Task<bool> saveOne(SharedPtr shared, CertificateTemplate tmpl)
{
    const std::optional<QString> path = storePath(*shared);
    if (!path)
        co_return false;
    auto turn = co_await queueFor(*path).lock();
    co_return co_await saveLocked(shared, *path, std::move(tmpl));
}

// An id that matches nothing still rewrites the store, and the result tells only whether that
// write succeeded, not whether something was removed.
QCoro::Task<bool> deleteOne(SharedPtr shared, QString id)
{
    const std::optional<QString> path = storePath(*shared);
    if (!path)
        co_return false;
    auto turn = co_await queueFor(*path).lock();
    StoreRead read = co_await readStore(*path);
    read.templates.removeIf([&id](const CertificateTemplate& tmpl) { return tmpl.id == id; });
    co_return co_await writeStore(shared, *path, std::move(read.templates), read.exists && !read.clean);
}

const QString kImportFailure = QStringLiteral("Gagal mengimpor template: ");

CertificateStorageService::ImportOutcome importRefused(const QString& cause)
{
    return {std::nullopt, kImportFailure + cause};
}

// Exactly one side is filled: tmpl on success, cause on refusal. importOne decides by tmpl alone.
struct ImportRead {
    std::optional<CertificateTemplate> tmpl;
    QString cause; // why the file was refused, when it was
};

// Runs on the pool: the parsed JSON never leaves the thread that made it,
// only the template built from it does.
ImportRead readImport(const QString& path)
{
    // The detailed sentences of readRaw name the path; most are replaced by short causes here,
    // because importRefused puts its own prefix in front.
    const RawRead raw = readRaw(path, CertificateStorageService::kMaxTemplateFileBytes);
    switch (raw.state) {
    case FileState::Missing:
    case FileState::Unreadable:
        return {std::nullopt, QStringLiteral("berkas tidak dapat dibaca.")};
    case FileState::Blank:
    case FileState::Invalid:
        // Nesting past the parser's bound says so; any other fault is plain "not JSON".
        if (isJsonTooDeepError(raw.failure))
            return {std::nullopt, raw.failure};
        return {std::nullopt, QStringLiteral("isi berkas bukan JSON yang valid.")};
    case FileState::Parsed:
        break;
    }
    if (!raw.value.is_object())
        return {std::nullopt, QStringLiteral("isi berkas bukan satu template (objek JSON).")};
    try {
        return {CertificateTemplate::fromJson(raw.value), {}};
    } catch (const VordaError& error) {
        return {std::nullopt, error.sentence()};
    } catch (const std::exception&) {
        return {std::nullopt, QStringLiteral("isi berkas bukan template yang valid.")};
    }
}

QCoro::Task<CertificateStorageService::ImportOutcome> importOne(SharedPtr shared, QString path)
{
    // These checks come before the pool read because readImport folds missing and oversized files
    // into one "cannot be read" cause; only here do they get their own messages. The shift turns
    // bytes into megabytes: 67108864 >> 20 is 64. readRaw repeats the limit in case the file
    // changes in between.
    const QFileInfo info(path);
    if (!info.exists())
        co_return importRefused(QStringLiteral("berkas tidak ditemukan."));
    if (info.isFile() && info.size() > CertificateStorageService::kMaxTemplateFileBytes)
        co_return importRefused(QStringLiteral("berkas lebih besar dari batas %1 MB.")
                                    .arg(CertificateStorageService::kMaxTemplateFileBytes >> 20));
    QFuture<ImportRead> future = QtConcurrent::run([path] { return readImport(path); });
    ImportRead read = co_await future;
    if (!read.tmpl)
        co_return importRefused(read.cause);
    std::optional<CertificateTemplate> tmpl = std::move(read.tmpl);
    // The content checks precede saveOne, so a refused template leaves the store untouched.
    if (tmpl->elements.isEmpty())
        co_return importRefused(QStringLiteral("template tidak memuat elemen apa pun."));
    if (const QString tooMany = CertificateStorageService::elementLimitError(*tmpl); !tooMany.isEmpty())
        co_return importRefused(tooMany);
    // A template the store cannot keep is not reported as imported.
    if (!co_await saveOne(shared, *tmpl))
        co_return importRefused(QStringLiteral("template tidak dapat disimpan."));
    // The returned template is the one read from the file. The stored copy differs in updatedAt,
    // which saveLocked sets to the save time, and it replaces a stored template with the same id.
    co_return CertificateStorageService::ImportOutcome{std::move(tmpl), {}};
}

} // namespace

CertificateStorageService::CertificateStorageService(ProviderScope& scope)
    : CertificateStorageService(scope.options().dataDirectory, scope.options().clock)
{
}

CertificateStorageService::CertificateStorageService(QString dataDirectory, std::function<qint64()> clock)
    : m_shared(std::make_shared<Shared>(Shared{StorageService(std::move(dataDirectory)), std::move(clock)}))
{
    // An empty function would throw when called, so the default argument is replaced by the system
    // clock before any operation can use it.
    if (!m_shared->clock)
        m_shared->clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

CertificateStorageService::~CertificateStorageService() = default;

// This and the next two methods are not coroutines themselves. They pass m_shared on by value, so
// the running task does not depend on this object.
QCoro::Task<QList<CertificateTemplate>> CertificateStorageService::loadSavedTemplates()
{
    return loadTemplates(m_shared);
}

QCoro::Task<bool> CertificateStorageService::saveTemplate(CertificateTemplate tmpl)
{
    return saveOne(m_shared, std::move(tmpl));
}

QCoro::Task<bool> CertificateStorageService::deleteTemplate(QString id)
{
    return deleteOne(m_shared, std::move(id));
}

QByteArray CertificateStorageService::encodeTemplateFile(const CertificateTemplate& tmpl)
{
    try {
        const std::string text = tmpl.toJson().dump(2) + "\n";
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const std::exception&) {
        throw VordaError(QStringLiteral("Template tidak dapat disimpan sebagai berkas."));
    }
}

// The store queue is not taken, since only the chosen path is written. The job returns its error
// as a sentence, empty for success, and the coroutine raises it again after resuming; an encoding
// failure raises before any job starts.
QCoro::Task<void> CertificateStorageService::exportTemplateToFile(CertificateTemplate tmpl, QString path)
{
    const QByteArray bytes = encodeTemplateFile(tmpl);
    QFuture<QString> future = QtConcurrent::run([path, bytes]() -> QString {
        try {
            writeFileAtomically(path, bytes);
            return {};
        } catch (const VordaError& error) {
            return error.sentence();
        }
    });
    const QString failure = co_await future;
    if (!failure.isEmpty())
        throw VordaError(failure);
}

// Unlike an import, this accepts a template with no elements or too many; a caller that needs the
// limit must ask elementLimitError itself.
CertificateTemplate CertificateStorageService::readTemplateFile(const QString& path)
{
    const RawRead raw = readRaw(path, kMaxTemplateFileBytes);
    if (raw.state != FileState::Parsed)
        throw VordaError(raw.failure);
    if (!raw.value.is_object())
        throw VordaError(QStringLiteral("Berkas template tidak berisi satu template: ") + path);
    try {
        return CertificateTemplate::fromJson(raw.value);
    } catch (const VordaError& error) {
        throw VordaError(QStringLiteral("Berkas template tidak valid: ") + error.sentence());
    } catch (const std::exception&) {
        throw VordaError(QStringLiteral("Berkas template tidak valid: ") + path);
    }
}

// Runs the full import, including the save, and drops the cause; a refusal leaves tmpl empty.
QCoro::Task<std::optional<CertificateTemplate>> CertificateStorageService::importTemplateFromFile(QString path)
{
    QCoro::Task<ImportOutcome> import = importOne(m_shared, std::move(path));
    ImportOutcome outcome = co_await std::move(import);
    co_return std::move(outcome.tmpl);
}

QCoro::Task<CertificateStorageService::ImportOutcome> CertificateStorageService::importTemplateFile(QString path)
{
    return importOne(m_shared, std::move(path));
}

// Exactly 2000 elements pass and 2001 are refused. The sentence has no prefix, so importOne can
// add its own.
QString CertificateStorageService::elementLimitError(const CertificateTemplate& tmpl)
{
    if (tmpl.elements.size() <= kMaxTemplateElements)
        return {};
    return QStringLiteral("template memuat %1 elemen, lebih dari batas %2 elemen.")
        .arg(tmpl.elements.size())
        .arg(kMaxTemplateElements);
}

} // namespace vorda
