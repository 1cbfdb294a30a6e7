/*
 * Derives a source's id, makes changed copies and converts the config to and from JSON; toJson and
 * fromJson must use the same four keys.
 */
#include "core/models/sheet_source_config.h"

#include "core/services/config_json.h"

namespace vorda {

QString SheetSourceConfig::id() const
{
    // headerRow is left out, so "a.xlsx" with sheet "Data" gives "a.xlsx::Data" for header rows 1
    // and 5 alike.
    return filePath + QStringLiteral("::") + sheetName;
}

SheetSourceConfig SheetSourceConfig::copyWith(Changes changes) const
{
    SheetSourceConfig c = *this;
    if (changes.filePath)
        c.filePath = std::move(*changes.filePath);
    if (changes.fileName)
        c.fileName = std::move(*changes.fileName);
    if (changes.sheetName)
        c.sheetName = std::move(*changes.sheetName);
    if (changes.headerRow)
        c.headerRow = *changes.headerRow;
    return c;
}

Json SheetSourceConfig::toJson() const
{
    Json j = Json::object();
    j["filePath"] = config_json::utf8(filePath);
    j["fileName"] = config_json::utf8(fileName);
    j["sheetName"] = config_json::utf8(sheetName);
    // Stored as a number, which fromJson requires when the key is present.
    j["headerRow"] = headerRow;
    return j;
}

SheetSourceConfig SheetSourceConfig::fromJson(const Json& json)
{
    SheetSourceConfig c;
    c.filePath = config_json::text(json, "filePath", {});
    c.fileName = config_json::text(json, "fileName", {});
    c.sheetName = config_json::text(json, "sheetName", {});
    c.headerRow = config_json::integer(json, "headerRow", 1, "\"headerRow\" bukan angka.");
    return c;
}

} // namespace vorda
