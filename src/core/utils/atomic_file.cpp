/*
 * Changes a target file only by renaming a finished temporary file over it. The function takes the
 * whole content and leaves the temporary file to QSaveFile; the class serves writers that need a
 * path, which fill the temporary file and then call commit().
 */
#include "core/utils/atomic_file.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

void ensureParent(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw VordaError(QStringLiteral("Gagal membuat folder: ") + parent);
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    ensureParent(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw VordaError(QStringLiteral("Gagal menulis file: ") + path + QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
    // A short write skips commit(), and QSaveFile then discards its temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw VordaError(QStringLiteral("Gagal menulis file: ") + path + QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
}

AtomicTarget::AtomicTarget(QString targetPath)
    : m_targetPath(std::move(targetPath))
{
    ensureParent(m_targetPath);
    const QFileInfo info(m_targetPath);
    // In the target's folder, since a rename cannot cross file systems. The random part keeps two
    // writers of one target apart.
    m_temporaryPath = info.absoluteDir().filePath(
        QStringLiteral(".") + info.fileName() + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(12)
        + QStringLiteral(".tmp"));
}

AtomicTarget::~AtomicTarget()
{
    if (!m_committed)
        QFile::remove(m_temporaryPath);
}

void AtomicTarget::commit()
{
    // rename(2) replaces the target in one step; QFile::rename refuses an existing target.
    const QByteArray from = QFile::encodeName(m_temporaryPath);
    const QByteArray to = QFile::encodeName(m_targetPath);
    if (std::rename(from.constData(), to.constData()) != 0)
        throw VordaError(QStringLiteral("Gagal menulis file: ") + m_targetPath);
    // Set only after the rename, so after a failed one the destructor still removes the temporary
    // file.
    m_committed = true;
}

} // namespace vorda
