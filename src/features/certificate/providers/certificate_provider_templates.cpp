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
        co_return;
    }
    if (!self)
        co_return;
    setState(state().copyWith({.savedTemplates = std::move(templates)}));
}

QCoro::Task<bool> CertificateNotifier::saveCurrentTemplate()
{
    QPointer<CertificateNotifier> self(this);
    QCoro::Task<bool> save = m_storage.saveTemplate(state().template_);
    const bool saved = co_await std::move(save);
    if (!self)
        co_return saved;
    // A template the store did not take is not a saved one: the next save asks again.
    if (saved)
        setState(state().copyWith({.isPreset = false}));
    co_await _loadSavedTemplates();
    co_return saved;
}

QCoro::Task<bool> CertificateNotifier::saveTemplateAs(QString name)
{
    QPointer<CertificateNotifier> self(this);
    const QString trimmed = name.trimmed();
    const QDateTime now = _now();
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
    if (saved)
        setState(state().copyWith({.template_ = std::move(copy), .isPreset = false}));
    co_await _loadSavedTemplates();
    co_return saved;
}

void CertificateNotifier::updateTemplateName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    setState(state().copyWith({.template_ = state().template_.copyWith({.name = trimmed, .updatedAt = _now()})}));
}

QCoro::Task<bool> CertificateNotifier::deleteSavedTemplate(QString id)
{
    QPointer<CertificateNotifier> self(this);
    QCoro::Task<bool> removal = m_storage.deleteTemplate(std::move(id));
    const bool written = co_await std::move(removal);
    if (!self)
        co_return written;
    co_await _loadSavedTemplates();
    co_return written;
}

QCoro::Task<bool> CertificateNotifier::importTemplateFromFile(QString path)
{
    QPointer<CertificateNotifier> self(this);
    QCoro::Task<std::optional<CertificateTemplate>> import = m_storage.importTemplateFromFile(std::move(path));
    const std::optional<CertificateTemplate> imported = co_await std::move(import);
    if (!self || !imported)
        co_return false;
    loadTemplate(*imported);
    co_await _loadSavedTemplates();
    co_return true;
}

QCoro::Task<void> CertificateNotifier::exportTemplateToFile(QString path)
{
    QCoro::Task<void> write = m_storage.exportTemplateToFile(state().template_, std::move(path));
    co_await std::move(write);
}

} // namespace vorda
