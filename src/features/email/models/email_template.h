#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/services/storage_service.h"

namespace vorda {

// The message filled in for every row; texts may hold {Column} placeholders.
struct EmailTemplate {
    static const QString defaultSubject; // "Halo {Nama}, Informasi dari kami"
    static const QString defaultBody;

    QString subject = defaultSubject;
    QString cc;  // "," or ";" separated
    QString bcc;
    QString body = defaultBody;
    bool isHtml = false;
    QStringList attachmentPaths; // attached to every message
    bool useDynamicAttachment = false;
    QString dynamicAttachmentMode = QStringLiteral("column"); // "column" or "pattern"
    QString dynamicAttachmentColumn;
    QString dynamicAttachmentFolder;
    QString dynamicAttachmentPattern = QStringLiteral("{ID}.pdf");

    struct Changes {
        std::optional<QString> subject = std::nullopt;
        std::optional<QString> cc = std::nullopt;
        std::optional<QString> bcc = std::nullopt;
        std::optional<QString> body = std::nullopt;
        std::optional<bool> isHtml = std::nullopt;
        std::optional<QStringList> attachmentPaths = std::nullopt;
        std::optional<bool> useDynamicAttachment = std::nullopt;
        std::optional<QString> dynamicAttachmentMode = std::nullopt;
        std::optional<QString> dynamicAttachmentColumn = std::nullopt;
        std::optional<QString> dynamicAttachmentFolder = std::nullopt;
        std::optional<QString> dynamicAttachmentPattern = std::nullopt;
    };
    EmailTemplate copyWith(Changes changes) const;

    Json toJson() const;
    // A stored object without subject or body reads them as empty texts, not
    // the defaults. Raises VordaError for a non-array attachmentPaths.
    static EmailTemplate fromJson(const Json& json);
};

} // namespace vorda
