/*
 * Copies an email template with selected fields changed and turns it into JSON and back. toJson
 * and fromJson share one set of key names, so a key renamed on one side alone is no longer read
 * back. A newly built template starts with the Indonesian sample subject and body, while fromJson
 * replaces both, using an empty text when the key is absent. copyWith edits a copy, so the object
 * it is called on stays unchanged.
 */
#include "features/email/models/email_template.h"

#include "core/services/config_json.h"

namespace vorda {

const QString EmailTemplate::defaultSubject = QStringLiteral("Halo {Nama}, Informasi dari kami");
const QString EmailTemplate::defaultBody
    = QStringLiteral("Halo {Nama},\n\nBerikut adalah data dan informasi Anda:\nID: {ID}\n\nTerima kasih.");

// Changes keeps "not given" (nullopt) apart from "given but empty", so an empty text or false can
// be passed as a new value. A new field needs a line here, in toJson and in fromJson.
EmailTemplate EmailTemplate::copyWith(Changes c) const
{
    EmailTemplate t = *this;
    config_json::replace(t.subject, c.subject);
    config_json::replace(t.cc, c.cc);
    config_json::replace(t.bcc, c.bcc);
    config_json::replace(t.body, c.body);
    config_json::replace(t.isHtml, c.isHtml);
    config_json::replace(t.attachmentPaths, c.attachmentPaths);
    config_json::replace(t.useDynamicAttachment, c.useDynamicAttachment);
    config_json::replace(t.dynamicAttachmentMode, c.dynamicAttachmentMode);
    config_json::replace(t.dynamicAttachmentColumn, c.dynamicAttachmentColumn);
    config_json::replace(t.dynamicAttachmentFolder, c.dynamicAttachmentFolder);
    config_json::replace(t.dynamicAttachmentPattern, c.dynamicAttachmentPattern);
    return t;
}

Json EmailTemplate::toJson() const
{
    using config_json::utf8;
    Json j = Json::object();
    j["subject"] = utf8(subject);
    j["cc"] = utf8(cc);
    j["bcc"] = utf8(bcc);
    j["body"] = utf8(body);
    j["isHtml"] = isHtml;
    j["attachmentPaths"] = config_json::toJson(attachmentPaths);
    j["useDynamicAttachment"] = useDynamicAttachment;
    j["dynamicAttachmentMode"] = utf8(dynamicAttachmentMode);
    j["dynamicAttachmentColumn"] = utf8(dynamicAttachmentColumn);
    j["dynamicAttachmentFolder"] = utf8(dynamicAttachmentFolder);
    j["dynamicAttachmentPattern"] = utf8(dynamicAttachmentPattern);
    return j;
}

EmailTemplate EmailTemplate::fromJson(const Json& json)
{
    EmailTemplate t;
    t.subject = config_json::text(json, "subject", {});
    t.cc = config_json::text(json, "cc", {});
    t.bcc = config_json::text(json, "bcc", {});
    t.body = config_json::text(json, "body", {});
    t.isHtml = config_json::trueOnlyWhenTrue(json, "isHtml");
    t.attachmentPaths = config_json::textList(json, "attachmentPaths", "\"attachmentPaths\" bukan daftar.");
    t.useDynamicAttachment = config_json::trueOnlyWhenTrue(json, "useDynamicAttachment");
    // This fallback and "{ID}.pdf" below repeat the member initialisers in the struct; change both
    // places together, or new and loaded templates start out different.
    t.dynamicAttachmentMode = config_json::text(json, "dynamicAttachmentMode", QStringLiteral("column"));
    t.dynamicAttachmentColumn = config_json::text(json, "dynamicAttachmentColumn", {});
    t.dynamicAttachmentFolder = config_json::text(json, "dynamicAttachmentFolder", {});
    t.dynamicAttachmentPattern = config_json::text(json, "dynamicAttachmentPattern", QStringLiteral("{ID}.pdf"));
    return t;
}

} // namespace vorda
