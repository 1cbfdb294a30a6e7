/*
 * Replaces store files atomically, keeps a limited number of backups and clears temporary files
 * left by killed writes. A write fills a locked temporary file beside the target, flushes it and
 * renames it over the target; backups go the same way. Writer and cleaner coordinate through flock
 * on the temporary file, and the cleaner recognises such files by the name pattern that
 * temporaryBeside builds.
 */
#include "core/utils/store_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

// The file sits in the target's folder because rename cannot cross file systems. The leading dot,
// 12 lowercase hex digits and ".tmp" must keep matching the pattern in
// removeLeftoverStoreTemporaries, or leftovers would stay.
QString temporaryBeside(const QFileInfo& target)
{
    return target.absoluteDir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".")
                                         + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp"));
}

// write may take only part of the data or be interrupted by a signal, so it is repeated from where
// it stopped until nothing is left.
bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Tells whether the path still names the opened file, by device and inode. False also when the
// path is gone.
bool sameFile(int fd, const QString& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Closes and, unless kept, removes the temporary file on every way out.
class Temporary {
public:
    explicit Temporary(const QFileInfo& target)
    {
        // Locked until the rename: a cleaner of another instance leaves a
        // locked file alone. One that came between the creation and the lock
        // has removed the file, so the write starts again under a new name.
        for (int attempt = 0; attempt < 8; ++attempt) {
            m_path = temporaryBeside(target);
            // O_EXCL makes sure the file is new. The rename carries its mode along, so the
            // finished store is open to its owner alone.
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_fd < 0)
                return;
            const bool locked = ::flock(m_fd, LOCK_EX) == 0;
            // Checked after the lock is held: flock may have waited for a cleaner that removed the
            // name meanwhile, and writing on would fill a file without a name.
            const bool ours = sameFile(m_fd, m_path);
            if (locked && ours)
                return;
            if (ours)
                ::unlink(QFile::encodeName(m_path).constData());
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Temporary()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_kept = false;
};

} // namespace

void writeStoreFile(const QString& path, const QByteArray& bytes, const std::function<void()>& midway)
{
    const QFileInfo target(path);
    const QString failed = QStringLiteral("Gagal menulis file: ") + path;
    if (!target.absoluteDir().exists())
        throw VordaError(failed + QStringLiteral(" (folder tidak ada)"));
    Temporary temporary(target);
    if (temporary.fd() < 0)
        throw VordaError(failed);
    const QString& temporaryPath = temporary.path();
    // Written in two parts only so that midway can run with the file incomplete. If it throws, the
    // destructor of Temporary removes the file.
    const qsizetype half = bytes.size() / 2;
    bool ok = writeAll(temporary.fd(), bytes.constData(), half);
    if (ok && midway)
        midway();
    ok = ok && writeAll(temporary.fd(), bytes.constData() + half, bytes.size() - half);
    // The data must reach the disk before the rename; otherwise a power loss could leave the new
    // name on incomplete contents.
    ok = ok && ::fsync(temporary.fd()) == 0;
    if (!ok)
        throw VordaError(failed);
    // rename(2) replaces the old file in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0)
        throw VordaError(failed);
    temporary.keep();
    // The rename itself reaches the disk with the folder's entry.
    const int folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are not reported: the new store is already in place, and an exception would
    // tell the caller it was unchanged.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

bool keepStoreBackup(const QString& path, const QString& backupPath, const QString& backupPattern, int kept)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    // readAll returns what it got even after an error, so this check keeps a partial copy from
    // replacing an earlier backup.
    if (source.error() != QFileDevice::NoError)
        return false;
    source.close();
    try {
        writeStoreFile(backupPath, bytes);
    } catch (const std::exception&) {
        return false;
    }
    // The new backup is left out of the candidates, so it survives even if its time stamp is not
    // the latest.
    const QFileInfo made(backupPath);
    QFileInfoList older;
    for (const QFileInfo& info : made.absoluteDir().entryInfoList({backupPattern}, QDir::Files | QDir::Hidden))
        if (info.absoluteFilePath() != made.absoluteFilePath())
            older.append(info);
    std::sort(older.begin(), older.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified();
        const QDateTime tb = b.lastModified();
        // Oldest first; equal times fall back to the file name, so the order is definite.
        return ta != tb ? ta < tb : a.fileName() < b.fileName();
    });
    // The new backup counts as one of kept, which must be at least 1. With kept 3 and five older
    // files, 5 - 2 = 3 are removed. With fewer than kept - 1 older files the bound is negative and
    // nothing goes. A failed removal does not change the result.
    for (qsizetype i = 0; i < older.size() - (kept - 1); ++i)
        QFile::remove(older[i].absoluteFilePath());
    return true;
}

int removeLeftoverStoreTemporaries(const QString& folder)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-f]{12}\\.tmp$"));
    int removed = 0;
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        // The wildcard above also lets through other hidden ".tmp" files; only names of the exact
        // form a store write gives are touched.
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a
        // pipe.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A write in progress holds the lock; its file is not a leftover.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace vorda
