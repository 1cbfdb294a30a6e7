#pragma once

#include "certificate_png.h"
#include "core/providers/provider_scope.h"
#include "features/certificate/providers/certificate_provider.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vorda::test {

constexpr qint64 kCertificateNow = 1767225600000; // the scope's fixed clock

inline QString qs(const char* text)
{
    return QString::fromUtf8(text);
}

// A scope over a temporary data folder with a fixed clock; the notifier's
// start-up read of the store has ended when the fixture hands it out.
class CertificateScopeTest : public ::testing::Test {
protected:
    CertificateNotifier& notifier()
    {
        CertificateNotifier& n = certificateProvider(m_scope);
        if (!m_settled) {
            await(n._loadSavedTemplates());
            m_settled = true;
        }
        return n;
    }
    QString dataDir() const { return m_dir.file(qs("data")); }

    TempDir m_dir;
    ProviderScope m_scope{ScopeOptions{m_dir.file(qs("data")), [] { return kCertificateNow; }}};
    bool m_settled = false;
};

// Counts the notifier's state changes from now on.
struct ChangeCounter {
    explicit ChangeCounter(CertificateNotifier& notifier)
    {
        QObject::connect(&notifier, &NotifierBase::stateChanged, &context, [this] { ++count; });
    }
    QObject context;
    int count = 0;
};

} // namespace vorda::test
