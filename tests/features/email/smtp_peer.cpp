/*
 * Runs the Python SMTP server as a child process and turns its output into values the tests can
 * check. The constructor waits for one JSON line with the port and the certificate files, and the
 * server leaves its records as files in the temporary directory. These are read anew on each call,
 * so a test sees what has been written so far.
 */
#include "smtp_peer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "support/python_peer.h"

namespace vorda::test {

QString SmtpPeer::python()
{
    return pythonWith(QStringLiteral("aiosmtpd, cryptography"));
}

SmtpPeer::SmtpPeer(const QString& mode)
{
    const QString py = python();
    if (py.isEmpty()) {
        m_error = QStringLiteral("python3 with aiosmtpd and cryptography is missing");
        return;
    }
    // Created only once Python is found; the destructor takes a null pointer to mean there is
    // nothing to stop.
    m_process = std::make_unique<QProcess>();
    // Into a file: a pipe nobody drains while a test blocks would stall the server.
    m_process->setStandardErrorFile(m_dir.file(QStringLiteral("peer.log")));
    m_process->start(py, {QStringLiteral(VORDA_EMAIL_PEER), QStringLiteral("--mode"), mode, QStringLiteral("--dir"),
                          m_dir.path(), QStringLiteral("--user"), QString::fromLatin1(user), QStringLiteral("--password"),
                          QString::fromLatin1(password)});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("the peer did not start");
        return;
    }
    QByteArray line;
    // The line may arrive in pieces. The loop ends at the first newline, or when 30 seconds pass
    // without output or the process ends.
    while (!line.contains('\n') && m_process->waitForReadyRead(30000))
        line += m_process->readAllStandardOutput();
    const QJsonObject info = QJsonDocument::fromJson(line.trimmed()).object();
    // An incomplete line parses to an empty object, so the port stays 0 and started() is false.
    m_port = info.value(QStringLiteral("port")).toInt();
    m_ca = info.value(QStringLiteral("ca")).toString();
    m_otherCa = info.value(QStringLiteral("other_ca")).toString();
    if (m_port <= 0)
        m_error = QStringLiteral("the peer gave no port: ") + QString::fromUtf8(line + test::readAll(m_dir.file(QStringLiteral("peer.log"))));
}

SmtpPeer::~SmtpPeer()
{
    if (!m_process)
        return;
    // End of input asks the server to finish by itself; it is killed only if it is still running
    // after 10 seconds.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QList<QJsonObject> SmtpPeer::messages() const
{
    QList<QJsonObject> out;
    const QDir dir(m_dir.path());
    // Arrival order rests on the file names: they must sort in the order received, as msg_10 would
    // come before msg_2.
    for (const QString& name : dir.entryList({QStringLiteral("msg_*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.append(QJsonDocument::fromJson(f.readAll()).object());
    }
    return out;
}

QStringList SmtpPeer::authLog() const
{
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("auth.log")));
    // Without a log file the list is empty, which tests read as no login attempt.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace vorda::test
