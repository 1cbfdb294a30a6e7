/*
 * Reads and writes one password, either in memory or through QtKeychain jobs awaited as
 * coroutines. In the keychain store, a write that the keyring does not confirm leaves the password
 * in `m_sessionOnly`, and reads are answered from there until a later write succeeds.
 * `m_unanswered` records whether the last job was served, and both feed `keepsForThisRunOnly`,
 * whose answer can therefore change after a read or a write. The scope's provider owns a share of
 * the store and hands out a plain reference.
 */
#include "features/email/services/credential_store.h"

#include <utility>

#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include "core/providers/provider_scope.h"

namespace vorda {

MemoryCredentialStore::MemoryCredentialStore(std::optional<QString> initial, bool failWrites)
    : m_value(std::move(initial))
    , m_failWrites(failWrites)
{
}

QCoro::Task<std::optional<QString>> MemoryCredentialStore::readPassword()
{
    co_return m_value;
}

QCoro::Task<bool> MemoryCredentialStore::writePassword(QString password)
{
    // Counts attempts: a refused write raises the count too, while `m_value` keeps its old
    // content.
    ++m_writes;
    if (m_failWrites)
        co_return false;
    m_value = std::move(password);
    co_return true;
}

const QString KeychainCredentialStore::serviceName = QStringLiteral("Vorda");
const QString KeychainCredentialStore::entryKey = QStringLiteral("smtp_password");

namespace {

// Without a session bus there is no Secret Service to ask; asking would only wait.
bool storeReachable()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty())
        return true;
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
#endif
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, QString key)
    : m_service(std::move(service))
    , m_key(std::move(key))
{
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::readPassword()
{
    // A session password wins over the keyring, which may still hold an older one that the failed
    // write did not replace. With neither a session password nor a reachable store, this gives an
    // empty optional.
    if (m_sessionOnly || !storeReachable())
        co_return m_sessionOnly;
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);
    QPointer<QKeychain::ReadPasswordJob> guard(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // The job deletes itself, so after the wait it may be touched only while the guard still
    // points to it.
    if (!guard) {
        m_unanswered = true;
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        // No entry yet is an answer; anything else means the store is not there.
        m_unanswered = job->error() != QKeychain::EntryNotFound;
        co_return std::nullopt;
    }
    m_unanswered = false;
    co_return job->textData();
}

bool KeychainCredentialStore::keepsForThisRunOnly() const
{
    return m_unanswered || m_sessionOnly.has_value() || !storeReachable();
}

QCoro::Task<bool> KeychainCredentialStore::writePassword(QString password)
{
    if (storeReachable()) {
        auto* job = new QKeychain::WritePasswordJob(m_service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(m_key);
        job->setTextData(password);
        QPointer<QKeychain::WritePasswordJob> guard(job);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        if (guard && job->error() == QKeychain::NoError) {
            // The keyring now holds the newest password; a leftover session copy would keep hiding
            // it from `readPassword`.
            m_sessionOnly.reset();
            m_unanswered = false;
            co_return true;
        }
    }
    m_unanswered = true;
    // No keyring: the password stays usable for this run, and is never written to disk.
    m_sessionOnly = std::move(password);
    co_return false;
}

CredentialStoreProvider::CredentialStoreProvider(ProviderScope&)
    : m_store(std::make_shared<KeychainCredentialStore>())
{
}

// `store` must not be null, since `store()` dereferences it without a check.
CredentialStoreProvider::CredentialStoreProvider(std::shared_ptr<CredentialStore> store)
    : m_store(std::move(store))
{
}

CredentialStore& credentialStoreProvider(ProviderScope& scope)
{
    return scope.get<CredentialStoreProvider>().store();
}

} // namespace vorda
