#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include "features/certificate/models/certificate_template.h"

namespace vorda {

class ProviderScope;

// The saved certificate templates (certificate_templates.json, a compact
// array, newest save first) and the template files users exchange.
// Keeps no list between calls: every operation reads the file again. All
// operations on one store file run in turn across every instance.
//
// A store that does not read cleanly (invalid JSON, not an array, an entry
// that is skipped or fails) reads as no templates, and is copied to
// "certificate_templates.json.bak-<ms>" before it is first overwritten (the three newest copies are kept), so a bad entry never costs
// the user the other templates.
class CertificateStorageService {
public:
    static const QString fileName; // "certificate_templates.json"
    // Template files larger than this are refused unread.
    static constexpr qint64 kMaxTemplateFileBytes = 64LL * 1024 * 1024;
    // Designs with more elements are refused when imported or opened: the
    // designer stays responsive up to this many.
    static constexpr int kMaxTemplateElements = 2000;

    // What a template-file import gave: the template, or the readable cause.
    struct ImportOutcome {
        std::optional<CertificateTemplate> tmpl;
        QString error;
    };
    // "Template memuat N elemen; paling banyak 2000 ..." for an oversized design, else empty.
    static QString elementLimitError(const CertificateTemplate& tmpl);

    // Own StorageService over the scope's data folder; the scope's clock.
    explicit CertificateStorageService(ProviderScope& scope);
    explicit CertificateStorageService(QString dataDirectory = {}, std::function<qint64()> clock = {});
    ~CertificateStorageService();

    // The saved templates in file order. Never raises.
    QCoro::Task<QList<CertificateTemplate>> loadSavedTemplates();
    // Stores a copy with updatedAt now, in place of the one with its id, else
    // first. False when the store could not be written. Never raises.
    QCoro::Task<bool> saveTemplate(CertificateTemplate tmpl);
    // Removes every template with the id and writes the list back. False when
    // the store could not be written. Never raises.
    QCoro::Task<bool> deleteTemplate(QString id);
    // Writes the template file (2-space JSON, fixed key order), replacing any
    // file there. Raises VordaError when the folder or the file cannot be written.
    QCoro::Task<void> exportTemplateToFile(CertificateTemplate tmpl, QString path);
    // Reads a template file of any extension and stores it as saveTemplate
    // does. None for a missing, oversized, non-UTF-8, non-JSON or non-object
    // file, a value of the wrong kind, and a failed store write (the store is
    // then unchanged). Never raises.
    QCoro::Task<std::optional<CertificateTemplate>> importTemplateFromFile(QString path);
    // The same import with the cause of a refusal: a missing or oversized
    // file, text that is not JSON, no template object, a field of the wrong
    // kind, no elements, too many elements, a failed store write.
    QCoro::Task<ImportOutcome> importTemplateFile(QString path);

    // Reads and decodes a template file without storing it (blocking; any
    // thread). Raises VordaError saying why a file is refused: missing, not a
    // regular file, over kMaxTemplateFileBytes, blank, not UTF-8, not JSON,
    // nested deeper than kMaxJsonDepth, not one object, a value of the wrong kind.
    static CertificateTemplate readTemplateFile(const QString& path);

    // The bytes of a template file: indented by two spaces, one key per line,
    // ending in a line feed. Raises VordaError when a text cannot be encoded.
    static QByteArray encodeTemplateFile(const CertificateTemplate& tmpl);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace vorda
