/*
 * Edits a zip archive held wholly in memory through libzip. The constructor opens the given bytes
 * as a source and an archive on top of it, and write, writeCompressed and remove only queue
 * changes there. finish makes libzip carry them out and returns the resulting bytes. Queued
 * entries point into buffers in m_keep and archives in m_donors, so both must outlive the close.
 * After a successful finish the archive handle is gone, and the methods that use it must not be
 * called again. Errors are thrown as Failure.
 */
#include "core/services/excel/zip_archive.h"

#include <cstdlib>
#include <cstring>

#include <zip.h>

namespace vorda::xlsx {

ZipArchive::ZipArchive()
    : ZipArchive(QByteArray())
{
}

ZipArchive::ZipArchive(const QByteArray& m_input)
{
    zip_error_t error;
    zip_error_init(&error);
    // libzip takes its own copy: when it writes the new archive into the
    // source it may release the old data, so the bytes must be its to free.
    void* data = nullptr;
    // Empty input leaves data null, which below selects ZIP_TRUNCATE, so the archive starts with
    // no entries instead of being parsed.
    if (!m_input.isEmpty()) {
        // The buffer comes from malloc because libzip releases it with free.
        data = std::malloc(std::size_t(m_input.size()));
        if (!data)
            throw Failure("out of memory");
        std::memcpy(data, m_input.constData(), std::size_t(m_input.size()));
    }
    m_source = zip_source_buffer_create(data, zip_uint64_t(m_input.size()), 1, &error);
    if (!m_source) {
        std::free(data);
        // The text belongs to the error object, so it is copied before zip_error_fini.
        const QByteArray reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Failure(reason);
    }
    zip_source_keep(m_source); // read the result back after zip_close
    m_archive = zip_open_from_source(m_source, data ? 0 : ZIP_TRUNCATE, &error);
    if (!m_archive) {
        const QByteArray reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        // A failed open takes no reference: drop the kept one and the first.
        zip_source_free(m_source);
        zip_source_free(m_source);
        throw Failure(reason);
    }
    zip_error_fini(&error);
}

// The order matters: the archive's queued sources may read from the donors, so it is discarded
// first. The last call drops the reference kept by the constructor. After a successful finish
// m_archive is null and the donor list empty, leaving only the source to free.
ZipArchive::~ZipArchive()
{
    if (m_archive)
        zip_discard(m_archive);
    for (struct zip* donor : m_donors)
        zip_discard(donor);
    if (m_source)
        zip_source_free(m_source);
}

void ZipArchive::fail(const char* step) const
{
    throw Failure(QByteArray(step) + ": " + zip_strerror(m_archive));
}

QStringList ZipArchive::entryNames() const
{
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // The count still includes entries deleted in this session; their name comes back null and
        // they are skipped.
        if (const char* name = zip_get_name(m_archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names.append(QString::fromUtf8(name));
    }
    return names;
}

bool ZipArchive::contains(const QString& name) const
{
    return zip_name_locate(m_archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

// Inflates the entry in chunks of up to 64 KiB and checks the total before appending each one.
// With a limit of 100000, a first chunk of 65536 passes and a second may hold at most 34464 bytes;
// exactly the limit is accepted.
QByteArray ZipArchive::read(const QString& name, qint64 limit) const
{
    const zip_int64_t index = zip_name_locate(m_archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        throw Failure("no entry " + name.toUtf8());
    zip_file_t* file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file)
        fail("open entry");
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            zip_fclose(file);
            fail("read entry");
        }
        if (n == 0)
            break;
        // Declared sizes can lie: count what really inflates.
        if (bytes.size() + n > limit) {
            zip_fclose(file);
            throw Failure("entry too large: " + name.toUtf8());
        }
        bytes.append(buffer, qsizetype(n));
    }
    zip_fclose(file);
    return bytes;
}

void ZipArchive::write(const QString& name, QByteArray bytes, int level)
{
    // libzip neither copies nor frees this buffer and reads it only at zip_close, so m_keep holds
    // it until then.
    m_keep.push_back(std::move(bytes));
    const QByteArray& kept = m_keep.back();
    zip_source_t* data = zip_source_buffer(m_archive, kept.isEmpty() ? nullptr : kept.constData(),
                                           zip_uint64_t(kept.size()), 0);
    if (!data)
        fail("buffer");
    // An entry replaced in place keeps its old compression settings in libzip
    // (the level is dropped when the method stays deflate): add it anew instead.
    const zip_int64_t existing = zip_name_locate(m_archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (existing >= 0 && zip_delete(m_archive, zip_uint64_t(existing)) != 0) {
        // The archive takes over the source only when zip_file_add succeeds; until then each
        // failure path must free it.
        zip_source_free(data);
        fail("delete entry");
    }
    const zip_int64_t index = zip_file_add(m_archive, name.toUtf8().constData(), data,
                                           ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(data);
        fail("add entry");
    }
    // Level 0 stores the bytes as they are; another level, such as 1, deflates with it.
    const int rc = level == 0 ? zip_set_file_compression(m_archive, zip_uint64_t(index), ZIP_CM_STORE, 0)
                              : zip_set_file_compression(m_archive, zip_uint64_t(index), ZIP_CM_DEFLATE,
                                                         zip_uint32_t(level));
    if (rc != 0)
        fail("set compression");
}

// Takes a complete zip archive and queues its first entry under the given name; the name inside
// that archive is not used.
void ZipArchive::writeCompressed(const QString& name, QByteArray oneEntryArchive)
{
    m_keep.push_back(std::move(oneEntryArchive));
    const QByteArray& kept = m_keep.back();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* bytes = zip_source_buffer_create(kept.constData(), zip_uint64_t(kept.size()), 0, &error);
    struct zip* donor = bytes ? zip_open_from_source(bytes, ZIP_RDONLY, &error) : nullptr;
    if (!donor) {
        if (bytes)
            zip_source_free(bytes);
        const QByteArray reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Failure("open entry archive: " + reason);
    }
    zip_error_fini(&error);
    // Registered at once, so the destructor discards the donor if a later step throws. It stays
    // open because its data is copied only in finish.
    m_donors.push_back(donor);
    // The whole entry from offset 0: libzip copies its compressed bytes.
    zip_source_t* data = zip_source_zip(m_archive, donor, 0, 0, 0, -1);
    if (!data)
        fail("entry source");
    const zip_int64_t existing = zip_name_locate(m_archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (existing >= 0 && zip_delete(m_archive, zip_uint64_t(existing)) != 0) {
        zip_source_free(data);
        fail("delete entry");
    }
    if (zip_file_add(m_archive, name.toUtf8().constData(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(data);
        fail("add entry");
    }
}

// An absent name is not an error.
void ZipArchive::remove(const QString& name)
{
    const zip_int64_t index = zip_name_locate(m_archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index >= 0 && zip_delete(m_archive, zip_uint64_t(index)) != 0)
        fail("delete entry");
}

QByteArray ZipArchive::finish()
{
    if (zip_close(m_archive) != 0)
        fail("write archive");
    // A successful zip_close has freed the handle; clearing it keeps the destructor from
    // discarding it again. On failure the handle stays valid and is left to the destructor.
    m_archive = nullptr;
    for (struct zip* donor : m_donors)
        zip_discard(donor);
    m_donors.clear();
    m_keep.clear();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(m_source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(m_source) != 0)
        throw Failure("read archive back");
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(m_source, out.data(), st.size);
    zip_source_close(m_source);
    // The array was created uninitialized, so a short read must fail instead of returning unfilled
    // bytes.
    if (n < 0 || zip_uint64_t(n) != st.size)
        throw Failure("read archive back");
    return out;
}

} // namespace vorda::xlsx
