#include "core/services/excel/xlsx_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/services/excel/zip_archive.h"
#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

namespace {

bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

void appendHex4(QByteArray& out, unsigned value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", value & 0xFFFF);
    out.append(buffer, 4);
}

void appendNumber(QByteArray& out, qint64 value)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
}

void appendNumber(QByteArray& out, double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
}

void appendAttributeText(QByteArray& out, const QString& text)
{
    for (const char ch : text.toUtf8()) {
        switch (ch) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: out.append(ch);
        }
    }
}

// Column letters for every column a sheet uses, computed once.
class ColumnNames {
public:
    const QByteArray& operator[](qsizetype column)
    {
        while (m_names.size() <= column) {
            QByteArray name;
            for (qsizetype n = m_names.size() + 1; n > 0; n = (n - 1) / 26)
                name.prepend(char('A' + (n - 1) % 26));
            m_names.append(name);
        }
        return m_names[column];
    }

private:
    QList<QByteArray> m_names;
};

struct CellWriter {
    QByteArray& out;
    ColumnNames& columns;
    const SheetXmlOptions& options;
    QByteArray rowNumber;

    void open(qsizetype column, int style)
    {
        out.append("<c r=\"");
        out.append(columns[column]);
        out.append(rowNumber);
        out.append('"');
        if (style != 0) {
            out.append(" s=\"");
            appendNumber(out, qint64(style + options.xfOffset));
            out.append('"');
        }
    }
    void text(qsizetype column, int style, const QString& value)
    {
        open(column, style);
        const bool keepBlanks = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
        out.append(keepBlanks ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>");
        appendCellText(out, value);
        out.append("</t></is></c>");
    }
    void blank(qsizetype column, int style)
    {
        open(column, style);
        out.append("/>");
    }
};

} // namespace

void appendCellText(QByteArray& out, const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            switch (c) {
            case u'&': out.append("&amp;"); continue;
            case u'<': out.append("&lt;"); continue;
            case u'>': out.append("&gt;"); continue;
            case u'_':
                // A literal "_x0041_" would be read back as "A": escape its underscore.
                if (i + 6 < n && (p[i + 1] == u'x' || p[i + 1] == u'X') && isHex(p[i + 2]) && isHex(p[i + 3])
                    && isHex(p[i + 4]) && isHex(p[i + 5]) && p[i + 6] == u'_') {
                    out.append("_x005F_");
                    continue;
                }
                out.append('_');
                continue;
            default:
                if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
                    out.append("_x");
                    appendHex4(out, c);
                    out.append('_');
                } else {
                    out.append(char(c));
                }
                continue;
            }
        }
        char32_t code = c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            // Not a character XML can carry.
            out.append("_x");
            appendHex4(out, c);
            out.append('_');
            continue;
        }
        if (code < 0x800) {
            out.append(char(0xC0 | (code >> 6)));
            out.append(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.append(char(0xE0 | (code >> 12)));
            out.append(char(0x80 | ((code >> 6) & 0x3F)));
            out.append(char(0x80 | (code & 0x3F)));
        } else {
            out.append(char(0xF0 | (code >> 18)));
            out.append(char(0x80 | ((code >> 12) & 0x3F)));
            out.append(char(0x80 | ((code >> 6) & 0x3F)));
            out.append(char(0x80 | (code & 0x3F)));
        }
    }
}

QByteArray sheetXml(const TableData& table, StyleTable& styles, const SheetXmlOptions& options)
{
    const TableColours colours(table, options.colours);
    QByteArray out;
    qsizetype estimate = 256 + table.headers.size() * 48;
    if (!table.rows.isEmpty())
        estimate += table.rows.size() * (32 + table.rows.front().size() * 36);
    out.reserve(estimate);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"");
    out.append(options.mainNamespace);
    out.append("\"><sheetData>");

    ColumnNames columns;
    CellWriter cells{out, columns, options, QByteArrayLiteral("1")};
    // Styles of uncoloured cells by number format, looked up at first use.
    int plainStyle[3] = {-1, -1, -1};
    const auto plain = [&](int slot, NumberFormat format) {
        if (plainStyle[slot] < 0)
            plainStyle[slot] = styles.indexOf(StyleKey{std::nullopt, false, format});
        return plainStyle[slot];
    };
    const auto styleOf = [&](const CellValue& value, std::optional<std::uint32_t> fill) {
        if (!fill) {
            switch (value.kind()) {
            case CellValue::Kind::Integer: return plain(0, NumberFormat::Integer);
            case CellValue::Kind::Real: return std::isfinite(value.realValue()) ? plain(1, NumberFormat::Real) : 0;
            case CellValue::Kind::DateTime: return plain(2, NumberFormat::DateTime);
            default: return 0;
            }
        }
        return styles.indexOf(dataStyle(value, fill));
    };

    out.append("<row r=\"1\">");
    for (qsizetype c = 0; c < table.headers.size(); ++c) {
        const auto fill = colours.header(int(c));
        cells.text(c, fill ? styles.indexOf(headerStyle(fill)) : 0, table.headers.at(c));
    }
    out.append("</row>");

    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const Row& row = table.rows.at(r);
        cells.rowNumber.setNum(r + 2);
        out.append("<row r=\"");
        out.append(cells.rowNumber);
        out.append("\">");
        for (qsizetype c = 0; c < row.size(); ++c) {
            const CellValue& value = row.at(c);
            if (options.keepOrigins) {
                if (const CellOrigin* origin = value.origin()) {
                    cells.open(c, 0);
                    out.append(origin->xml);
                    out.append("</c>");
                    continue;
                }
            }
            const auto fill = colours.any() ? colours.cell(int(r), int(c)) : std::nullopt;
            switch (cellKind(value)) {
            case CellKind::None:
            case CellKind::Blank:
                // An empty value writes no cell unless it carries a fill.
                if (fill)
                    cells.blank(c, styles.indexOf(StyleKey{fill, false, NumberFormat::General}));
                break;
            case CellKind::Text:
                cells.text(c, styleOf(value, fill), value.toText());
                break;
            case CellKind::Boolean:
                cells.open(c, styleOf(value, fill));
                out.append(value.booleanValue() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
                break;
            case CellKind::Number:
                cells.open(c, styleOf(value, fill));
                out.append("><v>");
                if (value.kind() == CellValue::Kind::Integer)
                    appendNumber(out, value.integerValue());
                else if (value.kind() == CellValue::Kind::Real)
                    appendNumber(out, value.realValue());
                else
                    appendNumber(out, dateTimeSerial(value.dateTimeValue()));
                out.append("</v></c>");
                break;
            }
        }
        out.append("</row>");
    }
    out.append("</sheetData></worksheet>");
    return out;
}

QByteArray stylesXml(const StyleTable& styles)
{
    QByteArray out;
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"");
    out.append(kMainNamespace);
    out.append("\"><fonts count=\"2\">"
               "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
               "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
               "</fonts>");
    const QList<std::uint32_t> fills = styles.fills();
    out.append("<fills count=\"");
    appendNumber(out, qint64(fills.size() + 2));
    out.append("\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>");
    for (const std::uint32_t rgb : fills) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "FF%06X", rgb);
        out.append("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"");
        out.append(colour);
        out.append("\"/><bgColor indexed=\"64\"/></patternFill></fill>");
    }
    out.append("</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
               "<cellXfs count=\"");
    appendNumber(out, qint64(styles.keys().size()));
    out.append("\">");
    for (const StyleKey& key : styles.keys()) {
        out.append("<xf numFmtId=\"");
        appendNumber(out, qint64(key.format));
        out.append("\" fontId=\"");
        out.append(key.bold ? "1" : "0");
        out.append("\" fillId=\"");
        appendNumber(out, key.fill ? qint64(fills.indexOf(*key.fill) + 2) : qint64(0));
        out.append("\" borderId=\"0\" xfId=\"0\"");
        if (key.format != NumberFormat::General)
            out.append(" applyNumberFormat=\"1\"");
        if (key.bold)
            out.append(" applyFont=\"1\"");
        if (key.fill)
            out.append(" applyFill=\"1\"");
        out.append("/>");
    }
    out.append("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "</styleSheet>");
    return out;
}

QByteArray encodeWorkbook(const QList<WorkbookSheet>& sheets, bool colours)
{
    for (const WorkbookSheet& sheet : sheets) {
        if (sheet.table)
            checkLimits(*sheet.table, sheet.name);
    }
    StyleTable styles;
    ZipArchive archive;
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                       "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"";
    workbook.append(kMainNamespace);
    workbook.append("\" xmlns:r=\"");
    workbook.append(kRelationshipsNamespace);
    workbook.append("\"><bookViews><workbookView/></bookViews><sheets>");
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        types.append("<Override PartName=\"/xl/worksheets/sheet" + n
                     + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
        workbook.append("<sheet name=\"");
        appendAttributeText(workbook, sheets.at(i).name);
        workbook.append("\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>");
        rels.append("<Relationship Id=\"rId" + n
                    + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet"
                    + n + ".xml\"/>");
    }
    types.append("</Types>");
    workbook.append("</sheets></workbook>");
    rels.append("<Relationship Id=\"rId" + QByteArray::number(sheets.size() + 1)
                + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                  "</Relationships>");
    archive.write(QStringLiteral("[Content_Types].xml"), types);
    archive.write(QStringLiteral("_rels/.rels"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                  "</Relationships>");
    archive.write(QStringLiteral("xl/workbook.xml"), workbook);
    archive.write(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    const TableData empty;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        archive.write(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                      sheetXml(sheets.at(i).table ? *sheets.at(i).table : empty, styles, {colours, 0, kMainNamespace}),
                      kSheetCompression);
    }
    archive.write(QStringLiteral("xl/styles.xml"), stylesXml(styles));
    return archive.finish();
}

} // namespace vorda::xlsx
