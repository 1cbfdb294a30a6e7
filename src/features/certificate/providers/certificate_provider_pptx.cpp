// The PowerPoint actions of the designer.
#include "features/certificate/providers/certificate_provider.h"

#include <utility>

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "core/utils/atomic_file.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/services/certificate_pptx_service.h"

namespace vorda {

namespace {

const QString kExportFailure = QStringLiteral("Gagal mengekspor ke PowerPoint: ");

} // namespace

QCoro::Task<void> CertificateNotifier::exportToPptx(QString path)
{
    QByteArray bytes;
    try {
        bytes = CertificatePptxService::exportToPptx(state().template_);
    } catch (const VordaError& error) {
        throw VordaError(kExportFailure + error.sentence());
    }
    QFuture<QString> write = QtConcurrent::run([path = std::move(path), bytes = std::move(bytes)]() -> QString {
        try {
            writeFileAtomically(path, bytes);
            return {};
        } catch (const VordaError& error) {
            return error.sentence();
        }
    });
    const QString failure = co_await std::move(write);
    if (!failure.isEmpty())
        throw VordaError(kExportFailure + failure);
}

} // namespace vorda
