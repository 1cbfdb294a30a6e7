#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vorda::test {

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    // Absolute path of `name` inside the folder.
    QString file(const QString& name) const;
    // Writes bytes to `name` (creating folders) and gives its path.
    QString write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

QByteArray readAll(const QString& path);

} // namespace vorda::test
