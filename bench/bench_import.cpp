// The toolbar's two imports run headless into a scratch data folder, so a
// hostile file can be tried from a script: the design's name and element
// count, or the error text and status 1.
#include <cstdio>
#include <exception>

#include <QFileInfo>
#include <QTemporaryDir>

#include "bench.h"
#include "core/providers/provider_scope.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/providers/certificate_provider.h"
#include "support/await.h"

namespace {

using namespace vorda;

int report(const CertificateNotifier& notifier)
{
    const CertificateTemplate& tmpl = notifier.state().template_;
    std::printf("%s\n%lld elements\n", tmpl.name.toUtf8().constData(), static_cast<long long>(tmpl.elements.size()));
    return 0;
}

int refuse(const QString& error)
{
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return 1;
}

} // namespace

int benchImport(const QString& kind, const QStringList& args)
{
    if (args.isEmpty())
        return refuse(QStringLiteral("usage: vorda_bench import-pptx|import-template FILE"));
    const QString path = QFileInfo(args.first()).absoluteFilePath();
    QTemporaryDir data;
    if (!data.isValid())
        return refuse(QStringLiteral("Folder data sementara tidak dapat dibuat."));
    ProviderScope scope(ScopeOptions{.dataDirectory = data.path()});
    CertificateNotifier& notifier = certificateProvider(scope);
    try {
        if (kind == QStringLiteral("pptx")) {
            // The toolbar's own wording for a refusal without a reason.
            if (!test::await(notifier.importFromPptx(path)))
                return refuse(QStringLiteral("Gagal membaca berkas PowerPoint."));
            return report(notifier);
        }
        const CertificateStorageService::ImportOutcome outcome = test::await(notifier.importTemplateFile(path));
        if (!outcome.tmpl)
            return refuse(outcome.error);
        return report(notifier);
    } catch (const VordaError& error) {
        return refuse(error.sentence());
    } catch (const std::exception& error) {
        return refuse(QString::fromUtf8(error.what()));
    }
}
