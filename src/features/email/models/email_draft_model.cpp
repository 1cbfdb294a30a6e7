/*
 * Turns a saved e-mail draft into JSON and back, and makes changed copies of it. Times are written
 * as local text without a zone by emailIsoDateTime and read again through parseEmailIsoDateTime,
 * so the two must stay in step. Reading is lenient about times and nested records: what is missing
 * or of the wrong type falls back to a default.
 */
#include "features/email/models/email_draft_model.h"

#include "core/services/config_json.h"

namespace vorda {

using config_json::replace;

QString emailIsoDateTime(const QDateTime& value)
{
    // The zone is dropped from the text, so the value is made local first; the parser takes a text
    // without a zone as local time again.
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime parseEmailIsoDateTime(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(t, Qt::ISODate);
    if (!d.isValid()) {
        // Fractions longer than milliseconds ("…09.123456") are cut to three digits.
        const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
        // In "2026-03-05T14:07:09.123456" the dot is at index 19, so left(23) keeps the text up to
        // ".123". Without a dot the result stays invalid.
        if (dot > 0)
            d = QDateTime::fromString(t.left(dot + 4), Qt::ISODateWithMs);
    }
    // A text with a zone or offset is converted to local time here. Failure gives an invalid
    // QDateTime, which callers have to test for, as timeOr does.
    return d.isValid() ? d.toLocalTime() : QDateTime();
}

EmailDraftModel EmailDraftModel::copyWith(Changes c) const
{
    EmailDraftModel d = *this;
    replace(d.id, c.id);
    replace(d.title, c.title);
    replace(d.createdAt, c.createdAt);
    replace(d.updatedAt, c.updatedAt);
    replace(d.template_, c.template_);
    replace(d.rowFilter, c.rowFilter);
    replace(d.writebackConfig, c.writebackConfig);
    // The three selected fields are optional in the draft as well. An empty change means keep, so
    // a path, file name or sheet name that is set can be replaced here but not emptied.
    if (c.selectedFilePath)
        d.selectedFilePath = std::move(c.selectedFilePath);
    if (c.selectedFileName)
        d.selectedFileName = std::move(c.selectedFileName);
    if (c.selectedSheetName)
        d.selectedSheetName = std::move(c.selectedSheetName);
    replace(d.headerRow, c.headerRow);
    replace(d.emailColumnName, c.emailColumnName);
    replace(d.nameColumnName, c.nameColumnName);
    return d;
}

namespace {

Json optionalJson(const std::optional<QString>& v)
{
    // An unset value is written as null, so the key is present in the object either way.
    return v ? Json(config_json::utf8(*v)) : Json(nullptr);
}

QDateTime timeOr(const Json& json, const char* key, const QDateTime& now)
{
    const Json* v = config_json::find(json, key);
    if (!v || !v->is_string())
        return now;
    const QDateTime d = parseEmailIsoDateTime(config_json::textForm(*v));
    return d.isValid() ? d : now;
}

} // namespace

Json EmailDraftModel::toJson() const
{
    using config_json::utf8;
    Json j = Json::object();
    j["id"] = utf8(id);
    j["title"] = utf8(title);
    j["createdAt"] = utf8(emailIsoDateTime(createdAt));
    j["updatedAt"] = utf8(emailIsoDateTime(updatedAt));
    j["template"] = template_.toJson();
    j["rowFilter"] = rowFilter.toJson();
    j["writebackConfig"] = writebackConfig.toJson();
    j["selectedFilePath"] = optionalJson(selectedFilePath);
    j["selectedFileName"] = optionalJson(selectedFileName);
    j["selectedSheetName"] = optionalJson(selectedSheetName);
    j["headerRow"] = headerRow;
    j["emailColumnName"] = utf8(emailColumnName);
    j["nameColumnName"] = "";
    return j;
}

EmailDraftModel EmailDraftModel::fromJson(const Json& json, std::optional<QDateTime> now)
{
    // Taken once, so a draft that lacks both times gets the same moment for createdAt and
    // updatedAt.
    const QDateTime at = now ? *now : QDateTime::currentDateTime();
    EmailDraftModel d;
    d.id = config_json::text(json, "id", {});
    d.title = config_json::text(json, "title", QStringLiteral("Untitled Draft"));
    d.createdAt = timeOr(json, "createdAt", at);
    d.updatedAt = timeOr(json, "updatedAt", at);
    // A missing or non-object entry leaves the default-constructed record in place; the same holds
    // for the row filter and the write-back settings below.
    if (const Json* t = config_json::find(json, "template"); t && t->is_object())
        d.template_ = EmailTemplate::fromJson(*t);
    if (const Json* f = config_json::find(json, "rowFilter"); f && f->is_object())
        d.rowFilter = RowFilterConfig::fromJson(*f);
    if (const Json* w = config_json::find(json, "writebackConfig"); w && w->is_object())
        d.writebackConfig = ExcelStatusWritebackConfig::fromJson(*w);
    d.selectedFilePath = config_json::optionalText(json, "selectedFilePath");
    d.selectedFileName = config_json::optionalText(json, "selectedFileName");
    d.selectedSheetName = config_json::optionalText(json, "selectedSheetName");
    d.headerRow = config_json::integer(json, "headerRow", 1, "\"headerRow\" bukan angka.");
    d.emailColumnName = config_json::text(json, "emailColumnName", {});
    d.nameColumnName = config_json::text(json, "nameColumnName", {});
    return d;
}

} // namespace vorda
