// The PowerPoint actions of the designer.
#include "features/certificate/providers/certificate_provider.h"

#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "core/utils/atomic_file.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/services/certificate_pptx_service.h"

namespace vorda {

namespace {

const QString kExportFailure = QStringLiteral("Gagal mengekspor ke PowerPoint: ");
const QString kImportFailure = QStringLiteral("Gagal membaca berkas PowerPoint.");
// 200 shifted left by 20 bits is 209,715,200 bytes, or 200 MiB.
constexpr qint64 kMaxPresentationBytes = 200LL << 20;

} // namespace

QCoro::Task<void> CertificateNotifier::exportToPptx(QString path)
{
    QByteArray bytes;
    try {
        // The presentation is built here from the state of this moment, before any await, so later
        // edits cannot reach the file.
        bytes = CertificatePptxService::exportToPptx(state().template_);
    } catch (const VordaError& error) {
        throw VordaError(kExportFailure + error.sentence());
    }
    // Only the write runs on a worker thread, and it owns its path and bytes, so it never touches
    // the notifier. Failure comes back as text, with empty meaning success, and is raised after
    // the await with the prefix.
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

QCoro::Task<bool> CertificateNotifier::importFromPptx(QString path)
{
    const QFileInfo info(path);
    // A missing path gives false, while a folder passes this test and ends as the import error
    // through the isFile check below.
    if (!info.exists())
        co_return false;
    QPointer<CertificateNotifier> self(this);
    QFuture<std::optional<QByteArray>> read = QtConcurrent::run([path]() -> std::optional<QByteArray> {
        QFile file(path);
        // Larger files are no certificate design; they would only tie up memory.
        if (!QFileInfo(path).isFile() || QFileInfo(path).size() > kMaxPresentationBytes || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        // readAll has no failure result of its own; a broken read just returns fewer bytes, so the
        // file's error state is asked.
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    });
    const std::optional<QByteArray> bytes = co_await std::move(read);
    if (!bytes)
        throw VordaError(kImportFailure);
    // "Juara_Kelas_1.pptx" becomes the name "Juara Kelas 1".
    const QString name = info.completeBaseName().replace(QLatin1Char('_'), QLatin1Char(' '));
    QCoro::Task<CertificateTemplate> import = CertificatePptxService::importFromPptxAsync(*bytes, name, path);
    const CertificateTemplate tmpl = co_await std::move(import);
    // No member is used between the two awaits, so one check after the second is enough.
    if (!self)
        co_return false;
    // Checked before loadTemplate, so a refused design leaves the current one open.
    if (const QString tooMany = CertificateStorageService::elementLimitError(tmpl); !tooMany.isEmpty())
        throw VordaError(QStringLiteral("Berkas PowerPoint tidak diimpor: ") + tooMany);
    loadTemplate(tmpl);
    // saveCurrentTemplate stores whatever the state holds, so the design has to be loaded first.
    QCoro::Task<bool> save = saveCurrentTemplate();
    co_await std::move(save);
    co_return true;
}

} // namespace vorda
