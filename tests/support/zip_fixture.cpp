/*
 * Builds ZIP archives and small spreadsheet packages in memory, and reads archives back, through
 * libzip and without touching the disk. makeWorkbook composes the XML parts as strings and hands
 * them to makeZip, which writes them into a libzip buffer source and copies the finished bytes
 * out. readZip goes the other way, from bytes to name and data pairs. The part names, relationship
 * ids and content types in makeWorkbook refer to one another, so a change to one has to be carried
 * through the others.
 */
#include "support/zip_fixture.h"

#include <zip.h>

namespace vorda::test {

QByteArray makeZip(const ZipEntries& entries, bool stored)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return {};
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        // A failed open does not take over the source, so it still has to be freed here.
        zip_source_free(buffer);
        return {};
    }
    // The archive owns the source once opened, and zip_close drops that reference. This extra one
    // keeps the buffer alive for the copy below, and the last zip_source_free releases it.
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : entries) {
        // libzip keeps the pointer until zip_close; the list outlives it.
        zip_source_t* src = zip_source_buffer(archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        // A failed add gives -1, which the cast to unsigned would turn into a huge index.
        if (stored && index >= 0)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // Entries are compressed and written into the buffer at this point, not when they are added,
    // so the copy has to come after it.
    zip_close(archive);
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        // The position at the end is the archive's length; the rewind then lets the read start at
        // byte 0.
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        out.resize(static_cast<qsizetype>(size));
        zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

ZipEntries readZip(const QByteArray& archiveBytes)
{
    ZipEntries result;
    zip_error_t error;
    zip_error_init(&error);
    // The source reads straight from archiveBytes without copying, so the array must stay
    // unchanged until the archive is discarded.
    zip_source_t* src = zip_source_buffer_create(archiveBytes.constData(),
                                                 static_cast<zip_uint64_t>(archiveBytes.size()), 0, &error);
    if (!src)
        return result;
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(src);
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            continue;
        QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        result.append({QString::fromUtf8(st.name), data});
    }
    // Closes without writing anything back, and releases the source that the archive took over.
    zip_discard(archive);
    return result;
}

// Shared strings and styles get a part, a relationship and a content type only when their XML is
// not empty. workbookPrXml goes in verbatim ahead of the sheet list, so it must be well-formed
// markup.
QByteArray makeWorkbook(const QList<std::pair<QString, QByteArray>>& sheets,
                        const QByteArray& sharedStringsXml, const QByteArray& stylesXml,
                        const QByteArray& workbookPrXml, bool stored)
{
    const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    QByteArray wb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rns + "\">"
                    + workbookPrXml + "<sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    ZipEntries parts;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // Counted from 1 and shared by the sheet id, the relationship id and the part name: the
        // first sheet gets rId1 and worksheets/sheet1.xml.
        const QByteArray n = QByteArray::number(i + 1);
        wb += "<sheet name=\"" + sheets[i].first.toHtmlEscaped().toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rns + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        QByteArray sheetXml = sheets[i].second;
        // Bare row markup is wrapped in a worksheet and sheetData; text that already starts as a
        // document or a worksheet element is used as it stands.
        if (!sheetXml.startsWith("<?xml") && !sheetXml.startsWith("<worksheet"))
            sheetXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns + "\" xmlns:r=\"" + rns + "\"><sheetData>" + sheetXml + "</sheetData></worksheet>";
        parts.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXml});
    }
    // The digits 1 and 2 are appended to this as text. Two sheets give "3", hence rId31 and rId32,
    // which are above the sheets' own rId1 and rId2 and cannot clash with them.
    const QByteArray next = QByteArray::number(sheets.size() + 1);
    if (!sharedStringsXml.isEmpty()) {
        rels += "<Relationship Id=\"rId" + next + "1\" Type=\"" + rns + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        types += "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        parts.append({QStringLiteral("xl/sharedStrings.xml"), sharedStringsXml});
    }
    if (!stylesXml.isEmpty()) {
        rels += "<Relationship Id=\"rId" + next + "2\" Type=\"" + rns + "/styles\" Target=\"styles.xml\"/>";
        types += "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
        parts.append({QStringLiteral("xl/styles.xml"), stylesXml});
    }
    wb += "</sheets></workbook>";
    rels += "</Relationships>";
    types += "</Types>";
    ZipEntries entries{
        {QStringLiteral("[Content_Types].xml"), types},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + rns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"), wb},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
    };
    entries.append(parts);
    return makeZip(entries, stored);
}

} // namespace vorda::test
