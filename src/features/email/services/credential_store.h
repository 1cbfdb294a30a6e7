#pragma once

#include <memory>
#include <optional>

#include <QString>

#include <QCoroTask>

namespace vorda {

// The desktop's credential store entry that holds the SMTP password.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored password; nothing when there is no entry or no store.
    virtual QCoro::Task<std::optional<QString>> readPassword() = 0;
    // True once the store confirmed the write.
    virtual QCoro::Task<bool> writePassword(QString password) = 0;
    // True when no store answers, so the password lasts only until the program closes.
    virtual bool keepsForThisRunOnly() const { return false; }
};

// Kept in memory for the run of the program only; tests and desktops
// without a keyring. `failWrites` makes every write unconfirmed.
class MemoryCredentialStore final : public CredentialStore {
public:
    explicit MemoryCredentialStore(std::optional<QString> initial = std::nullopt, bool failWrites = false);
    QCoro::Task<std::optional<QString>> readPassword() override;
    QCoro::Task<bool> writePassword(QString password) override;
    // A store that confirms no write stands for a desktop without a keyring.
    bool keepsForThisRunOnly() const override { return m_failWrites; }

    const std::optional<QString>& stored() const { return m_value; }
    int writeCount() const { return m_writes; }
    void setFailWrites(bool fail) { m_failWrites = fail; }

private:
    std::optional<QString> m_value;
    bool m_failWrites = false;
    int m_writes = 0;
};

// The platform store through QtKeychain (Secret Service on Linux, the
// Windows credential store on Windows), never with its plain-text fallback.
// When no store answers, the password lives in memory for this run only.
class KeychainCredentialStore final : public CredentialStore {
public:
    static const QString serviceName; // "Vorda"
    static const QString entryKey;    // "smtp_password"

    explicit KeychainCredentialStore(QString service = serviceName, QString key = entryKey);
    QCoro::Task<std::optional<QString>> readPassword() override;
    QCoro::Task<bool> writePassword(QString password) override;
    bool keepsForThisRunOnly() const override;

private:
    QString m_service;
    QString m_key;
    std::optional<QString> m_sessionOnly;
    bool m_unanswered = false; // a read or write the store did not serve
};

class ProviderScope;

// Holds the store the mail-merge notifier uses. Tests install one with a
// MemoryCredentialStore before the notifier is first used.
class CredentialStoreProvider {
public:
    explicit CredentialStoreProvider(ProviderScope& scope);
    explicit CredentialStoreProvider(std::shared_ptr<CredentialStore> store);
    CredentialStore& store() { return *m_store; }

private:
    std::shared_ptr<CredentialStore> m_store;
};

CredentialStore& credentialStoreProvider(ProviderScope& scope);

} // namespace vorda
