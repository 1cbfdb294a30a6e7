/*
 * Finds a Python interpreter by running each candidate with an import of the wanted modules, and
 * remembers the answer per module string for the life of the process.
 */
#include "support/python_peer.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace vorda::test {

QString pythonWith(const QString& modules)
{
    static QMutex mutex;
    static QHash<QString, QString> found;
    // Held through the probes too, so a second caller waits for the cached answer instead of
    // starting the same imports.
    const QMutexLocker lock(&mutex);
    if (auto it = found.constFind(modules); it != found.constEnd())
        return *it;
    QString result;
    const QStringList candidates{QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))};
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty() || !QFileInfo(candidate).isExecutable())
            continue;
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import ") + modules});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            result = candidate;
            break;
        }
    }
    // An empty result is cached as well, so a failed search is not repeated.
    found.insert(modules, result);
    return result;
}

} // namespace vorda::test
