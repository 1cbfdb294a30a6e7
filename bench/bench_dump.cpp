// --dump FILE: one JSON line per table (name, headers, typed cells), so other
// tools can compare what we read.
#include <cstdio>

#include <nlohmann/json.hpp>


#include "bench.h"
#include "support/await.h"
#include "core/services/excel_service.h"

namespace {

// Turns a cell into an object with its kind under "t" and its value under "v". Each inner brace
// pair starts with a string, which is why the JSON library builds an object and not an array.
nlohmann::json cellJson(const vorda::CellValue& cell)
{
    using Kind = vorda::CellValue::Kind;
    switch (cell.kind()) {
    case Kind::Empty:
        return {{"t", "empty"}, {"v", ""}};
    case Kind::Text:
        return {{"t", "text"}, {"v", cell.textValue().toStdString()}};
    case Kind::RichText:
        return {{"t", "rich"}, {"v", cell.textValue().toStdString()}};
    case Kind::Integer:
        return {{"t", "integer"}, {"v", cell.integerValue()}};
    case Kind::Real:
        // Real numbers also carry the text form, so a comparison can tell a different number from
        // different formatting.
        return {{"t", "real"}, {"v", cell.realValue()}, {"text", cell.toText().toStdString()}};
    case Kind::Boolean:
        return {{"t", "boolean"}, {"v", cell.booleanValue()}};
    case Kind::DateTime:
        return {{"t", "datetime"}, {"v", cell.toText().toStdString()}};
    }
    // A kind outside the switch would give a JSON null.
    return {};
}

} // namespace

// Returns 2 without a file and 1 when reading throws. Messages go to stderr, which keeps stdout
// pure JSON lines.
int benchDump(const QStringList& args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: vorda_bench --dump FILE\n");
        return 2;
    }
    try {
        const vorda::ExcelService service;
        const vorda::ParsedFileModel model = vorda::test::await(service.readFile(args.first()));
        for (const vorda::TableData& table : model.sheets) {
            nlohmann::json line;
            line["name"] = table.name.toStdString();
            // Set up front so that a table without headers prints [] instead of null.
            line["headers"] = nlohmann::json::array();
            for (const QString& header : table.headers)
                line["headers"].push_back(header.toStdString());
            line["rows"] = nlohmann::json::array();
            for (const vorda::Row& row : table.rows) {
                nlohmann::json cells = nlohmann::json::array();
                for (const vorda::CellValue& cell : row)
                    cells.push_back(cellJson(cell));
                line["rows"].push_back(std::move(cells));
            }
            // Indent -1 keeps the table on one line, and the replace handler substitutes invalid
            // UTF-8 where the default would throw.
            std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
