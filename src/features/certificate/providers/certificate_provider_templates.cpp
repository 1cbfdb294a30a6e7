// The template store actions: save, save as, rename, delete, template files.
#include "features/certificate/providers/certificate_provider.h"

#include <exception>
#include <utility>

#include <QPointer>

#include "features/certificate/models/certificate_id_source.h"

namespace vorda {

QCoro::Task<void> CertificateNotifier::_loadSavedTemplates()
{
    QPointer<CertificateNotifier> self(this);
    QList<CertificateTemplate> templates;
    try {
        QCoro::Task<QList<CertificateTemplate>> read = m_storage.loadSavedTemplates();
        templates = co_await std::move(read);
    } catch (const std::exception&) {
        // A failed read keeps the list already in the state instead of emptying it.
        co_return;
    }
    if (!self)
        co_return;
    setState(state().copyWith({.savedTemplates = std::move(templates)}));
}

QCoro::Task<bool> CertificateNotifier::saveCurrentTemplate()
{
    QPointer<CertificateNotifier> self(this);
    // One copy serves both the write and the later baseline, so the two cannot drift apart while
    // the save is waiting.
    const CertificateTemplate stored = state().template_;
    QCoro::Task<bool> save = m_storage.saveTemplate(stored);
    const bool saved = co_await std::move(save);
    if (!self)
        co_return saved;
    // A template the store did not take is not a saved one: the next save asks again.
    if (saved) {
        // Only the preset flag changes; putting the stored copy back into the state would drop
        // edits made during the save.
        setState(state().copyWith({.isPreset = false}));
        m_baseline = stored; // edits made while the save ran are still unsaved
    }
    // After this await only the local result is used, so the notifier needs no second check.
    co_await _loadSavedTemplates();
    co_return saved;
}

QCoro::Task<bool> CertificateNotifier::saveTemplateAs(QString name)
{
    QPointer<CertificateNotifier> self(this);
    const QString trimmed = name.trimmed();
    const QDateTime now = _now();
    // The new id leaves the entry of the original template alone. A name of only spaces falls back
    // to the current one, and both dates start at the same moment.
    CertificateTemplate copy = state().template_.copyWith({
        .id = QStringLiteral("tmpl_") + QString::number(CertificateIdSource::nextMillis()),
        .name = trimmed.isEmpty() ? state().template_.name : trimmed,
        .createdAt = now,
        .updatedAt = now,
    });
    QCoro::Task<bool> save = m_storage.saveTemplate(copy);
    const bool saved = co_await std::move(save);
    if (!self)
        co_return saved;
    if (saved) {
        setState(state().copyWith({.template_ = std::move(copy), .isPreset = false}));
        // _markClean copies the template out of the state, so it must follow the change that puts
        // the new copy there.
        _markClean();
    }
    co_await _loadSavedTemplates();
    co_return saved;
}

void CertificateNotifier::updateTemplateName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // The rename touches the state alone; the baseline stays what it was until a save.
    setState(state().copyWith({.template_ = state().template_.copyWith({.name = trimmed, .updatedAt = _now()})}));
}

QCoro::Task<bool> CertificateNotifier::deleteSavedTemplate(QString id)
{
    QPointer<CertificateNotifier> self(this);
    QCoro::Task<bool> removal = m_storage.deleteTemplate(std::move(id));
    // Deleting affects the store and then the list; a design that is open under this id stays open
    // with its baseline.
    const bool written = co_await std::move(removal);
    if (!self)
        co_return written;
    co_await _loadSavedTemplates();
    co_return written;
}

QCoro::Task<bool> CertificateNotifier::importTemplateFromFile(QString path)
{
    QCoro::Task<CertificateStorageService::ImportOutcome> import = importTemplateFile(std::move(path));
    const CertificateStorageService::ImportOutcome outcome = co_await std::move(import);
    // The cause of a refusal is dropped here; callers that want to show it use importTemplateFile.
    co_return outcome.tmpl.has_value();
}

QCoro::Task<CertificateStorageService::ImportOutcome> CertificateNotifier::importTemplateFile(QString path)
{
    QPointer<CertificateNotifier> self(this);
    QCoro::Task<CertificateStorageService::ImportOutcome> import = m_storage.importTemplateFile(std::move(path));
    CertificateStorageService::ImportOutcome outcome = co_await std::move(import);
    // A refused file returns before loadTemplate, with its cause still in the outcome. The same
    // exit serves a destroyed notifier, in which case the outcome can hold a template that was not
    // opened.
    if (!self || !outcome.tmpl)
        co_return outcome;
    loadTemplate(*outcome.tmpl);
    co_await _loadSavedTemplates();
    co_return outcome;
}

QCoro::Task<void> CertificateNotifier::exportTemplateToFile(QString path)
{
    // The template is the one current at the call, unsaved edits included, and a failed write
    // surfaces at the co_await below.
    QCoro::Task<void> write = m_storage.exportTemplateToFile(state().template_, std::move(path));
    co_await std::move(write);
}

} // namespace vorda
