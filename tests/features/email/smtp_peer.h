#pragma once

#include <memory>

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/temp_dir.h"

namespace vorda::test {

// The loopback server of smtp_peer.py (python3-aiosmtpd) in one of its modes.
class SmtpPeer {
public:
    static constexpr const char* user = "sender@example.com";
    static constexpr const char* password = "s3cret pass";

    // Empty when python3 with aiosmtpd and cryptography is missing (the caller skips).
    static QString python();

    explicit SmtpPeer(const QString& mode);
    ~SmtpPeer();

    bool started() const { return m_port > 0; }
    int port() const { return m_port; }
    QString caFile() const { return m_ca; }
    QString otherCaFile() const { return m_otherCa; }
    // Received messages as the peer read them, in arrival order.
    QList<QJsonObject> messages() const;
    // "PLAIN ok tls" lines: every login attempt the server saw.
    QStringList authLog() const;
    QString startError() const { return m_error; }

private:
    TempDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_ca;
    QString m_otherCa;
    QString m_error;
};

} // namespace vorda::test
