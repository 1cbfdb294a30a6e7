/*
 * Writes changed status and time cells, plus headers for added columns, back into a workbook or
 * CSV file while keeping the rest of its content as it stood. The coroutine at the end runs the
 * file work on a worker thread, where the path's suffix picks the CSV or the workbook route. Both
 * routes re-read the source, check its headers and row count against the loaded table, and turn
 * the plan into a list of cell writes before producing output. A workbook's sheet XML is spliced
 * at byte level first and goes through a DOM only when the splice declines. A CSV that cannot be
 * matched to the reader's result is reported back, and the coroutine then has the whole table
 * rebuilt.
 */
#include "features/email/services/status_patch.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <QCoroFuture>
#include <pugixml.hpp>

#include "core/services/excel/csv_codec.h"
#include "core/services/excel/xml_local_names.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/services/excel/zip_archive.h"
#include "core/services/excel_service.h"
#include "core/utils/atomic_file.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

// Never returns, so callers can use it as the last step of a failed check without a return of
// their own. The exception is caught in patchFile and travels on as text in an Outcome.
[[noreturn]] void giveUp(const QString& why)
{
    throw VordaError(QStringLiteral("Status tidak dapat ditulis ke berkas sumber: ") + why);
}

// One cell to write: zero-based grid row and column, and its text.
struct CellWrite {
    int row;
    int column;
    QString text;
};

// What changes: new header cells, and status/time cells that differ from the loaded table.
QList<CellWrite> cellWrites(int headerRow, const QList<int>& dataRows, const TableData& loaded, const StatusWriteback& plan)
{
    QList<CellWrite> out;
    // Columns from originalColumnCount on are new, so their headers are written without a
    // comparison. With 5 original columns and 7 headers, columns 5 and 6 get a header cell.
    for (int c = plan.originalColumnCount; c < plan.table.headers.size(); ++c)
        out.append({headerRow, c, plan.table.headers[c]});
    // Index p must mean the same record in plan.table.rows, loaded.rows and dataRows; dataRows
    // turns it into the row to write.
    for (qsizetype p = 0; p < plan.table.rows.size(); ++p) {
        for (const int c : {plan.statusColumn, plan.timeColumn}) {
            // A negative index means the plan has no such column.
            if (c < 0)
                continue;
            const CellValue& now = plan.table.rows[p][c];
            // A loaded row may be shorter than the column index; the missing cell then counts as
            // empty.
            const CellValue before = c < loaded.rows[p].size() ? loaded.rows[p][c] : CellValue();
            // In a new column there is no old value, so only non-empty cells are written. In an
            // original column any difference counts, so a cell that became empty is written as
            // empty text and clears the old one.
            const bool write = c >= plan.originalColumnCount ? !now.isEmpty() : !(now == before);
            if (write)
                out.append({dataRows[p], c, now.toText()});
        }
    }
    return out;
}

// ---- workbooks ----

using xlsx::child;
using xlsx::localName;
using xlsx::prefixOf;

// Finds an attribute by its name without the prefix, while still telling prefixed from plain ones.
// sheetPart needs this for the relationship id, whose prefix is the document's own choice. With no
// match the result is a null attribute, whose value() is an empty string.
pugi::xml_attribute attributeByLocal(const pugi::xml_node& node, const char* local, bool prefixed)
{
    for (pugi::xml_attribute a : node.attributes()) {
        const std::string name = a.name();
        const bool hasPrefix = name.find(':') != std::string::npos;
        if (hasPrefix == prefixed && localName(a.name()) == local)
            return a;
    }
    return {};
}

// Turns a relationship target into an archive path. baseDirectory must be empty or end in a slash,
// because it is joined as is: "xl/" with "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
// A leading slash makes the target start from the archive root instead.
QString resolveTarget(const QString& baseDirectory, const QString& target)
{
    QStringList parts;
    const QString joined = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseDirectory + target;
    for (const QString& piece : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QStringLiteral("..")) {
            // A ".." with nothing left to remove is ignored, so the result cannot climb above the
            // root.
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != QStringLiteral(".")) {
            parts.append(piece);
        }
    }
    return parts.join(QLatin1Char('/'));
}

pugi::xml_document parse(const QByteArray& bytes, const QString& part)
{
    pugi::xml_document doc;
    // parse_full keeps comments, processing instructions and the declaration, so they are still
    // there when patchSheetXml saves the document. Leaving out parse_eol stops pugixml from
    // turning carriage returns into line feeds in text that must survive unchanged.
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_full & ~pugi::parse_eol, pugi::encoding_utf8))
        giveUp(QStringLiteral("bagian ") + part + QStringLiteral(" rusak"));
    return doc;
}

// Looks a relationship up by its Id, which must match in full, or by the end of its Type, so that
// the part of the type URI before the suffix does not matter. The first match wins. A missing part
// and a missing entry both give an empty string, which sheetPart handles in its own way for each
// lookup.
QString relationshipTarget(xlsx::ZipArchive& zip, const QString& relsPart, const QString& wanted, bool byType)
{
    if (!zip.contains(relsPart))
        return {};
    const pugi::xml_document rels = parse(zip.read(relsPart), relsPart);
    for (pugi::xml_node r : rels.document_element().children()) {
        if (r.type() != pugi::node_element || localName(r.name()) != "Relationship")
            continue;
        const QString key = QString::fromUtf8(r.attribute(byType ? "Type" : "Id").value());
        if (byType ? key.endsWith(wanted) : key == wanted)
            return QString::fromUtf8(r.attribute("Target").value());
    }
    return {};
}

// Follows the package's links to the sheet: root relationships to the workbook part, the
// workbook's sheet list from name to relationship id, then the workbook's own relationships from
// that id to the part. Each step needs the result of the one before.
QString sheetPart(xlsx::ZipArchive& zip, const QString& sheetName)
{
    QString workbook = relationshipTarget(zip, QStringLiteral("_rels/.rels"), QStringLiteral("/officeDocument"), true);
    // Without a root relationship the conventional workbook path is tried; the contains check
    // below covers both cases.
    workbook = workbook.isEmpty() ? QStringLiteral("xl/workbook.xml") : resolveTarget(QString(), workbook);
    if (!zip.contains(workbook))
        giveUp(QStringLiteral("workbook tidak ditemukan"));
    const pugi::xml_document doc = parse(zip.read(workbook), workbook);
    const pugi::xml_node sheets = child(doc.document_element(), "sheets");
    QString relId;
    for (pugi::xml_node s : sheets.children()) {
        if (s.type() == pugi::node_element && localName(s.name()) == "sheet"
            && QString::fromUtf8(s.attribute("name").value()) == sheetName) {
            relId = QString::fromUtf8(attributeByLocal(s, "id", true).value());
            break;
        }
    }
    if (relId.isEmpty())
        giveUp(QStringLiteral("sheet tidak ditemukan"));
    const qsizetype slash = workbook.lastIndexOf(QLatin1Char('/'));
    const QString directory = slash < 0 ? QString() : workbook.left(slash + 1);
    // For "xl/workbook.xml" the directory is "xl/" and the relationships part is
    // "xl/_rels/workbook.xml.rels".
    const QString rels = directory + QStringLiteral("_rels/") + workbook.mid(directory.size()) + QStringLiteral(".rels");
    const QString target = relationshipTarget(zip, rels, relId, false);
    const QString part = resolveTarget(directory, target);
    // The target is tested as well as the part, because an empty target resolves to the bare
    // directory name.
    if (target.isEmpty() || !zip.contains(part))
        giveUp(QStringLiteral("bagian sheet tidak ditemukan"));
    return part;
}

// Reads the letters of a cell reference as a base-26 number whose digits run from 1 to 26, then
// makes it zero-based. For "AB12", A gives 1, B gives 1 * 26 + 2 = 28, the digit ends the loop and
// the result is 27. A reference without leading letters gives -1.
int columnOfReference(const char* ref)
{
    int column = 0;
    for (const char* p = ref; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z')
            column = column * 26 + (*p - 'A' + 1);
        else if (*p >= 'a' && *p <= 'z')
            column = column * 26 + (*p - 'a' + 1);
        else
            break;
    }
    return column - 1;
}

// The inverse of columnOfReference. Column 27 starts with n = 28: 27 % 26 = 1 gives B, then n = 27
// / 26 = 1 gives A in front of it, so "AB". Taking n - 1 at each step is what makes Z follow Y
// without a zero digit.
std::string columnLetters(int column)
{
    std::string letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

// Characters XML 1.0 cannot carry become spaces.
std::string xmlText(const QString& text)
{
    QString clean = text;
    for (QChar& ch : clean) {
        const char16_t u = ch.unicode();
        // Tab, line feed and carriage return are the only control characters below 0x20 that XML
        // 1.0 allows. The replacement is one for one, so the text keeps its length.
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            ch = QLatin1Char(' ');
    }
    return clean.toStdString();
}

// DOM counterpart of inlineCell, used by patchSheetXml. It removes the old value, formula and
// inline string but leaves other children and attributes, such as the style index, in place.
void setInlineText(pugi::xml_node cell, const std::string& prefix, const QString& text)
{
    for (pugi::xml_node n = cell.first_child(); n;) {
        // The next sibling is fetched first, since n may be removed from the tree below.
        pugi::xml_node next = n.next_sibling();
        if (n.type() == pugi::node_element) {
            const std::string local = localName(n.name());
            if (local == "v" || local == "f" || local == "is")
                cell.remove_child(n);
        }
        n = next;
    }
    pugi::xml_attribute type = cell.attribute("t");
    if (!type)
        type = cell.append_attribute("t");
    // The type must change along with the content: a cell that used to hold a shared string index
    // would otherwise still be read as one.
    type.set_value("inlineStr");
    pugi::xml_node t = cell.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str());
    // XML consumers may drop outer whitespace in the text element unless it is marked as
    // preserved.
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        t.append_attribute("xml:space").set_value("preserve");
    t.append_child(pugi::node_pcdata).set_value(xmlText(text).c_str());
}

// ---- byte-level splice of sheetData ----
//
// The sheet part is edited in its own bytes: only the written cells (and the
// rows that gain cells) are replaced, so every other cell keeps its exact
// XML, character references such as "&#13;" included. A layout the splice
// cannot place exactly (rows or cells without "r", out of order) returns
// nothing and the caller rewrites the part through the DOM instead.

struct Tag {
    // Offsets count bytes in the scanned XML. A start of -1 means that no further complete tag was
    // found.
    qsizetype start = -1;
    qsizetype end = -1; // after '>'
    QByteArray name;
    bool closing = false;
    bool selfClosing = false;
};

// Strips a namespace prefix, so "x:row" and "row" compare equal; names without a colon come back
// unchanged.
QByteArray localOf(const QByteArray& name)
{
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// The next element tag at or after `from`; comments, CDATA, processing
// instructions and declarations are passed over.
Tag nextTag(const QByteArray& xml, qsizetype from)
{
    const qsizetype n = xml.size();
    qsizetype i = from;
    while (i < n) {
        i = xml.indexOf('<', i);
        if (i < 0)
            return {};
        // An unterminated construct moves i to the end of the input, which ends the loop and
        // yields an empty Tag.
        const auto skipTo = [&](const char* end) {
            const qsizetype at = xml.indexOf(end, i);
            return at < 0 ? n : at + qsizetype(std::strlen(end));
        };
        if (xml.mid(i, 4) == "<!--") {
            i = skipTo("-->");
            continue;
        }
        if (xml.mid(i, 9) == "<![CDATA[") {
            i = skipTo("]]>");
            continue;
        }
        // This test must come after those for comments and CDATA: they also begin with "<!" but
        // may contain ">" before their real end.
        if (i + 1 < n && (xml[i + 1] == '?' || xml[i + 1] == '!')) {
            i = skipTo(">");
            continue;
        }
        Tag t;
        t.start = i;
        qsizetype j = i + 1;
        if (j < n && xml[j] == '/') {
            t.closing = true;
            ++j;
        }
        const qsizetype nameStart = j;
        while (j < n && xml[j] != '>' && xml[j] != '/' && !std::isspace(static_cast<unsigned char>(xml[j])))
            ++j;
        t.name = xml.mid(nameStart, j - nameStart);
        // Quotes are tracked because a ">" inside an attribute value is legal and does not end the
        // tag. The other kind of quote inside a value is plain text too, hence the comparison with
        // the one that opened it.
        char quote = 0;
        for (; j < n; ++j) {
            const char c = xml[j];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        // The input ended inside a tag, so there is nothing complete to return.
        if (j >= n)
            return {};
        // The slash counts only directly before the ">", so one inside a quoted value does not
        // make the tag self-closing.
        t.selfClosing = !t.closing && xml[j - 1] == '/';
        t.end = j + 1;
        return t;
    }
    return {};
}

struct Attribute {
    QByteArray name;
    // Copied verbatim when a tag is rebuilt, so the quote style and any character references stay
    // as they were. The value field is the same text without its quotes and is not unescaped
    // either.
    QByteArray raw; // with its quotes
    QByteArray value;
};

// Takes start tags only: the first offset skips the "<" and the name, with no allowance for the
// slash of a closing tag. Reading stops at the first thing that is not a well-formed attribute,
// and those collected so far are returned.
QList<Attribute> attributesOf(const QByteArray& xml, const Tag& tag)
{
    QList<Attribute> out;
    qsizetype j = tag.start + 1 + tag.name.size();
    // Leaves out the closing ">" or "/>", so a slash that ends the tag is not taken for an
    // attribute name.
    const qsizetype stop = tag.end - (tag.selfClosing ? 2 : 1);
    while (j < stop) {
        while (j < stop && std::isspace(static_cast<unsigned char>(xml[j])))
            ++j;
        const qsizetype nameStart = j;
        while (j < stop && xml[j] != '=' && !std::isspace(static_cast<unsigned char>(xml[j])))
            ++j;
        if (j == nameStart)
            break;
        Attribute a;
        a.name = xml.mid(nameStart, j - nameStart);
        while (j < stop && (xml[j] == '=' || std::isspace(static_cast<unsigned char>(xml[j]))))
            ++j;
        if (j >= stop || (xml[j] != '"' && xml[j] != '\''))
            break;
        const char quote = xml[j];
        const qsizetype close = xml.indexOf(quote, j + 1);
        if (close < 0 || close >= stop + 1)
            break;
        a.raw = xml.mid(j, close - j + 1);
        a.value = xml.mid(j + 1, close - j - 1);
        out.append(a);
        j = close + 1;
    }
    return out;
}

// An absent attribute and an empty one look the same to the caller.
QByteArray attributeValueOf(const QList<Attribute>& attributes, const char* name)
{
    for (const Attribute& a : attributes)
        if (a.name == name)
            return a.value;
    return {};
}

// Builds the open form even when the attributes came from a self-closing tag, so the caller has to
// supply the matching end tag. Dropped names are compared in full, prefix included.
QByteArray startTag(const QByteArray& name, const QList<Attribute>& attributes, const QList<QByteArray>& dropped)
{
    QByteArray out = "<" + name;
    for (const Attribute& a : attributes)
        if (!dropped.contains(a.name))
            out += " " + a.name + "=" + a.raw;
    return out + ">";
}

QByteArray escapedText(const QString& text)
{
    QByteArray out;
    // Runs over UTF-8 bytes. The characters tested are all ASCII, so the bytes of a multi-byte
    // character pass through the default branch untouched.
    for (const char c : QByteArray::fromStdString(xmlText(text))) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break; // a raw CR would be read back as part of a line break
        default: out += c;
        }
    }
    return out;
}

// The open tag passed in must end in ">" and carry no type attribute. It must also use the same
// prefix, because the end tag is built from prefix here.
QByteArray inlineCell(const QByteArray& prefix, const QByteArray& openTagWithoutType, const QString& text)
{
    const bool keepSpaces = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    QByteArray open = openTagWithoutType;
    // Takes off the ">" so that the type attribute can be added inside the tag.
    open.chop(1);
    return open + " t=\"inlineStr\"><" + prefix + "is><" + prefix + "t" + (keepSpaces ? " xml:space=\"preserve\"" : "")
        + ">" + escapedText(text) + "</" + prefix + "t></" + prefix + "is></" + prefix + "c>";
}

struct CellSpan {
    int column;
    qsizetype start;
    // Stays -1 between the cell's start tag and its end tag during the scan.
    qsizetype end;
    QList<Attribute> attributes;
};

struct RowSpan {
    // One-based, as in the sheet's own "r" attribute, whereas CellWrite rows are zero-based.
    int number;
    Tag open;
    qsizetype closeStart = -1; // start of "</row>"; -1 for a self-closing row
    QList<CellSpan> cells;
};

// Works in three stages: scan sheetData into row and cell byte ranges, turn the writes into
// replacements over those ranges, then copy the source with the replacements applied. Nothing is
// changed in place, so returning nullopt at any point leaves the caller with the untouched input.
std::optional<QByteArray> spliceSheetXml(const QByteArray& xml, const QList<CellWrite>& writes)
{
    Tag data;
    for (qsizetype at = 0;;) {
        data = nextTag(xml, at);
        if (data.start < 0)
            return std::nullopt;
        if (!data.closing && localOf(data.name) == "sheetData")
            break;
        at = data.end;
    }
    const qsizetype colon = data.name.indexOf(':');
    // New elements take the prefix that sheetData itself uses, colon included, so they land in the
    // same namespace as the existing ones.
    const QByteArray prefix = colon < 0 ? QByteArray() : data.name.left(colon + 1);

    QList<RowSpan> rows;
    qsizetype dataClose = -1;
    if (!data.selfClosing) {
        // Counts the open elements inside sheetData: 0 is between rows, 1 is inside a row, 2 is
        // inside a cell. cellDepth is 1 while a cell with its own end tag is open and -1
        // otherwise.
        int depth = 0;
        int cellDepth = -1;
        for (qsizetype at = data.end;;) {
            const Tag t = nextTag(xml, at);
            if (t.start < 0)
                return std::nullopt;
            at = t.end;
            const QByteArray local = localOf(t.name);
            if (t.closing) {
                // At depth 0 no inner element is open, so the only acceptable end tag is that of
                // sheetData.
                if (depth == 0) {
                    if (local != "sheetData")
                        return std::nullopt;
                    dataClose = t.start;
                    break;
                }
                // The depth is lowered before the tests, so 0 now means that a row has just closed
                // and 1 that a child of a row has.
                --depth;
                if (depth == 0 && local == "row")
                    rows.last().closeStart = t.start;
                if (depth == 1 && cellDepth == 1 && local == "c") {
                    rows.last().cells.last().end = t.end;
                    cellDepth = -1;
                }
                continue;
            }
            if (depth == 0 && local == "row") {
                RowSpan row;
                row.open = t;
                bool ok = false;
                row.number = attributeValueOf(attributesOf(xml, t), "r").toInt(&ok);
                // Row numbers must rise strictly, which rules out duplicates as well. The walk
                // over the writes below moves through the rows once and depends on this order.
                if (!ok || (!rows.isEmpty() && row.number <= rows.last().number))
                    return std::nullopt;
                rows.append(row);
            } else if (depth == 1 && local == "c") {
                CellSpan cell;
                cell.start = t.start;
                cell.end = t.selfClosing ? t.end : -1;
                cell.attributes = attributesOf(xml, t);
                const QByteArray ref = attributeValueOf(cell.attributes, "r");
                if (ref.isEmpty())
                    return std::nullopt;
                // The cells of a row must rise by column in the same way, for the cell walk below.
                cell.column = columnOfReference(ref.constData());
                QList<CellSpan>& cells = rows.last().cells;
                if (!cells.isEmpty() && cell.column <= cells.last().column)
                    return std::nullopt;
                cells.append(cell);
                if (!t.selfClosing)
                    cellDepth = 1;
            } else if (depth == 0) {
                return std::nullopt; // something other than rows in sheetData
            }
            // A self-closing element sends no end tag later, so it must not raise the depth.
            if (!t.selfClosing)
                ++depth;
        }
    }

    // Keys are one-based rows, then zero-based columns, both visited in ascending order. A later
    // write to the same cell replaces an earlier one. The pointers refer into writes, which
    // outlives the map.
    std::map<int, std::map<int, const CellWrite*>> byRow;
    for (const CellWrite& w : writes)
        byRow[w.row + 1][w.column] = &w;

    struct Edit {
        // Replaces the source bytes from start up to but not including end; equal values make it a
        // pure insertion.
        qsizetype start;
        qsizetype end;
        QByteArray text;
    };
    QList<Edit> edits;
    const QByteArray cellName = prefix + "c";
    const QByteArray rowName = prefix + "row";
    const auto newCell = [&](int rowNumber, const CellWrite& w) {
        // Column 5 in row 3 becomes "F3".
        const QByteArray ref = QByteArray::fromStdString(columnLetters(w.column) + std::to_string(rowNumber));
        return inlineCell(prefix, "<" + cellName + " r=\"" + ref + "\">", w.text);
    };
    QByteArray newRows; // rows that go before the next existing row or the end
    qsizetype rowIndex = 0;
    for (const auto& [rowNumber, cells] : byRow) {
        while (rowIndex < rows.size() && rows[rowIndex].number < rowNumber) {
            if (!newRows.isEmpty()) {
                edits.append({rows[rowIndex].open.start, rows[rowIndex].open.start, newRows});
                newRows.clear();
            }
            ++rowIndex;
        }
        if (rowIndex >= rows.size() || rows[rowIndex].number != rowNumber) {
            newRows += "<" + rowName + " r=\"" + QByteArray::number(rowNumber) + "\">";
            for (const auto& [column, w] : cells)
                newRows += newCell(rowNumber, *w);
            newRows += "</" + rowName + ">";
            continue;
        }
        const RowSpan& row = rows[rowIndex];
        QByteArray pending; // new cells waiting for the next existing cell
        bool added = false;
        qsizetype cellIndex = 0;
        // Both the writes and the existing cells rise by column, so one pass merges them. With
        // cells in A and C and writes to B, C and D, B waits in pending and is inserted before C,
        // C is replaced, and D waits until the end of the row.
        for (const auto& [column, w] : cells) {
            while (cellIndex < row.cells.size() && row.cells[cellIndex].column < column) {
                if (!pending.isEmpty()) {
                    edits.append({row.cells[cellIndex].start, row.cells[cellIndex].start, pending});
                    pending.clear();
                }
                ++cellIndex;
            }
            if (cellIndex < row.cells.size() && row.cells[cellIndex].column == column) {
                const CellSpan& cell = row.cells[cellIndex];
                // The cell's end tag was not matched during the scan, so its range is unknown.
                if (cell.end < 0)
                    return std::nullopt;
                if (!pending.isEmpty()) {
                    // This insertion shares its start offset with the replacement added next and
                    // has to be appended first; the stable sort below then keeps that order.
                    edits.append({cell.start, cell.start, pending});
                    pending.clear();
                }
                // The old type is dropped because inlineCell adds its own, and two attributes of
                // the same name would make the XML malformed. The style and other attributes are
                // kept. The edit covers the whole cell, so an old value or formula goes with it.
                const QByteArray open = startTag(cellName, cell.attributes, {QByteArrayLiteral("t")});
                edits.append({cell.start, cell.end, inlineCell(prefix, open, w->text)});
                ++cellIndex;
            } else {
                pending += newCell(rowNumber, *w);
                added = true;
            }
        }
        // A row that gains cells drops "spans", a hint the new cells could contradict.
        const QList<Attribute> rowAttributes = attributesOf(xml, row.open);
        // A self-closing row has no inside to insert into and no existing cells, so all its writes
        // are in pending. Its tag is replaced by an open tag, those cells and an end tag.
        if (row.closeStart < 0) {
            edits.append({row.open.start, row.open.end,
                          startTag(rowName, rowAttributes, {QByteArrayLiteral("spans")}) + pending + "</" + rowName + ">"});
        } else {
            if (!pending.isEmpty())
                edits.append({row.closeStart, row.closeStart, pending});
            // The row tag is left untouched unless cells were added and it has a "spans" attribute
            // to drop.
            if (added && !attributeValueOf(rowAttributes, "spans").isEmpty())
                edits.append({row.open.start, row.open.end, startTag(rowName, rowAttributes, {QByteArrayLiteral("spans")})});
        }
        ++rowIndex;
    }
    // A self-closing sheetData is handled like a self-closing row: its tag gives way to an open
    // form that encloses the new rows.
    if (!newRows.isEmpty()) {
        if (rowIndex < rows.size())
            edits.append({rows[rowIndex].open.start, rows[rowIndex].open.start, newRows});
        else if (data.selfClosing)
            edits.append({data.start, data.end,
                          startTag(data.name, attributesOf(xml, data), {}) + newRows + "</" + data.name + ">"});
        else
            edits.append({dataClose, dataClose, newRows});
    }
    // Edits are not collected in byte order, since a row's own tag is added after its cells. The
    // sort has to be stable so that an insertion stays ahead of a replacement starting at the same
    // byte.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    QByteArray out;
    out.reserve(xml.size() + 64 * edits.size());
    qsizetype copied = 0;
    for (const Edit& e : edits) {
        // Overlapping edits cannot be applied in a single pass, so they make the splice decline.
        // An insertion at 100 followed by a replacement of 100 to 140 is not an overlap, because
        // copied is still 100 after the insertion.
        if (e.start < copied)
            return std::nullopt;
        out.append(xml.constData() + copied, e.start - copied);
        out.append(e.text);
        copied = e.end;
    }
    out.append(xml.constData() + copied, xml.size() - copied);
    return out;
}

// Fallback that works on a parsed tree and serialises the whole part again. It accepts rows and
// cells without "r" and throws where the splice would merely decline.
QByteArray patchSheetXml(const QByteArray& xml, const QString& part, const QList<CellWrite>& writes)
{
    pugi::xml_document doc = parse(xml, part);
    const pugi::xml_node root = doc.document_element();
    const std::string prefix = prefixOf(root);
    pugi::xml_node data = child(root, "sheetData");
    if (!data)
        giveUp(QStringLiteral("sheetData tidak ada"));

    // Explicit row numbers everywhere, so inserted rows cannot shift implied ones.
    std::map<int, pugi::xml_node> rows;
    int implied = 0;
    for (pugi::xml_node r : data.children()) {
        if (r.type() != pugi::node_element || localName(r.name()) != "row")
            continue;
        pugi::xml_attribute number = r.attribute("r");
        // A row without a number follows the one before it: with 3, no number, 7 the middle row
        // becomes 4. The number is then stored on the row and used as its key.
        implied = number ? number.as_int() : implied + 1;
        if (!number)
            r.append_attribute("r").set_value(implied);
        rows[implied] = r;
    }
    std::map<int, std::map<int, CellWrite>> byRow;
    for (const CellWrite& w : writes)
        byRow[w.row + 1].insert_or_assign(w.column, w);
    for (const auto& [rowNumber, cells] : byRow) {
        pugi::xml_node row;
        if (auto it = rows.find(rowNumber); it != rows.end()) {
            row = it->second;
        } else {
            // The row is known to be missing, so upper_bound gives the first one with a higher
            // number. Adding row 4 to rows 2 and 5 puts it before 5; with no higher row it goes at
            // the end.
            auto after = rows.upper_bound(rowNumber);
            row = after == rows.end() ? data.append_child((prefix + "row").c_str())
                                      : data.insert_child_before((prefix + "row").c_str(), after->second);
            row.append_attribute("r").set_value(rowNumber);
            rows[rowNumber] = row;
        }
        row.remove_attribute("spans"); // a hint that new cells could contradict
        std::map<int, pugi::xml_node> existing;
        // Cells without a reference are counted like unnumbered rows: one column after the
        // previous cell, or column 0 when first.
        int column = -1;
        for (pugi::xml_node c : row.children()) {
            if (c.type() != pugi::node_element || localName(c.name()) != "c")
                continue;
            pugi::xml_attribute ref = c.attribute("r");
            column = ref ? columnOfReference(ref.value()) : column + 1;
            if (!ref)
                c.append_attribute("r").set_value((columnLetters(column) + std::to_string(rowNumber)).c_str());
            existing[column] = c;
        }
        for (const auto& [col, write] : cells) {
            pugi::xml_node cell;
            if (auto it = existing.find(col); it != existing.end()) {
                cell = it->second;
            } else {
                auto after = existing.upper_bound(col);
                cell = after == existing.end() ? row.append_child((prefix + "c").c_str())
                                               : row.insert_child_before((prefix + "c").c_str(), after->second);
                cell.append_attribute("r").set_value((columnLetters(col) + std::to_string(rowNumber)).c_str());
                existing[col] = cell;
            }
            setInlineText(cell, prefix, write.text);
        }
    }
    // Collects the pieces that pugixml writes into one byte array.
    struct Writer : pugi::xml_writer {
        QByteArray out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
    } writer;
    // format_raw adds no indentation or line breaks of its own between elements.
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.out;
}

// Reads the workbook from path and writes the result to output only after the sheet has been
// matched and the new XML built, so a failed check leaves output unwritten.
void patchWorkbook(const QString& path, const QString& output, const QString& sheetName, int headerRowIndex,
                   const TableData& loaded, const StatusWriteback& plan)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        giveUp(QStringLiteral("berkas tidak dapat dibaca"));
    const QByteArray bytes = file.readAll();
    file.close();

    // Recompute where the loaded rows sit now, and refuse a file that changed since.
    const QList<xlsx::SheetGrid> grids = xlsx::decodeGrids(bytes);
    const xlsx::SheetGrid* grid = nullptr;
    for (const auto& g : grids)
        if (g.name == sheetName)
            grid = &g;
    if (!grid)
        giveUp(QStringLiteral("sheet tidak ditemukan"));
    // An index outside the grid falls back to the first row.
    const int headerRow = headerRowIndex < 0 || headerRowIndex >= grid->rowCount ? 0 : headerRowIndex;
    const TableData current = xlsx::tableFromGrid(*grid, headerRow, sheetName, path);
    QList<int> dataRows;
    // Builds the link from loaded row to grid row. Blank rows are skipped, so with the header in
    // row 0 and row 2 blank, rows 1 and 3 become entries 0 and 1. The grid's rowIndexes supplies
    // the real position of each stored row.
    for (qsizetype i = 0; i < grid->rows.size(); ++i)
        if (grid->rowIndexes[size_t(i)] > headerRow && !isBlankRow(grid->rows[i]))
            dataRows.append(grid->rowIndexes[size_t(i)]);
    // cellWrites pairs rows by position, so the counts must agree before it runs.
    if (current.headers != loaded.headers || current.rows.size() != loaded.rows.size()
        || dataRows.size() != loaded.rows.size())
        giveUp(QStringLiteral("isi sheet berubah sejak dimuat"));

    xlsx::ZipArchive zip(bytes);
    const QString part = sheetPart(zip, sheetName);
    const QByteArray xml = zip.read(part);
    const QList<CellWrite> writes = cellWrites(headerRow, dataRows, loaded, plan);
    const std::optional<QByteArray> spliced = spliceSheetXml(xml, writes);
    zip.write(part, spliced ? *spliced : patchSheetXml(xml, part, writes));
    writeFileAtomically(output, zip.finish());
}

// ---- CSV ----

struct CsvRecord {
    // All offsets count UTF-16 units in the decoded text, not bytes. A field's raw range includes
    // its quotes, while fields holds the unquoted value. For a,"b" followed by CR LF, the starts
    // are 0 and 2, the ends 1 and 5, end is 5 and breakEnd is 7.
    qsizetype start = 0;
    qsizetype end = 0;       // before the line break
    qsizetype breakEnd = 0;  // after the line break
    QStringList fields;
    QList<qsizetype> fieldStarts; // raw text of field f: [fieldStarts[f], fieldEnds[f])
    QList<qsizetype> fieldEnds;
};

// Splits the text into records that lie end to end: each starts at the breakEnd of the one before,
// and the last reaches the end of the text. patchCsv relies on this to copy unwritten stretches
// without losing a character. An empty line becomes a record with one empty field.
QList<CsvRecord> scanCsv(const QString& text, qsizetype from, QChar delimiter)
{
    QList<CsvRecord> records;
    qsizetype i = from;
    while (i < text.size()) {
        CsvRecord r;
        r.start = i;
        QString field;
        bool quoted = false;
        bool atFieldStart = true;
        r.fieldStarts.append(i);
        while (i < text.size()) {
            const QChar ch = text[i];
            if (quoted) {
                if (ch == QLatin1Char('"')) {
                    // Inside quotes a doubled quote stands for one quote character and does not
                    // end the quoted part.
                    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                        field.append(QLatin1Char('"'));
                        i += 2;
                        continue;
                    }
                    quoted = false;
                    ++i;
                    continue;
                }
                field.append(ch);
                ++i;
                continue;
            }
            // A quote opens a quoted part only as the first character of a field; later in an
            // unquoted field, as in 5"x, it is ordinary text.
            if (ch == QLatin1Char('"') && atFieldStart) {
                quoted = true;
                atFieldStart = false;
                ++i;
                continue;
            }
            if (ch == delimiter) {
                r.fields.append(field);
                r.fieldEnds.append(i);
                field.clear();
                atFieldStart = true;
                ++i;
                r.fieldStarts.append(i);
                continue;
            }
            // Reached only outside quotes, so line breaks within a quoted field stay part of its
            // value.
            if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
                break;
            field.append(ch);
            atFieldStart = false;
            ++i;
        }
        r.fields.append(field);
        r.fieldEnds.append(i);
        r.end = i;
        // Takes CR, LF or CR LF as one break. At the end of the text there may be none, and
        // breakEnd then equals end.
        if (i < text.size() && text[i] == QLatin1Char('\r'))
            ++i;
        if (i < text.size() && text[i] == QLatin1Char('\n') && (i == r.end || text[i - 1] == QLatin1Char('\r')))
            ++i;
        r.breakEnd = i;
        records.append(std::move(r));
    }
    return records;
}

// Tests for strictly empty fields without trimming, so a record holding only spaces does not count
// as empty here.
bool allEmpty(const QStringList& fields)
{
    for (const QString& f : fields)
        if (!f.isEmpty())
            return false;
    return true;
}

// Quotes only when the text contains the delimiter, a quote or a line break, and doubles the inner
// quotes: a"b becomes "a""b".
QString csvField(const QString& text, QChar delimiter)
{
    if (!text.contains(delimiter) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QStringLiteral("\"") + quoted + QStringLiteral("\"");
}

// False when the file is not one this patch can keep byte for byte (the caller rebuilds it).
bool patchCsv(const QString& path, const QString& output, int headerRowIndex, const TableData& loaded,
              const StatusWriteback& plan)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        giveUp(QStringLiteral("berkas tidak dapat dibaca"));
    const QByteArray bytes = file.readAll();
    file.close();
    // The byte order mark is taken off before scanning, so that it does not stick to the first
    // field, and is put back on output.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = bom ? bytes.mid(3) : bytes;
    const QString text = QString::fromUtf8(body);
    // Decoding puts replacement characters in place of invalid bytes, so encoding the text again
    // gives different bytes and reveals them.
    if (text.toUtf8() != body)
        return false; // not UTF-8: written the rebuilt way
    // The reader's own view of the file, which the scan below has to reproduce before its offsets
    // are used.
    const QList<Row> expected = csv::readRecords(csv::decodeCsvBytes(bytes));

    qsizetype from = 0;
    QList<QChar> candidates{QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char('|')};
    // A first line such as "sep=;" names the delimiter. With CR LF after it, lineEnd is 5 and
    // scanning starts at 7. The line counts only if one character remains and a line break
    // follows; otherwise it is scanned as an ordinary record.
    if (text.startsWith(QStringLiteral("sep="))) {
        qsizetype lineEnd = 4;
        while (lineEnd < text.size() && text[lineEnd] != QLatin1Char('\r') && text[lineEnd] != QLatin1Char('\n'))
            ++lineEnd;
        const QString raw = text.mid(4, lineEnd - 4);
        // A tab is itself whitespace, so trimming would remove it.
        const QString d = raw == QStringLiteral("\t") ? raw : raw.trimmed();
        if (d.size() == 1 && lineEnd < text.size()) {
            candidates = {d[0]};
            from = lineEnd + (text.mid(lineEnd, 2) == QStringLiteral("\r\n") ? 2 : 1);
        }
    }
    // The delimiter is the one under which this scan reads what the reader read.
    for (const QChar delimiter : candidates) {
        const QList<CsvRecord> all = scanCsv(text, from, delimiter);
        QList<int> kept; // indexes into all, of records the reader kept
        // Records with only empty fields are left out before the comparison but stay in all, so
        // they are still copied to the output.
        for (int i = 0; i < all.size(); ++i)
            if (!allEmpty(all[i].fields))
                kept.append(i);
        // A different record count already rules this delimiter out; the next candidate is tried.
        if (kept.size() != expected.size())
            continue;
        bool same = true;
        for (qsizetype k = 0; same && k < kept.size(); ++k) {
            const QStringList& fields = all[kept[k]].fields;
            same = fields.size() == expected[k].size();
            // Values are compared as text, because the reader returns cells rather than strings.
            for (qsizetype f = 0; same && f < fields.size(); ++f)
                same = fields[f] == expected[k][f].toText();
        }
        if (!same)
            continue;

        // The header index counts kept records, not lines of the file, and falls back to the first
        // when out of range.
        const int header = headerRowIndex < 0 || headerRowIndex >= kept.size() ? 0 : headerRowIndex;
        QList<int> dataRecords;
        for (qsizetype k = header + 1; k < kept.size(); ++k) {
            bool blank = true;
            // Unlike allEmpty, this trims first, so a record of spaces is passed over as a data
            // row although it is in kept.
            for (const QString& f : all[kept[k]].fields)
                blank = blank && f.trimmed().isEmpty();
            if (!blank)
                dataRecords.append(kept[k]);
        }
        QStringList headers;
        for (const QString& f : all[kept[header]].fields)
            headers.append(f.trimmed());
        // Throws instead of returning false, so changed content ends the write and does not lead
        // to a rebuild.
        if (headers != loaded.headers || dataRecords.size() != loaded.rows.size())
            giveUp(QStringLiteral("isi berkas berubah sejak dimuat"));

        // Records are indexed by their position in `all` here.
        const QList<CellWrite> writes = cellWrites(kept[header], dataRecords, loaded, plan);
        std::map<int, std::map<int, QString>> byRecord;
        for (const CellWrite& w : writes)
            byRecord[w.row][w.column] = w.text;
        // Carries over whatever precedes the first record, such as a "sep=" line.
        QString out = text.left(all.isEmpty() ? text.size() : all.first().start);
        for (int i = 0; i < all.size(); ++i) {
            const CsvRecord& r = all[i];
            const auto it = byRecord.find(i);
            if (it == byRecord.end()) {
                out += QStringView(text).mid(r.start, r.breakEnd - r.start);
                continue;
            }
            // Only the written fields change; every other field keeps its own text and quoting.
            const int width = std::max<int>(int(r.fields.size()), it->second.rbegin()->first + 1);
            qsizetype copiedTo = r.start;
            for (int f = 0; f < r.fields.size(); ++f) {
                const auto w = it->second.find(f);
                if (w == it->second.end())
                    continue;
                // Copies the raw text since the last written field, delimiters included, then
                // skips the old raw field by moving copiedTo to its end.
                out += QStringView(text).mid(copiedTo, r.fieldStarts[f] - copiedTo);
                out += csvField(w->second, delimiter);
                copiedTo = r.fieldEnds[f];
            }
            out += QStringView(text).mid(copiedTo, r.end - copiedTo);
            for (int f = int(r.fields.size()); f < width; ++f) {
                const auto w = it->second.find(f);
                out += delimiter + (w == it->second.end() ? QString() : csvField(w->second, delimiter));
            }
            // The record's own line break goes after any added fields, so a last record without
            // one still has none.
            out += QStringView(text).mid(r.end, r.breakEnd - r.end);
        }
        writeFileAtomically(output, (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + out.toUtf8());
        return true;
    }
    return false;
}

struct Outcome {
    bool ok = true;
    // Has meaning only when ok is true: the CSV was left unwritten and the whole table must be
    // written instead.
    bool rebuild = false;
    QString error;
};

// Runs on the worker thread and turns exceptions into an Outcome, so the waiting coroutine
// receives a plain result with the message in it.
Outcome patchFile(const QString& path, const QString& output, const QString& sheetName, int headerRowIndex,
                  const TableData& loaded, const StatusWriteback& plan)
{
    try {
        // The suffix test ignores case, and any suffix other than csv is treated as a workbook.
        if (QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0)
            return {true, !patchCsv(path, output, headerRowIndex, loaded, plan), {}};
        patchWorkbook(path, output, sheetName, headerRowIndex, loaded, plan);
        return {};
    } catch (const VordaError& e) {
        return {false, false, e.sentence()};
    } catch (const std::exception& e) {
        return {false, false, QString::fromUtf8(e.what())};
    }
}

} // namespace

// Parameters are taken by value because the coroutine frame has to own them across its
// suspensions; a reference could outlive the caller's object.
QCoro::Task<void> patchStatusColumns(QString path, QString output, QString sheetName, int headerRowIndex,
                                     TableData loaded, StatusWriteback plan)
{
    QFuture<Outcome> running = QtConcurrent::run(&patchFile, path, output, sheetName, headerRowIndex, loaded, plan);
    // Suspends until the worker is done without blocking the calling thread.
    const Outcome outcome = co_await running;
    if (!outcome.ok)
        throw VordaError(outcome.error);
    // Only the CSV route can ask for this. The full table from the plan is handed over, not just
    // the changed cells, and excel lives in the coroutine frame until the awaited call has
    // finished.
    if (outcome.rebuild) {
        ExcelService excel;
        co_await excel.updateSheetInWorkbook(output, path, plan.table);
    }
}

} // namespace vorda
