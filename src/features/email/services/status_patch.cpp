#include "features/email/services/status_patch.h"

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
    for (int c = plan.originalColumnCount; c < plan.table.headers.size(); ++c)
        out.append({headerRow, c, plan.table.headers[c]});
    for (qsizetype p = 0; p < plan.table.rows.size(); ++p) {
        for (const int c : {plan.statusColumn, plan.timeColumn}) {
            if (c < 0)
                continue;
            const CellValue& now = plan.table.rows[p][c];
            const CellValue before = c < loaded.rows[p].size() ? loaded.rows[p][c] : CellValue();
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

QString resolveTarget(const QString& baseDirectory, const QString& target)
{
    QStringList parts;
    const QString joined = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseDirectory + target;
    for (const QString& piece : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QStringLiteral("..")) {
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
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_full & ~pugi::parse_eol, pugi::encoding_utf8))
        giveUp(QStringLiteral("bagian ") + part + QStringLiteral(" rusak"));
    return doc;
}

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

QString sheetPart(xlsx::ZipArchive& zip, const QString& sheetName)
{
    QString workbook = relationshipTarget(zip, QStringLiteral("_rels/.rels"), QStringLiteral("/officeDocument"), true);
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
    const QString rels = directory + QStringLiteral("_rels/") + workbook.mid(directory.size()) + QStringLiteral(".rels");
    const QString target = relationshipTarget(zip, rels, relId, false);
    const QString part = resolveTarget(directory, target);
    if (target.isEmpty() || !zip.contains(part))
        giveUp(QStringLiteral("bagian sheet tidak ditemukan"));
    return part;
}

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
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            ch = QLatin1Char(' ');
    }
    return clean.toStdString();
}

void setInlineText(pugi::xml_node cell, const std::string& prefix, const QString& text)
{
    for (pugi::xml_node n = cell.first_child(); n;) {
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
    type.set_value("inlineStr");
    pugi::xml_node t = cell.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str());
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        t.append_attribute("xml:space").set_value("preserve");
    t.append_child(pugi::node_pcdata).set_value(xmlText(text).c_str());
}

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
            auto after = rows.upper_bound(rowNumber);
            row = after == rows.end() ? data.append_child((prefix + "row").c_str())
                                      : data.insert_child_before((prefix + "row").c_str(), after->second);
            row.append_attribute("r").set_value(rowNumber);
            rows[rowNumber] = row;
        }
        row.remove_attribute("spans"); // a hint that new cells could contradict
        std::map<int, pugi::xml_node> existing;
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
    struct Writer : pugi::xml_writer {
        QByteArray out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
    } writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.out;
}

bool blankRow(const Row& cells)
{
    for (const CellValue& c : cells)
        if (!c.isBlank())
            return false;
    return true;
}

void patchWorkbook(const QString& path, const QString& sheetName, int headerRowIndex, const TableData& loaded,
                   const StatusWriteback& plan)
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
    const int headerRow = headerRowIndex < 0 || headerRowIndex >= grid->rowCount ? 0 : headerRowIndex;
    const TableData current = xlsx::tableFromGrid(*grid, headerRow, sheetName, path);
    QList<int> dataRows;
    for (qsizetype i = 0; i < grid->rows.size(); ++i)
        if (grid->rowIndexes[size_t(i)] > headerRow && !blankRow(grid->rows[i]))
            dataRows.append(grid->rowIndexes[size_t(i)]);
    if (current.headers != loaded.headers || current.rows.size() != loaded.rows.size()
        || dataRows.size() != loaded.rows.size())
        giveUp(QStringLiteral("isi sheet berubah sejak dimuat"));

    xlsx::ZipArchive zip(bytes);
    const QString part = sheetPart(zip, sheetName);
    const QByteArray patched = patchSheetXml(zip.read(part), part, cellWrites(headerRow, dataRows, loaded, plan));
    zip.write(part, patched);
    writeFileAtomically(path, zip.finish());
}

// ---- CSV ----

struct CsvRecord {
    qsizetype start = 0;
    qsizetype end = 0;       // before the line break
    qsizetype breakEnd = 0;  // after the line break
    QStringList fields;
};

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
        while (i < text.size()) {
            const QChar ch = text[i];
            if (quoted) {
                if (ch == QLatin1Char('"')) {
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
            if (ch == QLatin1Char('"') && atFieldStart) {
                quoted = true;
                atFieldStart = false;
                ++i;
                continue;
            }
            if (ch == delimiter) {
                r.fields.append(field);
                field.clear();
                atFieldStart = true;
                ++i;
                continue;
            }
            if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
                break;
            field.append(ch);
            atFieldStart = false;
            ++i;
        }
        r.fields.append(field);
        r.end = i;
        if (i < text.size() && text[i] == QLatin1Char('\r'))
            ++i;
        if (i < text.size() && text[i] == QLatin1Char('\n') && (i == r.end || text[i - 1] == QLatin1Char('\r')))
            ++i;
        r.breakEnd = i;
        records.append(std::move(r));
    }
    return records;
}

bool allEmpty(const QStringList& fields)
{
    for (const QString& f : fields)
        if (!f.isEmpty())
            return false;
    return true;
}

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
bool patchCsv(const QString& path, int headerRowIndex, const TableData& loaded, const StatusWriteback& plan)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        giveUp(QStringLiteral("berkas tidak dapat dibaca"));
    const QByteArray bytes = file.readAll();
    file.close();
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = bom ? bytes.mid(3) : bytes;
    const QString text = QString::fromUtf8(body);
    if (text.toUtf8() != body)
        return false; // not UTF-8: written the rebuilt way
    const QList<Row> expected = csv::readRecords(csv::decodeCsvBytes(bytes));

    qsizetype from = 0;
    QList<QChar> candidates{QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char('|')};
    if (text.startsWith(QStringLiteral("sep="))) {
        qsizetype lineEnd = 4;
        while (lineEnd < text.size() && text[lineEnd] != QLatin1Char('\r') && text[lineEnd] != QLatin1Char('\n'))
            ++lineEnd;
        const QString raw = text.mid(4, lineEnd - 4);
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
        for (int i = 0; i < all.size(); ++i)
            if (!allEmpty(all[i].fields))
                kept.append(i);
        if (kept.size() != expected.size())
            continue;
        bool same = true;
        for (qsizetype k = 0; same && k < kept.size(); ++k) {
            const QStringList& fields = all[kept[k]].fields;
            same = fields.size() == expected[k].size();
            for (qsizetype f = 0; same && f < fields.size(); ++f)
                same = fields[f] == expected[k][f].toText();
        }
        if (!same)
            continue;

        const int header = headerRowIndex < 0 || headerRowIndex >= kept.size() ? 0 : headerRowIndex;
        QList<int> dataRecords;
        for (qsizetype k = header + 1; k < kept.size(); ++k) {
            bool blank = true;
            for (const QString& f : all[kept[k]].fields)
                blank = blank && f.trimmed().isEmpty();
            if (!blank)
                dataRecords.append(kept[k]);
        }
        QStringList headers;
        for (const QString& f : all[kept[header]].fields)
            headers.append(f.trimmed());
        if (headers != loaded.headers || dataRecords.size() != loaded.rows.size())
            giveUp(QStringLiteral("isi berkas berubah sejak dimuat"));

        // Records are indexed by their position in `all` here.
        const QList<CellWrite> writes = cellWrites(kept[header], dataRecords, loaded, plan);
        std::map<int, std::map<int, QString>> byRecord;
        for (const CellWrite& w : writes)
            byRecord[w.row][w.column] = w.text;
        QString out = text.left(all.isEmpty() ? text.size() : all.first().start);
        for (int i = 0; i < all.size(); ++i) {
            const CsvRecord& r = all[i];
            const auto it = byRecord.find(i);
            if (it == byRecord.end()) {
                out += QStringView(text).mid(r.start, r.breakEnd - r.start);
                continue;
            }
            QStringList fields = r.fields;
            const int width = std::max<int>(int(fields.size()), it->second.rbegin()->first + 1);
            while (fields.size() < width)
                fields.append(QString());
            bool rewritesOld = false;
            for (const auto& [col, value] : it->second) {
                rewritesOld = rewritesOld || col < r.fields.size();
                fields[col] = value;
            }
            if (rewritesOld) {
                QStringList encoded;
                for (const QString& f : fields)
                    encoded.append(csvField(f, delimiter));
                out += encoded.join(delimiter);
            } else {
                // Only new fields: the record's own text stays as it was.
                out += QStringView(text).mid(r.start, r.end - r.start);
                for (qsizetype f = r.fields.size(); f < fields.size(); ++f)
                    out += delimiter + csvField(fields[f], delimiter);
            }
            out += QStringView(text).mid(r.end, r.breakEnd - r.end);
        }
        writeFileAtomically(path, (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + out.toUtf8());
        return true;
    }
    return false;
}

struct Outcome {
    bool ok = true;
    bool rebuild = false;
    QString error;
};

Outcome patchFile(const QString& path, const QString& sheetName, int headerRowIndex, const TableData& loaded,
                  const StatusWriteback& plan)
{
    try {
        if (QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0)
            return {true, !patchCsv(path, headerRowIndex, loaded, plan), {}};
        patchWorkbook(path, sheetName, headerRowIndex, loaded, plan);
        return {};
    } catch (const VordaError& e) {
        return {false, false, e.sentence()};
    } catch (const std::exception& e) {
        return {false, false, QString::fromUtf8(e.what())};
    }
}

} // namespace

QCoro::Task<void> patchStatusColumns(QString path, QString sheetName, int headerRowIndex, TableData loaded,
                                     StatusWriteback plan)
{
    QFuture<Outcome> running = QtConcurrent::run(&patchFile, path, sheetName, headerRowIndex, loaded, plan);
    const Outcome outcome = co_await running;
    if (!outcome.ok)
        throw VordaError(outcome.error);
    if (outcome.rebuild) {
        ExcelService excel;
        co_await excel.updateSheetInWorkbook(path, path, plan.table);
    }
}

} // namespace vorda
