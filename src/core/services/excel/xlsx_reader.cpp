#include "core/services/excel/xlsx_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include <pugixml.hpp>

#include <QHash>
#include <QSet>
#include <QUrl>

#include "core/services/excel/memory_budget.h"
#include "core/services/excel/xlsx_read_cells.h"
#include "core/services/excel/xlsx_read_package.h"
#include "core/services/excel/xlsx_read_sheet.h"
#include "core/utils/parallel_for.h"
#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

namespace {

// Sheet parts from this size are read in pieces on several threads.
constexpr qint64 kPiecesFrom = 4 << 20;
constexpr size_t kPieceSize = 256 << 10;
// One thread inflates what the scanners read, and it keeps about four of
// them busy; past eight, more only add heaps (about 2 MiB each at the peak),
// as fast.
constexpr unsigned kMostScanners = 8;
// Below this many bytes of sheets in all, one thread reads them: starting a
// thread and opening another view of the package costs more than they take.
constexpr qint64 kThreadsFrom = 1 << 20;

// Element and attribute names are matched without their prefix, so "x:sheet"
// and the Strict namespace read like the transitional form.
const char* localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool is(const pugi::xml_node& node, const char* name)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node.name()), name) == 0;
}

pugi::xml_node child(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (is(c, name))
            return c;
    }
    return {};
}

QString attr(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// The relationship id of a <sheet>: an attribute "id" in a namespace, whatever its prefix.
QString relationshipId(const pugi::xml_node& sheet)
{
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strrchr(name, ':');
        if (colon && std::strcmp(colon + 1, "id") == 0)
            return QString::fromUtf8(a.value());
    }
    return {};
}

struct ParsedXml {
    std::unique_ptr<pugi::xml_document> doc = std::make_unique<pugi::xml_document>();
    pugi::xml_node root() const { return doc->document_element(); }
};

ParsedXml parsePart(const Package& package, const QString& entry)
{
    const QByteArray bytes = package.read(entry);
    ParsedXml parsed;
    // DOCTYPE is skipped and no entity beyond the predefined ones is ever expanded
    const pugi::xml_parse_result result
        = parsed.doc->load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                                  pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_auto);
    if (!result)
        throw VordaError(notWorkbookText(QStringLiteral("bagian ") + entry + QStringLiteral(" berisi XML yang rusak (")
                                         + QString::fromUtf8(result.description()) + QStringLiteral(", posisi ")
                                         + QString::number(result.offset) + QStringLiteral(").")));
    return parsed;
}

QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target as a part name inside the package, or nothing when it
// points outside (external, or climbing above the root).
std::optional<QString> resolveTarget(const QString& sourceFolder, QString target)
{
    target = QUrl::fromPercentEncoding(target.toUtf8());
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : sourceFolder + target;
    QStringList parts;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (parts.isEmpty())
                return std::nullopt;
            parts.removeLast();
            continue;
        }
        parts.append(segment);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

struct Relationship {
    QString type; // last segment of the type URI, e.g. "worksheet"
    std::optional<QString> target; // nothing when it points outside the package
    QString written;               // the target as the relationship gives it
};

QHash<QString, Relationship> readRelationships(const Package& package, const QString& sourcePart)
{
    QHash<QString, Relationship> out;
    const QString relsName = folderOf(sourcePart) + QStringLiteral("_rels/") + sourcePart.mid(folderOf(sourcePart).size())
                             + QStringLiteral(".rels");
    const std::optional<QString> entry = package.locate(relsName);
    if (!entry)
        return out;
    const ParsedXml xml = parsePart(package, *entry);
    const QString base = folderOf(sourcePart);
    for (pugi::xml_node rel = xml.root().first_child(); rel; rel = rel.next_sibling()) {
        if (!is(rel, "Relationship"))
            continue;
        const QString written = attr(rel, "Target");
        const bool external = attr(rel, "TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0;
        const std::optional<QString> target = external ? std::nullopt : resolveTarget(base, written);
        const QString type = attr(rel, "Type");
        out.insert(attr(rel, "Id"), Relationship{type.mid(type.lastIndexOf(QLatin1Char('/')) + 1), target, written});
    }
    return out;
}

std::optional<QString> targetOfType(const QHash<QString, Relationship>& rels, const QString& type)
{
    for (auto it = rels.cbegin(); it != rels.cend(); ++it) {
        if (it->type == type && it->target)
            return it->target;
    }
    return std::nullopt;
}

QList<CellValue> readSharedStrings(const Package& package, const QString& entry, qsizetype limit)
{
    SharedStringsScanner scanner(entry, limit);
    package.stream(
        entry, [&](qsizetype n) { return scanner.prepare(n); }, [&](qsizetype got) { scanner.commit(got); });
    return scanner.finish();
}

std::vector<bool> readDateStyles(const Package& package, const QString& entry)
{
    const ParsedXml xml = parsePart(package, entry);
    const pugi::xml_node root = xml.root();
    QHash<int, bool> customDates;
    for (pugi::xml_node fmt = child(child(root, "numFmts"), "numFmt"); fmt; fmt = fmt.next_sibling()) {
        if (!is(fmt, "numFmt"))
            continue;
        // a definition owns its id, built-in or not: some writers put their date formats at 100 and up
        const int id = fmt.attribute("numFmtId").as_int(-1);
        if (id >= 0)
            customDates.insert(id, isDateFormatCode(attr(fmt, "formatCode")));
    }
    std::vector<bool> dates;
    for (pugi::xml_node xf = child(child(root, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
        if (!is(xf, "xf"))
            continue;
        const int id = xf.attribute("numFmtId").as_int(0);
        const auto defined = customDates.constFind(id);
        dates.push_back(defined != customDates.cend() ? *defined : isBuiltinDateFormat(id));
    }
    return dates;
}

struct SheetEntry {
    QString name;
    QString part; // the stored entry name
};

// A cell that uses a shared string takes some 20 bytes of sheet XML
// (`<c t="s"><v>0</v></c>`): a table with more entries than the sheets can
// use, beyond a margin for strings a writer left behind, only costs memory.
qsizetype sharedStringLimit(const Package& package, const QList<SheetEntry>& sheets)
{
    constexpr qint64 kMargin = 1 << 18;
    qint64 sheetBytes = 0;
    for (const SheetEntry& sheet : sheets) {
        const qint64 size = package.recordedSize(sheet.part);
        if (size < 0)
            return std::numeric_limits<qsizetype>::max();
        sheetBytes += size;
    }
    return qsizetype(std::min<qint64>(kMargin + sheetBytes / 16, std::numeric_limits<qsizetype>::max()));
}

// A sheet whose part is not inside the package cannot be read: say which part
// is missing rather than leave the sheet out unnoticed.
[[noreturn]] void missingSheetPart(const QString& sheetName, const QString& part)
{
    throw VordaError(notWorkbookText(QStringLiteral("bagian ") + part + QStringLiteral(" untuk sheet ") + sheetName
                                     + QStringLiteral(" tidak ditemukan di dalam paket.")));
}

} // namespace

Row SheetGrid::rowAt(int index) const
{
    // rows are sorted by index
    const auto it = std::lower_bound(rowIndexes.cbegin(), rowIndexes.cend(), index);
    Row row = it != rowIndexes.cend() && *it == index ? rows.at(it - rowIndexes.cbegin()) : Row();
    if (row.size() < columnCount)
        row.resize(columnCount);
    return row;
}

namespace {

// The package's bytes in memory, or its file.
struct Source {
    const QByteArray* bytes = nullptr;
    const QString* path = nullptr;

    void open(std::optional<Package>& package) const
    {
        if (path)
            package.emplace(Package::File{*path});
        else
            package.emplace(*bytes);
    }
};

QList<SheetGrid> decodeSelectedGrids(const Source& source, const QSet<QString>* wanted)
{
    std::optional<Package> opened;
    source.open(opened);
    const Package& package = *opened;

    std::optional<QString> workbookPart;
    {
        const QHash<QString, Relationship> rootRels = readRelationships(package, QString());
        if (const auto target = targetOfType(rootRels, QStringLiteral("officeDocument")))
            workbookPart = package.locate(*target);
        if (!workbookPart)
            workbookPart = package.locate(QStringLiteral("xl/workbook.xml"));
    }
    if (!workbookPart)
        throw VordaError(notWorkbookText(QStringLiteral("bagian workbook tidak ditemukan.")));

    const ParsedXml workbook = parsePart(package, *workbookPart);
    const pugi::xml_node wbRoot = workbook.root();
    if (!is(wbRoot, "workbook"))
        throw VordaError(notWorkbookText(QStringLiteral("bagian ") + *workbookPart
                                         + QStringLiteral(" bukan bagian workbook.")));
    const QString date1904Text = attr(child(wbRoot, "workbookPr"), "date1904").toLower();
    const bool date1904 = date1904Text == QLatin1String("1") || date1904Text == QLatin1String("true");

    const QHash<QString, Relationship> rels = readRelationships(package, *workbookPart);
    QList<SheetEntry> sheets;
    bool anySheet = false;
    for (pugi::xml_node sheet = child(child(wbRoot, "sheets"), "sheet"); sheet; sheet = sheet.next_sibling()) {
        if (!is(sheet, "sheet"))
            continue;
        const auto rel = rels.constFind(relationshipId(sheet));
        // chart, dialog and macro sheets have no grid of cells
        if (rel != rels.cend() && rel->type != QLatin1String("worksheet"))
            continue;
        anySheet = true;
        const QString sheetName = attr(sheet, "name");
        if (rel == rels.cend())
            missingSheetPart(sheetName, QStringLiteral("(relasi \"") + relationshipId(sheet) + QStringLiteral("\")"));
        // targets are looked up inside the package only, never on the file system
        const std::optional<QString> part = rel->target ? package.locate(*rel->target) : std::nullopt;
        if (!part)
            missingSheetPart(sheetName, rel->written);
        sheets.append(SheetEntry{sheetName, *part});
    }
    if (!anySheet)
        throw VordaError(QStringLiteral("Workbook tidak memiliki sheet."));

    const auto skip = [&](const SheetEntry& sheet) { return wanted && !wanted->contains(sheet.name); };
    // the cores this process may use (asked only when there is work to
    // share): on one, nothing is handed to threads at all
    const bool anyLarge = std::any_of(sheets.cbegin(), sheets.cend(), [&](const SheetEntry& sheet) {
        return !skip(sheet) && package.recordedSize(sheet.part) >= qint64(kPiecesFrom);
    });
    const unsigned cores = anyLarge || sheets.size() > 1 ? unsigned(usableCores()) : 1u;

    QList<CellValue> sharedStrings;
    std::optional<QString> sstPart;
    if (const auto target = targetOfType(rels, QStringLiteral("sharedStrings")))
        sstPart = package.locate(*target);
    else
        sstPart = package.locate(folderOf(*workbookPart) + QStringLiteral("sharedStrings.xml"));
    {
        // what this thread will allocate: the strings (read as UTF-16, then
        // boxed) and, on one core, the cells of every sheet
        qint64 expected = sstPart ? 4 * std::max<qint64>(0, package.recordedSize(*sstPart)) : 0;
        if (cores <= 1)
            for (const SheetEntry& sheet : sheets)
                if (!skip(sheet))
                    expected += std::max<qint64>(0, package.recordedSize(sheet.part));
        prepareThreadHeap(expected);
    }
    if (sstPart) {
        sharedStrings = readSharedStrings(package, *sstPart, sharedStringLimit(package, sheets));
    }

    std::vector<bool> dateStyles;
    std::optional<QString> stylesPart;
    if (const auto target = targetOfType(rels, QStringLiteral("styles")))
        stylesPart = package.locate(*target);
    else
        stylesPart = package.locate(folderOf(*workbookPart) + QStringLiteral("styles.xml"));
    if (stylesPart)
        dateStyles = readDateStyles(package, *stylesPart);

    const auto decodeSheet = [&](const Package& from, const SheetEntry& sheet) {
        if (skip(sheet)) {
            SheetGrid skipped;
            skipped.name = sheet.name;
            return skipped;
        }
        SheetScanner scanner(
            SheetContext{sheet.name, sheet.part, &sharedStrings, &dateStyles, date1904, from.recordedSize(sheet.part)});
        from.stream(
            sheet.part, [&](qsizetype n) { return scanner.prepare(n); }, [&](qsizetype got) { scanner.commit(got); });
        return scanner.finish();
    };
    std::vector<SheetGrid> decoded(std::size_t(sheets.size()));
    std::vector<std::exception_ptr> errors(std::size_t(sheets.size()));
    std::vector<bool> done(std::size_t(sheets.size()));
    // A large sheet is read in pieces on every free core, one such sheet after
    // the other; the inflating thread mostly waits, so it takes no core of its own.
    if (cores > 1) {
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            const SheetEntry& sheet = sheets[i];
            const qint64 size = package.recordedSize(sheet.part);
            if (skip(sheet) || size < qint64(kPiecesFrom))
                continue;
            done[std::size_t(i)] = true;
            try {
                const SheetContext context{sheet.name, sheet.part, &sharedStrings, &dateStyles, date1904, size};
                std::optional<SheetGrid> grid = scanSheetInPieces(package, context, kPieceSize, std::min(cores, kMostScanners));
                decoded[std::size_t(i)] = grid ? std::move(*grid) : decodeSheet(package, sheet);
            } catch (...) {
                errors[std::size_t(i)] = std::current_exception();
            }
        }
    }
    std::vector<qsizetype> rest;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        if (!done[std::size_t(i)])
            rest.push_back(i);
    }
    qint64 restBytes = 0;
    for (const qsizetype i : rest)
        if (!skip(sheets[i]))
            restBytes += std::max<qint64>(0, package.recordedSize(sheets[i].part));
    const std::size_t workers = std::min<std::size_t>(rest.size(), restBytes < kThreadsFrom ? 1 : cores);
    // Sheets are independent once the strings and styles are known: each
    // worker reads its own view of the package (libzip handles are not shared
    // across threads). The first failing sheet in workbook order decides the error.
    // Worker 0 reads through the package already open; the others open
    // their own once there is a sheet left for them.
    std::atomic<std::size_t> nextSheet{0};
    const auto work = [&](qsizetype worker) {
        std::size_t k = nextSheet++;
        if (k >= rest.size())
            return;
        try {
            std::optional<Package> own;
            if (worker != 0)
                source.open(own);
            const Package& from = worker == 0 ? package : *own;
            for (; k < rest.size(); k = nextSheet++) {
                const std::size_t i = std::size_t(rest[k]);
                try {
                    decoded[i] = decodeSheet(from, sheets[qsizetype(i)]);
                } catch (...) {
                    errors[i] = std::current_exception();
                }
            }
        } catch (...) {
            for (; k < rest.size(); k = nextSheet++)
                errors[std::size_t(rest[k])] = std::current_exception();
        }
    };
    parallelFor(qsizetype(workers), int(workers), [&](qsizetype worker, int) { work(worker); });
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    QList<SheetGrid> grids;
    grids.reserve(sheets.size());
    for (SheetGrid& grid : decoded)
        grids.append(std::move(grid));
    return grids;
}

} // namespace

QList<SheetGrid> decodeGrids(const QByteArray& bytes)
{
    return decodeSelectedGrids(Source{&bytes, nullptr}, nullptr);
}

QList<SheetGrid> decodeGrids(const QByteArray& bytes, const QSet<QString>& wanted)
{
    return decodeSelectedGrids(Source{&bytes, nullptr}, &wanted);
}

QList<SheetGrid> decodeGridsFile(const QString& path)
{
    return decodeSelectedGrids(Source{nullptr, &path}, nullptr);
}

namespace {

int checkedHeader(const SheetGrid& grid, int headerIndex)
{
    return headerIndex < 0 || headerIndex >= grid.rowCount ? 0 : headerIndex;
}

QStringList headersOf(const SheetGrid& grid, int headerIndex)
{
    QStringList headers;
    const Row headerRow = grid.rowAt(headerIndex);
    headers.reserve(headerRow.size());
    for (const CellValue& cell : headerRow)
        headers.append(cell.toText().trimmed());
    return headers;
}

// The first entry of the grid's rows below the header.
qsizetype firstBodyRow(const SheetGrid& grid, int headerIndex)
{
    return std::upper_bound(grid.rowIndexes.cbegin(), grid.rowIndexes.cend(), headerIndex) - grid.rowIndexes.cbegin();
}

} // namespace

TableData tableFromGrid(const SheetGrid& grid, int headerIndex, const QString& name, const QString& sourcePath)
{
    headerIndex = checkedHeader(grid, headerIndex);
    QList<Row> rows;
    rows.reserve(grid.rows.size());
    for (qsizetype i = firstBodyRow(grid, headerIndex); i < grid.rows.size(); ++i) {
        if (grid.noBlankRows || !isBlankRow(grid.rows.at(i)))
            rows.append(grid.rows.at(i));
    }
    return TableData(name, headersOf(grid, headerIndex), rows, sourcePath);
}

TableData tableFromGrid(SheetGrid&& grid, int headerIndex, const QString& name, const QString& sourcePath)
{
    headerIndex = checkedHeader(grid, headerIndex);
    QStringList headers = headersOf(grid, headerIndex);
    const qsizetype first = firstBodyRow(grid, headerIndex);
    QList<Row> rows = std::move(grid.rows);
    grid.rows = QList<Row>();
    grid.rowIndexes = std::vector<int>();
    // the body rows stay where they are; blank ones close up
    qsizetype kept = 0;
    for (qsizetype i = first; i < rows.size(); ++i) {
        if (!grid.noBlankRows && isBlankRow(rows.at(i)))
            continue;
        if (kept != i)
            rows[kept] = std::move(rows[i]);
        ++kept;
    }
    rows.resize(kept);
    return TableData(name, std::move(headers), std::move(rows), sourcePath);
}

namespace {

QList<TableData> tablesOf(QList<SheetGrid> grids, const QString& sourcePath)
{
    QList<TableData> tables;
    for (SheetGrid& grid : grids) {
        if (grid.rowCount > 0)
            tables.append(tableFromGrid(std::move(grid), 0, grid.name, sourcePath));
    }
    return tables;
}

} // namespace

QList<TableData> decodeWorkbook(const QByteArray& bytes, const QString& sourcePath)
{
    return tablesOf(decodeGrids(bytes), sourcePath);
}

QList<TableData> decodeWorkbookFile(const QString& path)
{
    return tablesOf(decodeSelectedGrids(Source{nullptr, &path}, nullptr), path);
}

} // namespace vorda::xlsx
