/*
 * Copies the delivery-status settings with selected fields changed and maps them to and from JSON.
 * Reading treats its switches in two ways: isEnabled falls to false unless the stored value is
 * true, while the other three bools go through strictBool, which defaults to true and rejects a
 * wrong type. The text fallbacks repeat the struct's member initialisers, so both must change
 * together.
 */
#include "features/email/models/excel_status_writeback_config.h"

#include "core/services/config_json.h"

namespace vorda {

namespace {

// Missing means true; a present value must be a JSON bool.
bool strictBool(const Json& json, const char* key, const char* what)
{
    const Json* v = config_json::find(json, key);
    if (!v)
        return true;
    // The bool is extracted below only after this check, because invalid raises. A stored "false"
    // in quotes is therefore an error and is not taken for either value.
    if (!v->is_boolean())
        config_json::invalid(what);
    return v->get<bool>();
}

} // namespace

ExcelStatusWritebackConfig ExcelStatusWritebackConfig::copyWith(Changes c) const
{
    ExcelStatusWritebackConfig w = *this;
    config_json::replace(w.isEnabled, c.isEnabled);
    config_json::replace(w.isNewColumn, c.isNewColumn);
    config_json::replace(w.newColumnName, c.newColumnName);
    config_json::replace(w.includeTimestamp, c.includeTimestamp);
    config_json::replace(w.timestampColumnName, c.timestampColumnName);
    config_json::replace(w.existingColumnName, c.existingColumnName);
    config_json::replace(w.successText, c.successText);
    config_json::replace(w.failedPrefix, c.failedPrefix);
    config_json::replace(w.overwriteOriginalFile, c.overwriteOriginalFile);
    return w;
}

Json ExcelStatusWritebackConfig::toJson() const
{
    using config_json::utf8;
    Json j = Json::object();
    j["isEnabled"] = isEnabled;
    j["isNewColumn"] = isNewColumn;
    j["newColumnName"] = utf8(newColumnName);
    j["includeTimestamp"] = includeTimestamp;
    j["timestampColumnName"] = utf8(timestampColumnName);
    j["existingColumnName"] = utf8(existingColumnName);
    j["successText"] = utf8(successText);
    j["failedPrefix"] = utf8(failedPrefix);
    j["overwriteOriginalFile"] = overwriteOriginalFile;
    return j;
}

ExcelStatusWritebackConfig ExcelStatusWritebackConfig::fromJson(const Json& json)
{
    ExcelStatusWritebackConfig w;
    // An empty object gives false here although a newly built config has isEnabled true, so
    // writing to a workbook has to be switched on explicitly in stored settings.
    w.isEnabled = config_json::trueOnlyWhenTrue(json, "isEnabled");
    // The first bad bool raises and ends the read, so no partly filled config is returned.
    w.isNewColumn = strictBool(json, "isNewColumn", "\"isNewColumn\" bukan boolean.");
    w.newColumnName = config_json::text(json, "newColumnName", QStringLiteral("Status_Kirim_Email"));
    w.includeTimestamp = strictBool(json, "includeTimestamp", "\"includeTimestamp\" bukan boolean.");
    w.timestampColumnName = config_json::text(json, "timestampColumnName", QStringLiteral("Waktu_Kirim_Email"));
    w.existingColumnName = config_json::text(json, "existingColumnName", {});
    w.successText = config_json::text(json, "successText", QStringLiteral("TERKIRIM"));
    w.failedPrefix = config_json::text(json, "failedPrefix", QStringLiteral("GAGAL"));
    w.overwriteOriginalFile = strictBool(json, "overwriteOriginalFile", "\"overwriteOriginalFile\" bukan boolean.");
    return w;
}

} // namespace vorda
