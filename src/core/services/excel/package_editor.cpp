/*
 * Edits an .xlsx package in place: sheets are added, replaced, patched, renamed or removed while
 * the package's other parts are carried over. The public functions open a Package over the source
 * bytes, which parses the content types, the workbook and its relationships into XML trees. Edits
 * change those trees and write sheet parts to the EntryStore at once; styles and the changed trees
 * follow only when the package is finished, because each written sheet may add styles. Finishing
 * gives either bytes or a file. Archive failures come out as VordaError.
 */
#include "core/services/excel/package_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <pugixml.hpp>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <QThread>

#include "core/services/excel/cell_plan.h"
#include "core/services/excel/sheet_names.h"
#include "core/services/excel/sheet_splice.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/services/excel/xlsx_writer.h"
#include "core/services/excel/xml_local_names.h"
#include "core/services/excel/zip_archive.h"
#include "core/services/excel/zip_rewrite.h"
#include "core/services/excel/zip_writer.h"
#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

namespace {

// These types are written for new parts. Existing relationships are recognised by the tail of
// their type instead, since strict workbooks use another address in front of the same last word.
constexpr char kWorksheetType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr char kStylesType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr char kWorksheetContentType[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr char kStylesContentType[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// Being noreturn, it lets the catch handlers of edit and rewrite end without returning a value.
[[noreturn]] void invalid(const QString& reason)
{
    throw VordaError(QStringLiteral("File bukan workbook .xlsx yang valid: ") + reason);
}

bool endsWith(const std::string& text, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Keeps the trailing slash: "xl/workbook.xml" gives "xl/", and a part at the package root gives an
// empty text, so a file name can be appended directly.
QString directoryOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// "xl/workbook.xml" becomes "xl/_rels/workbook.xml.rels", the place where the package format keeps
// a part's relationships.
QString relsPathOf(const QString& part)
{
    return directoryOf(part) + QStringLiteral("_rels/") + part.mid(directoryOf(part).size()) + QStringLiteral(".rels");
}

// A relationship target as a part name inside the package.
QString resolveTarget(const QString& baseDirectory, const QString& target)
{
    QStringList parts;
    // A leading slash means the target counts from the package root, otherwise from the directory
    // of the part that owns the relationship. With base "xl/", "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml" and "../docs/a.xml" gives "docs/a.xml"; a ".." above the root is
    // ignored.
    const QString joined = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseDirectory + target;
    for (const QString& piece : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QStringLiteral(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (piece != QStringLiteral("."))
            parts.append(piece);
    }
    return parts.join(QLatin1Char('/'));
}

int deflateThreads()
{
    return std::max(1, std::min(QThread::idealThreadCount(), 16));
}

// The package's entries: rewritten from the source bytes where ZipRewrite
// takes the archive (untouched entries are then copied as they lie), else
// edited through libzip.
class EntryStore {
public:
    // Exactly one of the two back ends is in use for the life of the store, and each method picks
    // it by testing m_rewrite. m_source has to stay declared before m_rewrite, since members are
    // initialised in declaration order and the rewrite is opened over it.
    explicit EntryStore(const QByteArray& bytes)
        : m_source(bytes)
        , m_rewrite(ZipRewrite::open(m_source))
    {
        if (!m_rewrite)
            m_libzip.emplace(m_source);
    }

    bool contains(const QString& name) const { return m_rewrite ? m_rewrite->contains(name) : m_libzip->contains(name); }
    // An untouched entry's compressed bytes, where the rewrite can copy them.
    std::optional<ZipRewrite::Packed> packed(const QString& name) const
    {
        // With libzip there are no packed bytes to give, which sends patchSheet down its path
        // through the inflated part.
        return m_rewrite ? m_rewrite->packed(name) : std::nullopt;
    }
    QByteArray read(const QString& name) const { return m_rewrite ? m_rewrite->read(name) : m_libzip->read(name); }
    void remove(const QString& name) { m_rewrite ? m_rewrite->remove(name) : m_libzip->remove(name); }
    // `level` as ZipArchive::write takes it; the rewrite deflates with ISA-L,
    // whose levels stop at 3.
    void write(const QString& name, const QByteArray& bytes, int level = 6)
    {
        if (!m_rewrite)
            return m_libzip->write(name, bytes, level);
        // A large part is deflated in runs on every core.
        const int threads = bytes.size() > (qsizetype(8) << 20) ? deflateThreads() : 1;
        // Parts of up to 8 MiB are deflated with a thread count of 1; only larger ones ask for
        // more.
        m_rewrite->write(name, bytes, std::min(level, 3), threads);
    }
    void writeDeflated(const QString& name, std::vector<DeflatedRun> runs)
    {
        if (m_rewrite)
            return m_rewrite->writeDeflated(name, std::move(runs));
        // The runs are already deflated, so for libzip they are wrapped in an archive of one entry
        // whose bytes are handed over, rather than being inflated and compressed again.
        ZipWriter single;
        single.addDeflated(name, std::move(runs));
        m_libzip->writeCompressed(name, single.finish());
    }
    QByteArray finish() { return m_rewrite ? m_rewrite->finish() : m_libzip->finish(); }
    // QSaveFile collects the output in a temporary file, so when anything fails before commit, a
    // file already at the path keeps its old content.
    void finishInto(const QString& path)
    {
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent))
            throw PackageWriteFailure(QStringLiteral("Gagal membuat folder: ") + parent);
        QSaveFile file(path);
        bool written = file.open(QIODevice::WriteOnly);
        if (written && m_rewrite) {
            // The pieces come one after another; after the first short write the flag stays false
            // and the remaining pieces are skipped.
            m_rewrite->finish([&](QByteArrayView piece) {
                written = written && file.write(piece.data(), piece.size()) == piece.size();
            });
        } else if (written) {
            const QByteArray bytes = m_libzip->finish();
            written = file.write(bytes) == bytes.size();
        }
        // commit() syncs the file before renaming it over the target.
        if (!written || !file.commit())
            throw PackageWriteFailure(QStringLiteral("Gagal menulis file: ") + path + QStringLiteral(" (")
                                      + file.errorString() + QStringLiteral(")"));
    }

private:
    QByteArray m_source; // what the rewrite's untouched entries point into
    std::unique_ptr<ZipRewrite> m_rewrite;
    std::optional<ZipArchive> m_libzip;
};

// A parsed part together with the path it goes back to. Node handles taken from doc, such as those
// in SheetEntry, stay usable only while this object lives.
struct XmlPart {
    QString path;
    pugi::xml_document doc;
    // Set by whoever edits the tree; finishParts writes back only parts with this flag. The styles
    // part does not use it, as writeStyles stores that one itself.
    bool changed = false;

    // Usable for edits even though the method is const, because a pugi node is a handle into the
    // tree and not a copy.
    pugi::xml_node root() const { return doc.document_element(); }
    void load(const EntryStore& archive, const QString& partPath)
    {
        path = partPath;
        const QByteArray bytes = archive.read(partPath);
        // Comments, processing instructions and the declaration are kept so that they survive the
        // save; the doctype is dropped. load_buffer makes its own copy, so the bytes need not
        // outlive this call.
        const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), std::size_t(bytes.size()),
                                                              pugi::parse_full & ~pugi::parse_doctype);
        if (!result || !root())
            invalid(partPath + QStringLiteral(" (") + QString::fromUtf8(result.description()) + QStringLiteral(")"));
    }
    QByteArray bytes() const
    {
        struct Writer : pugi::xml_writer {
            QByteArray out;
            void write(const void* data, std::size_t size) override
            {
                out.append(static_cast<const char*>(data), qsizetype(size));
            }
        } writer;
        // Raw output adds no indentation. The no-declaration flag only stops pugi from adding a
        // declaration of its own; one that was loaded is a node of the tree and is written with
        // it.
        doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        return writer.out;
    }
    // A new element named like the root's children, with the root's prefix.
    pugi::xml_node appendElement(pugi::xml_node parent, const char* local) const
    {
        // Under a root "x:workbook" the local name "sheet" becomes "x:sheet"; without the prefix
        // the new element would fall outside the main namespace.
        return parent.append_child((prefixOf(root()) + local).c_str());
    }
};

// One entry of the workbook's sheet list. Copies share the same node, so the node serves as the
// sheet's identity when a copy has to be matched to the list.
struct SheetEntry {
    QString name;
    pugi::xml_node node;
    QString relId;
    QString part; // empty when the relationship is missing
    // Stays false for chart sheets and other kinds, which are never patched or rewritten as
    // tables.
    bool isWorksheet = false;
};

// Where the table's data rows lie in the sheet: the rows after the header
// that hold a value, as the reader took them; none when they no longer match
// the table (the file changed on disk): the sheet is then written anew.
std::optional<std::vector<int>> dataRowPositions(const QByteArray& bytes, const QString& sheetName,
                                                 const SheetPatch& patch)
{
    const QList<SheetGrid> grids = decodeGrids(bytes, QSet<QString>{sheetName});
    for (const SheetGrid& grid : grids) {
        if (grid.name != sheetName)
            continue;
        // A header index outside the grid counts as the first row.
        const int header = patch.headerIndex < 0 || patch.headerIndex >= grid.rowCount ? 0 : patch.headerIndex;
        std::vector<int> positions;
        for (qsizetype i = 0; i < grid.rows.size(); ++i) {
            // Compares positions in the sheet, not places in grid.rows, because the two differ
            // once the sheet has gaps.
            if (grid.rowIndexes[std::size_t(i)] <= header)
                continue;
            bool blank = true;
            for (const CellValue& cell : grid.rows.at(i))
                blank = blank && cell.isBlank();
            if (!blank)
                positions.push_back(grid.rowIndexes[std::size_t(i)]);
        }
        // With the header at index 1 and values in rows 0, 1, 2 and 4, the positions are 2 and 4,
        // which fits a patch for two data rows. Any other count means the rows cannot be matched.
        if (qsizetype(positions.size()) == patch.dataRows)
            return positions;
        return std::nullopt;
    }
    return std::nullopt;
}

// Holds the package while it is edited. Finish it once, after the last edit: writeStyles appends
// its entries each time it runs, so a second finish would add them again.
class Package {
public:
    explicit Package(const QByteArray& bytes)
        : m_archive(bytes)
    {
        m_types.load(m_archive, QStringLiteral("[Content_Types].xml"));
        XmlPart rootRels;
        rootRels.load(m_archive, QStringLiteral("_rels/.rels"));
        // The workbook need not be at xl/workbook.xml; the root relationships say where it is.
        for (pugi::xml_node rel : rootRels.root().children()) {
            if (endsWith(rel.attribute("Type").value(), "/officeDocument"))
                m_workbook.path = resolveTarget(QString(), QString::fromUtf8(rel.attribute("Target").value()));
        }
        if (m_workbook.path.isEmpty())
            invalid(QStringLiteral("tidak ada bagian workbook"));
        m_workbook.load(m_archive, m_workbook.path);
        m_rels.load(m_archive, relsPathOf(m_workbook.path));
        m_sheets = child(m_workbook.root(), "sheets");
        if (!m_sheets)
            invalid(m_workbook.path + QStringLiteral(" tanpa daftar sheet"));
        const QString base = directoryOf(m_workbook.path);
        // The list follows the order of the sheet elements, which is what the localSheetId of
        // defined names and the activeTab of views count by.
        for (pugi::xml_node node : m_sheets.children()) {
            if (node.type() != pugi::node_element)
                continue;
            SheetEntry sheet{QString::fromUtf8(node.attribute("name").value()), node, {}, {}, false};
            for (pugi::xml_attribute attribute : node.attributes()) {
                // The relationship id may carry any prefix, so the match is on the local name plus
                // a colon. The full spelling is remembered, to be used again for sheets added
                // later.
                if (localName(attribute.name()) == "id" && std::strchr(attribute.name(), ':')) {
                    sheet.relId = QString::fromUtf8(attribute.value());
                    m_idAttribute = attribute.name();
                }
            }
            // A sheet whose relationship is missing stays in the list with an empty part, so its
            // name is still taken and it can still be removed.
            if (const pugi::xml_node rel = relationship(sheet.relId)) {
                sheet.part = resolveTarget(base, QString::fromUtf8(rel.attribute("Target").value()));
                sheet.isWorksheet = endsWith(rel.attribute("Type").value(), "/worksheet");
                if (sheet.isWorksheet)
                    m_worksheetType = rel.attribute("Type").value();
            }
            m_sheetList.append(sheet);
        }
        for (pugi::xml_node rel : m_rels.root().children()) {
            if (endsWith(rel.attribute("Type").value(), "/styles"))
                m_stylesPath = resolveTarget(base, QString::fromUtf8(rel.attribute("Target").value()));
        }
        const std::string rootPrefix = prefixOf(m_workbook.root());
        // prefixOf includes the colon, so it is cut off here: a root "x:workbook" looks up
        // "xmlns:x" and a plain "workbook" looks up "xmlns". New sheet parts are then written in
        // the namespace found.
        const std::string xmlnsName = rootPrefix.empty() ? "xmlns" : "xmlns:" + rootPrefix.substr(0, rootPrefix.size() - 1);
        m_mainNamespace = QString::fromUtf8(m_workbook.root().attribute(xmlnsName.c_str()).value());
        if (m_mainNamespace.isEmpty())
            m_mainNamespace = QString::fromLatin1(kMainNamespace);
    }

    // The reference follows later edits. Adding or removing a sheet can move the entries, so copy
    // an entry before making such a change.
    const QList<SheetEntry>& sheets() const { return m_sheetList; }
    // For a workbook's own sheets written back into it: cells read from its
    // formulas and dates go back as they were.
    void keepCellOrigins() { m_keepOrigins = true; }
    QStringList sheetNames() const
    {
        QStringList names;
        for (const SheetEntry& sheet : m_sheetList)
            names.append(sheet.name);
        return names;
    }

    // Adds the sheet after the existing ones. Every place that has to know it is updated here: the
    // relationship, the workbook's list, the content types and the part itself.
    void appendSheet(const QString& name, const TableData& table)
    {
        int number = 1;
        // Tests the archive and not the sheet list, so a leftover part that no sheet refers to is
        // not overwritten. With sheet1.xml and sheet2.xml present the new one is sheet3.xml.
        while (m_archive.contains(directoryOf(m_workbook.path) + QStringLiteral("worksheets/sheet%1.xml").arg(number)))
            ++number;
        const QString target = QStringLiteral("worksheets/sheet%1.xml").arg(number);
        const QString part = directoryOf(m_workbook.path) + target;
        const QString relId = addRelationship(m_worksheetType.c_str(), target);

        // Sheet ids must be unique but may have gaps: 1, 2 and 5 lead to 6.
        unsigned maxId = 0;
        for (const SheetEntry& sheet : m_sheetList)
            maxId = std::max(maxId, sheet.node.attribute("sheetId").as_uint());
        pugi::xml_node node = m_workbook.appendElement(m_sheets, "sheet");
        node.append_attribute("name") = name.toUtf8().constData();
        node.append_attribute("sheetId") = maxId + 1;
        const std::string id = idAttribute();
        // Some writers declare the relationships prefix on each sheet element.
        const std::string declaration = "xmlns:" + id.substr(0, id.find(':'));
        // If the prefix is declared neither on the root nor on the list element, the new sheet has
        // to declare it itself, or its id attribute would have an unbound prefix. The address is
        // copied from a sheet that declares it, where there is one.
        if (!m_workbook.root().attribute(declaration.c_str()) && !m_sheets.attribute(declaration.c_str())) {
            const char* uri = kRelationshipsNamespace;
            for (const SheetEntry& sheet : m_sheetList) {
                if (const pugi::xml_attribute own = sheet.node.attribute(declaration.c_str()))
                    uri = own.value();
            }
            node.append_attribute(declaration.c_str()) = uri;
        }
        node.append_attribute(id.c_str()) = relId.toUtf8().constData();
        m_workbook.changed = true;
        // Added to the list at once, so that a further sheet gets a higher sheetId and name
        // lookups find this one.
        m_sheetList.append(SheetEntry{name, node, relId, part, true});

        addOverride(part, kWorksheetContentType);
        writeSheet(part, table);
    }

    // The sheet keeps its place, its name and its relationship in the workbook; only the part's
    // content is new.
    void replaceSheet(const SheetEntry& sheet, const TableData& table)
    {
        // Tables, comments and drawings bound to the old cells go with them.
        m_archive.remove(relsPathOf(sheet.part));
        writeSheet(sheet.part, table);
    }

    // Patches the sheet's own part; its relationships (links, comments) stay.
    // False when the table's rows cannot be placed in it.
    bool patchSheet(const SheetEntry& sheet, const SheetPatch& patch, const QByteArray& package,
                    std::vector<int>& placed)
    {
        // Positions given with the patch must cover each data row. On a mismatch the caller is
        // told false and writes the whole sheet instead.
        std::optional<std::vector<int>> positions = patch.rowPositions;
        if (positions && qsizetype(positions->size()) != patch.dataRows)
            return false;
        // A part we deflated in runs: only the runs holding the edited rows change.
        if (const std::optional<ZipRewrite::Packed> packed = m_archive.packed(sheet.part); packed && packed->method == 8) {
            // Method 8 is deflate. When no spliced part comes back, control goes on to the slower
            // way below, which inflates the whole part.
            if (std::optional<SplicedPart> spliced = patchDeflatedSheet(packed->bytes, packed->crc, packed->rawSize, patch,
                                                                        kSheetCompression, deflateThreads())) {
                m_archive.writeDeflated(sheet.part, std::move(spliced->runs));
                placed = std::move(spliced->positions);
                return true;
            }
        }
        // Read from the source package and not from the store, so it sees the sheet as it was
        // before any edit of this run.
        const InflatedPart inflated(package, sheet.part);
        const QByteArray& xml = inflated.bytes();
        std::optional<PatchedPart> patched = patchSheetPart(xml, patch, positions);
        if (!patched) {
            // The first attempt failed, so the sheet is decoded again to find its data rows, and
            // the patch is tried once more with those. Decoding comes second because it reads the
            // whole sheet.
            positions = dataRowPositions(package, sheet.name, patch);
            if (!positions)
                return false;
            patched = patchSheetPart(xml, patch, positions);
            if (!patched)
                return false;
        }
        // Deflated on every core rather than by libzip on one: a large sheet's
        // part is most of a save's time.
        m_archive.writeDeflated(sheet.part, deflateInRuns(patched->pieces, kSheetCompression, deflateThreads()));
        placed = std::move(*positions);
        return true;
    }

    // The argument is often a copy, so the name is changed in the tree through the shared node and
    // then in the list entry with the same node.
    void renameSheet(const SheetEntry& sheet, const QString& name)
    {
        sheet.node.attribute("name").set_value(name.toUtf8().constData());
        for (SheetEntry& entry : m_sheetList)
            if (entry.node == sheet.node)
                entry.name = name;
        m_workbook.changed = true;
    }

    // Takes a sheet out of the package with its part, its relationships and
    // the names defined on it; later sheets' local names move up by one.
    void removeSheet(const SheetEntry& sheet)
    {
        // Taken before anything is removed: this index is needed below to correct the defined
        // names.
        int position = -1;
        for (int i = 0; i < m_sheetList.size(); ++i)
            if (m_sheetList[i].node == sheet.node)
                position = i;
        if (position < 0)
            return;
        if (const pugi::xml_node rel = relationship(sheet.relId)) {
            m_rels.root().remove_child(rel);
            m_rels.changed = true;
        }
        if (!sheet.part.isEmpty()) {
            m_archive.remove(sheet.part);
            m_archive.remove(relsPathOf(sheet.part));
            const QByteArray partName = (QStringLiteral("/") + sheet.part).toUtf8();
            for (pugi::xml_node node = m_types.root().first_child(); node;) {
                // The next sibling is fetched first, because the handle of a removed node can no
                // longer be followed.
                const pugi::xml_node after = node.next_sibling();
                // Content types name parts with a leading slash, and part names are compared
                // without regard to case.
                if (QByteArray(node.attribute("PartName").value()).compare(partName, Qt::CaseInsensitive) == 0) {
                    m_types.root().remove_child(node);
                    m_types.changed = true;
                }
                node = after;
            }
        }
        // Last use of the argument, which may refer to the very list entry that the next line
        // removes.
        m_sheets.remove_child(sheet.node);
        m_sheetList.removeAt(position);
        if (pugi::xml_node names = child(m_workbook.root(), "definedNames")) {
            for (pugi::xml_node name = names.first_child(); name;) {
                const pugi::xml_node after = name.next_sibling();
                // Removing the sheet at index 1 deletes names local to 1 and turns 2 into 1. Names
                // local to 0 and names without this attribute, which belong to the whole workbook,
                // stay as they are.
                if (pugi::xml_attribute local = name.attribute("localSheetId")) {
                    const int id = local.as_int();
                    if (id == position)
                        names.remove_child(name);
                    else if (id > position)
                        local.set_value(id - 1);
                }
                name = after;
            }
            if (!names.first_child())
                m_workbook.root().remove_child(names);
        }
        if (pugi::xml_node views = child(m_workbook.root(), "bookViews")) {
            for (pugi::xml_node view : views.children()) {
                for (const char* attribute : {"activeTab", "firstSheet"}) {
                    // The list is already one shorter here. With three sheets and activeTab 2,
                    // removing one leaves two, and 2 is past the end, so the view goes back to the
                    // first sheet.
                    if (pugi::xml_attribute a = view.attribute(attribute); a && a.as_int() >= m_sheetList.size())
                        a.set_value(0);
                }
            }
        }
        m_workbook.changed = true;
    }

    QByteArray finish()
    {
        finishParts();
        return m_archive.finish();
    }
    void finishInto(const QString& path)
    {
        finishParts();
        m_archive.finishInto(path);
    }

private:
    // The calculation chain and the styles come first, because both can change the relationships
    // and the content types, which the loop then writes. In the other order those changes would be
    // lost.
    void finishParts()
    {
        dropCalcChain();
        writeStyles();
        for (XmlPart* part : {&m_types, &m_workbook, &m_rels}) {
            if (part->changed)
                m_archive.write(part->path, part->bytes());
        }
    }

    // Gives a null node when no relationship has the id; callers test it as a condition.
    pugi::xml_node relationship(const QString& id) const
    {
        for (pugi::xml_node rel : m_rels.root().children()) {
            if (QString::fromUtf8(rel.attribute("Id").value()) == id)
                return rel;
        }
        return {};
    }

    QString addRelationship(const char* type, const QString& target)
    {
        int next = 1;
        for (pugi::xml_node rel : m_rels.root().children()) {
            const QString id = QString::fromUtf8(rel.attribute("Id").value());
            // Takes the highest number in use plus one: rId1 and rId7 lead to rId8. An id such as
            // "rIdStyles" has no number, reads as 0 and does not raise the result.
            if (id.startsWith(QStringLiteral("rId")))
                next = std::max(next, id.mid(3).toInt() + 1);
        }
        QString id = QStringLiteral("rId") + QString::number(next);
        while (relationship(id))
            id = QStringLiteral("rId") + QString::number(++next);
        pugi::xml_node rel = m_rels.appendElement(m_rels.root(), "Relationship");
        rel.append_attribute("Id") = id.toUtf8().constData();
        rel.append_attribute("Type") = type;
        rel.append_attribute("Target") = target.toUtf8().constData();
        m_rels.changed = true;
        return id;
    }

    // Does nothing if the part already has an entry, since a part may have only one override.
    void addOverride(const QString& part, const char* contentType)
    {
        const QByteArray partName = (QStringLiteral("/") + part).toUtf8();
        for (pugi::xml_node node : m_types.root().children()) {
            if (QByteArray(node.attribute("PartName").value()).compare(partName, Qt::CaseInsensitive) == 0)
                return;
        }
        pugi::xml_node node = m_types.appendElement(m_types.root(), "Override");
        node.append_attribute("PartName") = partName.constData();
        node.append_attribute("ContentType") = contentType;
        m_types.changed = true;
    }

    // The prefixed name for a sheet's relationship id, in this order: the spelling its sheets
    // already use, a prefix declared on the root, or a new "r" declared there.
    std::string idAttribute()
    {
        if (!m_idAttribute.empty())
            return m_idAttribute;
        pugi::xml_node root = m_workbook.root();
        for (pugi::xml_attribute attribute : root.attributes()) {
            const std::string name = attribute.name();
            // The namespace of package relationship files ends in the same word, so addresses
            // containing "package" are passed over. Cutting six characters turns "xmlns:r" into
            // "r".
            if (name.rfind("xmlns:", 0) == 0 && endsWith(attribute.value(), "relationships")
                && std::strstr(attribute.value(), "package") == nullptr)
                return m_idAttribute = name.substr(6) + ":id";
        }
        // This edits the workbook tree without flagging it; appendSheet, which calls this, sets
        // the flag.
        root.append_attribute("xmlns:r") = kRelationshipsNamespace;
        return m_idAttribute = "r:id";
    }

    void writeSheet(const QString& part, const TableData& table)
    {
        // Must come before sheetXml: the cells are written with style numbers that depend on
        // m_xfOffset. The sheets of one run share m_styles, so equal styles are stored once.
        prepareStyles();
        m_archive.write(part, sheetXml(table, m_styles, {true, m_xfOffset, m_mainNamespace.toUtf8(), m_keepOrigins}),
                        kSheetCompression);
    }

    // Makes sure the styles part holds the default entries new styles build on,
    // and notes where new fonts, fills and formats will go.
    void prepareStyles()
    {
        if (m_stylesReady)
            return;
        // Set before the early return below, because writeStyles takes this flag as the sign that
        // a sheet was written.
        m_stylesReady = true;
        if (m_stylesPath.isEmpty())
            return; // a fresh styles part is written at the end
        m_stylesXml.load(m_archive, m_stylesPath);
        pugi::xml_node root = m_stylesXml.root();
        // Finds a list in the styles part or creates it where the schema's fixed order wants it.
        // The names in `after` run from the nearest predecessor to the farthest, and the first one
        // present is the anchor. With none present the new list goes to the front.
        const auto ensure = [&](const char* local, const char* const after[]) {
            pugi::xml_node node = child(root, local);
            if (!node) {
                pugi::xml_node anchor;
                for (int i = 0; after[i]; ++i) {
                    if (const pugi::xml_node found = child(root, after[i])) {
                        anchor = found;
                        break;
                    }
                }
                const std::string name = prefixOf(root) + local;
                node = anchor ? root.insert_child_after(name.c_str(), anchor) : root.prepend_child(name.c_str());
            }
            return node;
        };
        const char* afterFonts[] = {"numFmts", nullptr};
        const char* afterFills[] = {"fonts", "numFmts", nullptr};
        const char* afterBorders[] = {"fills", "fonts", "numFmts", nullptr};
        const char* afterXfs[] = {"cellStyleXfs", "borders", "fills", "fonts", "numFmts", nullptr};
        // Created in schema order, so each list can serve as the anchor of the next.
        m_fonts = ensure("fonts", afterFonts);
        m_fills = ensure("fills", afterFills);
        m_borders = ensure("borders", afterBorders);
        m_xfs = ensure("cellXfs", afterXfs);
        const std::string prefix = prefixOf(root);
        if (elementCount(m_fonts) == 0)
            m_fonts.append_child((prefix + "font").c_str()).append_child((prefix + "sz").c_str()).append_attribute("val") = 11;
        if (elementCount(m_fills) == 0) {
            // Spreadsheet programs reserve the first two fills for "none" and "gray125", so a list
            // made from nothing has to start with both, or a colour put there would not show.
            m_fills.append_child((prefix + "fill").c_str()).append_child((prefix + "patternFill").c_str()).append_attribute("patternType") = "none";
            m_fills.append_child((prefix + "fill").c_str()).append_child((prefix + "patternFill").c_str()).append_attribute("patternType") = "gray125";
        }
        if (elementCount(m_borders) == 0)
            m_borders.append_child((prefix + "border").c_str());
        // An empty list gets one plain format, so there is always an entry 0 for cells without a
        // style, and the offset below cannot become negative.
        if (elementCount(m_xfs) == 0) {
            pugi::xml_node xf = m_xfs.append_child((prefix + "xf").c_str());
            for (const char* attribute : {"numFmtId", "fontId", "fillId", "borderId"})
                xf.append_attribute(attribute) = 0;
        }
        // writeStyles appends the keys from 1 on, so key i ends up at m_xfOffset + i. With five
        // formats present the offset is 4 and key 1 becomes index 5. Nothing else may be appended
        // to cellXfs in between, or the cells already written would point at the wrong format.
        m_xfOffset = elementCount(m_xfs) - 1;
    }

    // Counts elements only. Loaded comments are children too and would shift the indexes that are
    // derived from this count.
    static int elementCount(const pugi::xml_node& node)
    {
        int count = 0;
        for (pugi::xml_node item : node.children())
            count += item.type() == pugi::node_element ? 1 : 0;
        return count;
    }

    void writeStyles()
    {
        // A single key is the default one, which needs no new entry; the styles part is then left
        // as it was.
        if (!m_stylesReady || m_styles.keys().size() <= 1)
            return;
        if (m_stylesPath.isEmpty()) {
            const QString path = directoryOf(m_workbook.path) + QStringLiteral("styles.xml");
            // The workbook had no styles, so the whole part is generated, and it has to be
            // registered in the relationships and the content types to be found.
            m_archive.write(path, stylesXml(m_styles));
            addRelationship(kStylesType, QStringLiteral("styles.xml"));
            addOverride(path, kStylesContentType);
            return;
        }
        const std::string prefix = prefixOf(m_stylesXml.root());
        int boldFont = 0;
        if (m_styles.usesBold()) {
            // The count before appending is the index the copy will get. Copying the first font
            // keeps the workbook's own typeface and size for bold cells.
            boldFont = elementCount(m_fonts);
            pugi::xml_node font = m_fonts.append_copy(m_fonts.find_child([](const pugi::xml_node& n) {
                return n.type() == pugi::node_element;
            }));
            if (!child(font, "b"))
                font.prepend_child((prefix + "b").c_str());
        }
        // New fills follow the existing ones, so a colour's index is this number plus its place in
        // the list: with two fills present, the second new colour is fill 3.
        const int firstFill = elementCount(m_fills);
        const QList<std::uint32_t> fills = m_styles.fills();
        for (const std::uint32_t rgb : fills) {
            pugi::xml_node pattern = m_fills.append_child((prefix + "fill").c_str()).append_child((prefix + "patternFill").c_str());
            pattern.append_attribute("patternType") = "solid";
            char colour[16];
            // Alpha first, fully opaque: 0x1A2B3C becomes "FF1A2B3C".
            std::snprintf(colour, sizeof colour, "FF%06X", rgb);
            pattern.append_child((prefix + "fgColor").c_str()).append_attribute("rgb") = colour;
            pattern.append_child((prefix + "bgColor").c_str()).append_attribute("indexed") = 64;
        }
        const QHash<int, int> formatIds = defineCustomFormats(prefix);
        // Starts at 1 because key 0 stands for the default format. The order must remain that of
        // the keys, since the cells refer to these entries by position.
        for (qsizetype i = 1; i < m_styles.keys().size(); ++i) {
            const StyleKey& key = m_styles.keys().at(i);
            pugi::xml_node xf = m_xfs.append_child((prefix + "xf").c_str());
            // Formats with an entry in formatIds use the id defined in this workbook; for the
            // others the enum's own value is the id.
            xf.append_attribute("numFmtId") = formatIds.value(int(key.format), int(key.format));
            xf.append_attribute("fontId") = key.bold ? boldFont : 0;
            xf.append_attribute("fillId") = key.fill ? firstFill + int(fills.indexOf(*key.fill)) : 0;
            xf.append_attribute("borderId") = 0;
            xf.append_attribute("xfId") = 0;
            if (key.format != NumberFormat::General)
                xf.append_attribute("applyNumberFormat") = 1;
            if (key.bold)
                xf.append_attribute("applyFont") = 1;
            if (key.fill)
                xf.append_attribute("applyFill") = 1;
        }
        // The count attributes must agree with the lists after the additions; they are added where
        // the file had none.
        for (pugi::xml_node list : {m_fonts, m_fills, m_borders, m_xfs}) {
            pugi::xml_attribute count = list.attribute("count");
            if (!count)
                count = list.append_attribute("count");
            count = elementCount(list);
        }
        m_archive.write(m_stylesPath, m_stylesXml.bytes());
    }

    // The ids under which the workbook defines the custom formats new styles
    // use: an existing definition of the same code, else a new one past every
    // id the workbook uses.
    QHash<int, int> defineCustomFormats(const std::string& prefix)
    {
        QHash<int, int> ids;
        QList<NumberFormat> wanted;
        for (const StyleKey& key : m_styles.keys())
            if (customFormatCode(key.format) && !wanted.contains(key.format))
                wanted.append(key.format);
        if (wanted.isEmpty())
            return ids;
        pugi::xml_node root = m_stylesXml.root();
        pugi::xml_node formats = child(root, "numFmts");
        // Ids up to 163 are kept for built-in formats, so the first custom one is 164; if the
        // workbook already goes up to 170, the next is 171.
        int highest = 163;
        for (pugi::xml_node format : formats.children())
            if (format.type() == pugi::node_element)
                highest = std::max(highest, format.attribute("numFmtId").as_int(0));
        for (const NumberFormat format : wanted) {
            const char* code = customFormatCode(format);
            int id = -1;
            // The code has to match exactly. A definition without an id reads as -1 and so leads
            // to a new one.
            for (pugi::xml_node defined : formats.children())
                if (defined.type() == pugi::node_element && std::strcmp(defined.attribute("formatCode").value(), code) == 0)
                    id = defined.attribute("numFmtId").as_int(-1);
            if (id < 0) {
                // Created only when a definition is really needed, and at the front, because
                // numFmts comes first in the schema's order.
                if (!formats)
                    formats = root.prepend_child((prefix + "numFmts").c_str());
                id = ++highest;
                pugi::xml_node defined = formats.append_child((prefix + "numFmt").c_str());
                defined.append_attribute("numFmtId") = id;
                defined.append_attribute("formatCode") = code;
            }
            ids.insert(int(format), id);
        }
        // The list exists by now: each wanted format was either found in it or added to it.
        pugi::xml_attribute count = formats.attribute("count");
        if (!count)
            count = formats.append_attribute("count");
        count = elementCount(formats);
        return ids;
    }

    // The calculation chain lists the cells that hold formulas. After an edit it could name cells
    // that no longer have one, which spreadsheet programs report as damage; without the part they
    // build it again.
    void dropCalcChain()
    {
        const QString base = directoryOf(m_workbook.path);
        for (pugi::xml_node rel = m_rels.root().first_child(); rel;) {
            // Fetched before the relationship may be removed, for the same reason as `after`
            // below.
            const pugi::xml_node next = rel.next_sibling();
            if (endsWith(rel.attribute("Type").value(), "/calcChain")) {
                const QString part = resolveTarget(base, QString::fromUtf8(rel.attribute("Target").value()));
                m_archive.remove(part);
                const QByteArray partName = (QStringLiteral("/") + part).toUtf8();
                for (pugi::xml_node node = m_types.root().first_child(); node;) {
                    const pugi::xml_node after = node.next_sibling();
                    if (QByteArray(node.attribute("PartName").value()).compare(partName, Qt::CaseInsensitive) == 0) {
                        m_types.root().remove_child(node);
                        m_types.changed = true;
                    }
                    node = after;
                }
                m_rels.root().remove_child(rel);
                m_rels.changed = true;
            }
            rel = next;
        }
    }

    EntryStore m_archive;
    XmlPart m_types;
    XmlPart m_workbook;
    XmlPart m_rels;
    XmlPart m_stylesXml;
    // A handle into the tree of m_workbook, as are the nodes in m_sheetList.
    pugi::xml_node m_sheets;
    QList<SheetEntry> m_sheetList;
    // Empty until a sheet with a prefixed id has been read or idAttribute has chosen a name.
    std::string m_idAttribute;
    std::string m_worksheetType = kWorksheetType;
    QString m_stylesPath;
    QString m_mainNamespace;
    StyleTable m_styles;
    bool m_stylesReady = false;
    bool m_keepOrigins = false;
    int m_xfOffset = 0;
    // Set by prepareStyles and null when the workbook has no styles part, in which case
    // writeStyles returns before using them.
    pugi::xml_node m_fonts, m_fills, m_borders, m_xfs;
};

// Runs one change on a freshly opened package. The change returns the name its sheet ended up
// with, and the package is finished after it.
template <class Edit>
EditedPackage edit(const QByteArray& bytes, Edit&& change)
{
    try {
        Package package(bytes);
        QString name = change(package);
        return {package.finish(), name};
    } catch (const ZipArchive::Failure& failure) {
        invalid(QString::fromUtf8(failure.reason));
    }
}

// The rewrite, finished by `out` (which gives the bytes the result holds).
template <class Finish>
RewrittenPackage rewrite(const QByteArray& bytes, const QList<SheetRewrite>& sheets, const QStringList& removed,
                         Finish&& out)
{
    try {
        Package package(bytes);
        package.keepCellOrigins();
        // Matches the exact name and returns a copy, because the edits that follow alter the list
        // it was found in.
        const auto find = [&package](const QString& name) -> std::optional<SheetEntry> {
            for (const SheetEntry& sheet : package.sheets())
                if (sheet.name == name)
                    return sheet;
            return std::nullopt;
        };
        // Removal comes before the names are collected, so a new sheet may take the name of one
        // removed in the same run.
        for (const QString& name : removed) {
            if (const auto sheet = find(name))
                package.removeSheet(*sheet);
        }
        // Names every kept sheet will have, so changed and new ones avoid them.
        QStringList taken = package.sheetNames();
        QStringList names;
        QList<std::vector<int>> rowPositions(sheets.size());
        for (const SheetRewrite& rewrite : sheets) {
            std::optional<SheetEntry> source;
            if (rewrite.packageName)
                source = find(*rewrite.packageName);
            // An entry without a table leaves its sheet untouched. It still adds a name, and its
            // row positions stay empty.
            if (source && !rewrite.table) {
                names.append(source->name);
                continue;
            }
            // An entry that brings no table must name a sheet the package still has.
            Q_ASSERT(rewrite.table);
            // Frees the sheet's own name first; otherwise a sheet that keeps its name would clash
            // with itself and be renamed.
            if (source)
                taken.removeAll(source->name);
            const QString cleaned = sanitizeSheetName(rewrite.table->name);
            const QString name = uniqueSheetName(cleaned, taken);
            taken.append(name);
            std::vector<int> positions;
            bool patched = false;
            if (rewrite.patch && source && source->isWorksheet) {
                // A patch writes only its cells; the others keep their XML.
                QList<WrittenCell> written;
                written.reserve(rewrite.patch->cells.size());
                // Holds pointers to the patch's values, so the patch must not change while the
                // limits are checked.
                for (const SheetPatch::Cell& cell : rewrite.patch->cells)
                    written.append({cell.row, cell.column, &cell.value});
                checkLimits(*rewrite.table, name, written);
                patched = package.patchSheet(*source, *rewrite.patch, bytes, positions);
            }
            // The whole table is going to be written after all, so it is checked as a whole,
            // before anything of the sheet is replaced.
            if (!patched)
                checkLimits(*rewrite.table, name);
            if (patched) {
                // Only after a successful patch, since patchSheet may look the rows up in the
                // source bytes under the old name.
                if (source->name != name)
                    package.renameSheet(*source, name);
            } else if (source && source->isWorksheet) {
                if (source->name != name)
                    package.renameSheet(*source, name);
                package.replaceSheet(*source, *rewrite.table);
            } else {
                // A source that is no worksheet cannot take the table in place, so it is removed
                // and the table becomes a new last sheet.
                if (source)
                    package.removeSheet(*source);
                package.appendSheet(name, *rewrite.table);
            }
            names.append(name);
            if (!patched)
                positions.clear();
            // Each pass appends exactly one name, so this index is the entry's place in `sheets`,
            // and the names and row positions run parallel to it.
            rowPositions[names.size() - 1] = std::move(positions);
        }
        return {out(package), names, rowPositions};
    } catch (const ZipArchive::Failure& failure) {
        invalid(QString::fromUtf8(failure.reason));
    }
}

} // namespace

RewrittenPackage rewriteSheets(const QByteArray& bytes, const QList<SheetRewrite>& sheets,
                               const QStringList& removed)
{
    return rewrite(bytes, sheets, removed, [](Package& package) { return package.finish(); });
}

RewrittenPackage rewriteSheetsInto(const QString& outputPath, const QByteArray& bytes,
                                   const QList<SheetRewrite>& sheets, const QStringList& removed)
{
    return rewrite(bytes, sheets, removed, [&outputPath](Package& package) {
        package.finishInto(outputPath);
        // The package is in the file by now, so the result carries names and positions but no
        // bytes.
        return QByteArray();
    });
}

EditedPackage appendSheet(const QByteArray& bytes, const TableData& table)
{
    return edit(bytes, [&](Package& package) {
        const QString base = sanitizeSheetName(table.name.isEmpty() ? QStringLiteral("Merged_Sheet") : table.name);
        const QString name = uniqueSheetName(base, package.sheetNames());
        // Checked before the package is touched, and under the final name.
        checkLimits(table, name);
        package.appendSheet(name, table);
        return name;
    });
}

EditedPackage replaceSheet(const QByteArray& bytes, const TableData& table)
{
    return edit(bytes, [&](Package& package) {
        const QString wanted = table.name.isEmpty() ? QStringLiteral("Sheet1") : table.name;
        const SheetEntry* target = nullptr;
        // An exact match on the name as given goes first. Only when there is none does the next
        // loop compare by sameSheetName with the cleaned name, so a near match cannot win over the
        // sheet that was meant.
        for (const SheetEntry& sheet : package.sheets()) {
            if (sheet.isWorksheet && sheet.name == wanted)
                target = &sheet;
        }
        const QString cleaned = sanitizeSheetName(wanted);
        for (const SheetEntry& sheet : package.sheets()) {
            if (!target && sheet.isWorksheet && sameSheetName(sheet.name, cleaned))
                target = &sheet;
        }
        if (target) {
            checkLimits(table, target->name);
            const SheetEntry found = *target;
            package.replaceSheet(found, table);
            // The existing sheet keeps its own spelling, which may differ from the table's name,
            // and that spelling is reported back.
            return found.name;
        }
        // No worksheet matched, so the table is added. The name is still made unique, because a
        // sheet of another kind may already hold it.
        const QString name = uniqueSheetName(cleaned, package.sheetNames());
        checkLimits(table, name);
        package.appendSheet(name, table);
        return name;
    });
}

} // namespace vorda::xlsx
