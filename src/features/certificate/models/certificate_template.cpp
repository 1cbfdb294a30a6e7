/*
 * Copies, stores and inspects a certificate design. toJson and fromJson mirror each other key by
 * key, leaving the page and the elements to their own types and single fields to certificate_json,
 * whose errors pass straight through to the caller. variableNames collects the names a data row
 * can fill, by the same placeholder rule that fills the texts.
 */
#include "features/certificate/models/certificate_template.h"

#include <algorithm>
#include <set>

#include "core/utils/vorda_error.h"
#include "features/certificate/models/certificate_id_source.h"
#include "features/certificate/models/certificate_json.h"
#include "features/certificate/models/certificate_placeholders.h"

namespace vorda {

CertificateTemplate CertificateTemplate::copyWith(Changes c) const
{
    CertificateTemplate t = *this;
    if (c.id)
        t.id = std::move(*c.id);
    if (c.name)
        t.name = std::move(*c.name);
    if (c.description)
        t.description = std::move(*c.description);
    if (c.pageConfig)
        t.pageConfig = *c.pageConfig;
    if (c.backgroundColorHex)
        t.backgroundColorHex = std::move(*c.backgroundColorHex);
    // An unset optional means "keep", so this field can replace a path but not remove it; removal
    // needs clearBackground.
    if (c.backgroundImagePath)
        t.backgroundImagePath = std::move(c.backgroundImagePath);
    if (c.backgroundImageBytes)
        t.backgroundImageBytes = std::move(c.backgroundImageBytes);
    // Must stay below the two picture assignments, or a path or bytes given in the same call would
    // survive the clearing.
    if (c.clearBackground) {
        t.backgroundImagePath.reset();
        t.backgroundImageBytes.reset();
    }
    if (c.elements)
        t.elements = std::move(*c.elements);
    if (c.createdAt)
        t.createdAt = *c.createdAt;
    // Not advanced on its own: a caller that changes the design has to pass the new time.
    if (c.updatedAt)
        t.updatedAt = *c.updatedAt;
    return t;
}

Json CertificateTemplate::toJson() const
{
    using namespace certificate_json;
    Json j = Json::object();
    j["id"] = utf8(id);
    j["name"] = utf8(name);
    j["description"] = utf8(description);
    j["pageConfig"] = pageConfig.toJson();
    j["backgroundColorHex"] = utf8(backgroundColorHex);
    // A missing picture is written as null, not left out, and fromJson reads null as none.
    j["backgroundImagePath"] = optionalTextJson(backgroundImagePath);
    j["backgroundImageBase64"] = optionalBase64Json(backgroundImageBytes);
    Json list = Json::array();
    for (const CertificateElement& e : elements)
        list.push_back(e.toJson());
    j["elements"] = std::move(list);
    j["createdAt"] = dateTimeJson(createdAt);
    j["updatedAt"] = dateTimeJson(updatedAt);
    return j;
}

CertificateTemplate CertificateTemplate::fromJson(const Json& json)
{
    using namespace certificate_json;
    CertificateTemplate t;
    // A record without an id gets a new one on each load, so it is not stable until the template
    // is saved.
    if (const auto given = optionalText(json, "id"))
        t.id = *given;
    else
        t.id = QString::number(CertificateIdSource::nextMillis());
    t.name = text(json, "name", QStringLiteral("Template Sertifikat"));
    t.description = text(json, "description", {});
    // A page of another kind is passed over and the default A4 landscape stays, whereas a
    // wrong-kind "elements" below raises.
    if (const Json* page = find(json, "pageConfig"); page && page->is_object())
        t.pageConfig = CertificatePageConfig::fromJson(*page);
    t.backgroundColorHex = text(json, "backgroundColorHex", QStringLiteral("FFFFFF"));
    t.backgroundImagePath = optionalText(json, "backgroundImagePath");
    t.backgroundImageBytes = base64(json, "backgroundImageBase64");
    if (const Json* list = find(json, "elements")) {
        if (!list->is_array())
            invalid("elements");
        // Counts from 0 and gives each element its place in the array.
        int index = 0;
        for (const Json& entry : *list) {
            if (!entry.is_object())
                invalid("elements");
            t.elements.append(CertificateElement::fromJson(entry, index++));
        }
    }
    // Each missing date reads the clock separately, so the two may differ slightly.
    t.createdAt = dateTime(json, "createdAt");
    t.updatedAt = dateTime(json, "updatedAt");
    return t;
}

QColor CertificateTemplate::backgroundColor() const
{
    return certificateColorFromHex(backgroundColorHex, QColor(255, 255, 255));
}

QStringList CertificateTemplate::variableNames() const
{
    // The set drops duplicates and sorts by character code, so capitals come first: "Zona" before
    // "alamat".
    std::set<QString> found;
    const auto addVariable = [&found](const CertificateElement& e) {
        // Trimmed as names() does, or " Nama" and "Nama" would be listed as two variables.
        if (!e.variableName.isEmpty())
            found.insert(e.variableName.trimmed());
    };
    for (const CertificateElement& e : elements) {
        // A variable name left on a plain text element is ignored; QR codes add theirs further
        // down.
        if (e.type == CertificateElementType::variable || e.type == CertificateElementType::imageVariable
            || e.type == CertificateElementType::image)
            addVariable(e);
        // Runs for every element type, so a mark in the text of a QR or image element is listed
        // too.
        for (const QString& n : certificate_placeholders::names(e.text))
            found.insert(n);
        if (e.type == CertificateElementType::qrCode) {
            addVariable(e);
            // The pattern is a second text of a QR element, with placeholders of its own.
            for (const QString& n : certificate_placeholders::names(e.qrPattern))
                found.insert(n);
        }
    }
    return QStringList(found.begin(), found.end());
}

} // namespace vorda
