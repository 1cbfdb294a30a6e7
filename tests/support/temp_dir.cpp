/*
 * Resolves names inside a per-object temporary folder and moves whole files between disk and byte
 * arrays.
 */
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vorda::test {

TempDir::TempDir() = default;

QString TempDir::file(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

QString TempDir::write(const QString& name, const QByteArray& bytes) const
{
    const QString full = file(name);
    // QFile does not create missing parents: for "a/b.txt" the folder "a" must exist before the
    // open.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return full;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace vorda::test
