#pragma once

#include <optional>

#include <QString>

#include "core/services/storage_service.h"

namespace vorda {

enum class SmtpProviderType { gmail, outlook, yahoo, custom };

QString smtpProviderTypeName(SmtpProviderType type);

// The mail server settings. The password lives in the credential store and
// never in smtp_settings.json.
struct SmtpConfig {
    static const QString defaultHost; // Gmail's server; only custom connects to host/port

    SmtpProviderType providerType = SmtpProviderType::gmail;
    QString host = defaultHost;
    int port = 465;
    bool isSsl = true;  // implicit TLS; custom only
    bool isTls = false; // stored and read back, nothing depends on it
    QString username;
    QString password;
    QString senderName = QStringLiteral("Vorda Sender");
    QString senderEmail; // blank: the login name

    struct Changes {
        std::optional<SmtpProviderType> providerType = std::nullopt;
        std::optional<QString> host = std::nullopt;
        std::optional<int> port = std::nullopt;
        std::optional<bool> isSsl = std::nullopt;
        std::optional<bool> isTls = std::nullopt;
        std::optional<QString> username = std::nullopt;
        std::optional<QString> password = std::nullopt;
        std::optional<QString> senderName = std::nullopt;
        std::optional<QString> senderEmail = std::nullopt;
    };
    SmtpConfig copyWith(Changes changes) const;

    // Gmail and Yahoo app passwords are often pasted with spaces between their
    // groups: every white-space run goes; other providers only trim.
    QString sanitizedPassword() const;
    bool isValid() const;

    // Never holds the password.
    Json toJson() const;
    // Reads a password a file still holds. Raises VordaError for a non-number port.
    static SmtpConfig fromJson(const Json& json);
};

} // namespace vorda
