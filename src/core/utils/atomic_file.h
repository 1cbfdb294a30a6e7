#pragma once

#include <QByteArray>
#include <QString>

namespace vorda {

// Writes bytes to `path` through a temporary file in the same folder and
// renames it over the target, so a failed write leaves the old file whole.
// Creates missing parent folders. Raises VordaError with a readable sentence.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// For writers that produce the file themselves (libxlsxwriter): a temporary
// path beside the target; commit() renames it over the target, and the
// destructor removes it when commit() was never reached.
class AtomicTarget {
public:
    explicit AtomicTarget(QString targetPath);
    ~AtomicTarget();
    AtomicTarget(const AtomicTarget&) = delete;
    AtomicTarget& operator=(const AtomicTarget&) = delete;

    const QString& temporaryPath() const { return m_temporaryPath; }
    const QString& targetPath() const { return m_targetPath; }
    // Raises VordaError when the rename fails.
    void commit();

private:
    QString m_targetPath;
    QString m_temporaryPath;
    bool m_committed = false;
};

} // namespace vorda
