// hostile [--dir DIR] [--documents [--only CASE]]: generates hostile packages
// and large CSV files, then reads each in a fresh process and prints the
// outcome, wall time and peak memory; then the same for hostile documents
// (template files, stores, presentations, pictures, formulas).
// probe FILE / probe-document CASE DIR: one of them alone (the child's side).
#include <algorithm>
#include <cstdio>
#include <functional>

#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "bench.h"
#include "support/await.h"
#include "core/services/excel_service.h"
#include "core/services/formula_evaluator_service.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/services/certificate_pdf_service.h"
#include "features/certificate/services/certificate_pptx_service.h"
#include "features/certificate/services/certificate_storage_service.h"
#include "support/zip_fixture.h"

namespace {

using Produce = std::function<void(const std::function<void(const QByteArray&)>&)>;

// The content is a function that pushes chunks into a sink, so a part of 1 GiB is never held
// unpacked in memory. declaredSize changes only the unpacked size written in the headers, not the
// content.
struct Part {
    QByteArray name;
    Produce produce;
    qint64 declaredSize = -1; // -1: the true size
};

// ZIP stores numbers low byte first, so 0x0800 becomes the bytes 00 08. Bits above the lowest 16
// are dropped.
void put16(QByteArray& out, unsigned v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// The low half goes first, which turns 0x04034b50 into 50 4b 03 04, the "PK" mark of a local
// header.
void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A ZIP archive written by hand, so a part's recorded size can be anything.
bool writeZip(const QString& path, const QList<Part>& parts)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Directory records are gathered here while the parts are written, because the format puts
    // them after the last part. offset follows the file position, so each record can point back to
    // its local header.
    QByteArray directory;
    quint32 offset = 0;
    for (const Part& part : parts) {
        z_stream z{};
        // The negative window size asks zlib for raw deflate data without its own header and
        // checksum, which is the form a ZIP entry holds.
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // The packed bytes are kept whole until the part is finished, because the local header in
        // front of them needs their size and checksum. Filler of one repeated byte packs about a
        // thousand to one, so this stays small even for the largest cases.
        QByteArray packed;
        quint32 crc = crc32(0, nullptr, 0);
        quint64 size = 0;
        QByteArray room(1 << 20, Qt::Uninitialized);
        // Checksum and size are taken from the unpacked bytes before they are compressed. The
        // inner loop repeats while deflate fills the whole output buffer, since more output may
        // then be waiting; leaving early would lose it.
        auto feed = [&](const QByteArray& chunk, int flush) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size()));
            size += quint64(chunk.size());
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
            z.avail_in = uInt(chunk.size());
            do {
                z.next_out = reinterpret_cast<Bytef*>(room.data());
                z.avail_out = uInt(room.size());
                deflate(&z, flush);
                packed.append(room.constData(), room.size() - qsizetype(z.avail_out));
            } while (z.avail_out == 0);
        };
        part.produce([&](const QByteArray& chunk) { feed(chunk, Z_NO_FLUSH); });
        // An empty last chunk with Z_FINISH makes zlib write out what it still holds and close the
        // stream. It leaves the checksum and the size as they were.
        feed(QByteArray(), Z_FINISH);
        deflateEnd(&z);
        // With the default -1 the true size is recorded; a part declared as 4096 says 4 KiB
        // however much it unpacks to. The checksum and packed size stay true in both cases. The
        // format's fields are 32 bits wide, so sizes must stay below 4 GiB.
        const quint32 declared = part.declaredSize >= 0 ? quint32(part.declaredSize) : quint32(size);
        // Local header: version 2.0, the UTF-8 name flag, method 8 for deflate, and a zero time
        // and date. The directory record below must repeat the same checksum, sizes and name.
        QByteArray local;
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, 0x0800);
        put16(local, 8);
        put32(local, 0);
        put32(local, crc);
        put32(local, quint32(packed.size()));
        put32(local, declared);
        put16(local, unsigned(part.name.size()));
        put16(local, 0);
        local += part.name;
        file.write(local);
        file.write(packed);
        // The directory record has the local header's values plus fields for comment, disk and
        // attributes, which are all zero here.
        QByteArray central;
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 8);
        put32(central, 0);
        put32(central, crc);
        put32(central, quint32(packed.size()));
        put32(central, declared);
        put16(central, unsigned(part.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        // This is where the part's local header begins, so offset may be advanced only after this
        // record is built.
        put32(central, offset);
        central += part.name;
        directory += central;
        offset += quint32(local.size() + packed.size());
    }
    // The closing record gives the part count twice, for this disk and for the whole archive. By
    // now offset has passed the last part, so it is also where the directory starts.
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, unsigned(parts.size()));
    put16(end, unsigned(parts.size()));
    put32(end, quint32(directory.size()));
    put32(end, offset);
    put16(end, 0);
    file.write(directory);
    file.write(end);
    return file.error() == QFileDevice::NoError;
}

// The lambda keeps its own copy of the bytes, so it can be built from a temporary and run later.
// The whole content arrives as one chunk.
Produce fixed(const QByteArray& bytes)
{
    return [bytes](const auto& sink) { sink(bytes); };
}

// `before`, then `filler` bytes of blanks in 1 MiB pieces, then `after`.
Produce withFiller(const QByteArray& before, qint64 filler, const QByteArray& after, char blank = ' ')
{
    // Captures by value, because the producer runs later, inside writeZip, when the arguments of
    // withFiller are gone.
    return [=](const auto& sink) {
        sink(before);
        const QByteArray piece(1 << 20, blank);
        // The last piece is cut to what remains: 2.5 MiB of filler gives two full pieces and one
        // of half a MiB, after which left is negative and the loop ends.
        for (qint64 left = filler; left > 0; left -= piece.size())
            sink(left >= piece.size() ? piece : piece.left(left));
        sink(after);
    };
}

// Leaves sheetData open after a first row with the text "a" in A1, so a case can add filler or
// more rows before kSheetEnd. The text is inline and needs no shared string.
const QByteArray kSheetStart = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                               "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>";
const QByteArray kSheetEnd = "</sheetData></worksheet>";

// Builds the parts that lead a reader to the sheet: the root relationships name the workbook, the
// workbook names sheet s1, and its relationships resolve s1 to sheetTarget. A different
// sheetTarget changes only that link; the sheet part keeps the name the caller gave it.
QList<Part> workbookParts(Part sheet, std::optional<Part> sharedStrings = std::nullopt,
                          const QByteArray& sheetTarget = "worksheets/sheet1.xml")
{
    const QByteArray rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QList<Part> parts{
        {"[Content_Types].xml", fixed("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")},
        {"_rels/.rels", fixed("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"r1\" Type=\"" + rns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")},
        {"xl/workbook.xml", fixed("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + rns
                                  + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s1\"/></sheets></workbook>")},
        {"xl/_rels/workbook.xml.rels",
         fixed("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"s1\" Type=\"" + rns + "/worksheet\" Target=\"" + sheetTarget + "\"/>"
               "<Relationship Id=\"t1\" Type=\"" + rns + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>")},
        sheet};
    // The relationships list shared strings in every case, so an empty table stands in when the
    // caller brings none.
    parts.append(sharedStrings ? *sharedStrings
                               : Part{"xl/sharedStrings.xml", fixed("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>")});
    return parts;
}

// file is both the label in the report and the file name on disk. make writes the package to the
// path it is given and returns false if it cannot.
struct Case {
    const char* file;
    const char* what;
    std::function<bool(const QString&)> make;
};

// Writes "a,a,a," with no line break at all. Two bytes make one field, so 50 MiB holds about 26
// million fields in a single record.
bool writeCsvOneLine(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece;
    // 524,288 repeats of two bytes make a piece of exactly 1 MiB.
    for (int i = 0; i < (1 << 19); ++i)
        piece += "a,";
    for (qint64 left = bytes; left > 0; left -= piece.size())
        file.write(left >= piece.size() ? piece : piece.left(left));
    return true;
}

QList<Case> cases()
{
    constexpr qint64 MiB = 1 << 20;
    return {
        {"lying_sheet.xlsx", "sheet of 1 GiB filler whose directory declares 4 KiB",
         [](const QString& p) {
             // The third value is the declared size: the directory says 4,096 bytes while the
             // stream unpacks to more than 1 GiB.
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", withFiller(kSheetStart, 1024 * MiB, kSheetEnd), 4096}));
         }},
        {"lying_strings.xlsx", "shared strings of 1 GiB filler declared as 4 KiB",
         [](const QString& p) {
             // The sheet is tiny here, so the cost of reading this file lies in the shared
             // strings.
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(kSheetStart + kSheetEnd)},
                                              Part{"xl/sharedStrings.xml", withFiller("<sst>", 1024 * MiB, "</sst>"), 4096}));
         }},
        {"honest_sheet_500m.xlsx", "sheet of 500 MiB filler, size declared truthfully",
         [](const QString& p) {
             // Forms a pair with the next case: 500 MiB lies under the cap named there and 600 MiB
             // over it, both with honest sizes.
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", withFiller(kSheetStart, 500 * MiB, kSheetEnd)}));
         }},
        {"honest_sheet_600m.xlsx", "sheet of 600 MiB filler (past the 512 MB cap), declared truthfully",
         [](const QString& p) {
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", withFiller(kSheetStart, 600 * MiB, kSheetEnd)}));
         }},
        {"honest_strings_400m.xlsx", "shared strings of 400 MiB filler, declared truthfully",
         [](const QString& p) {
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(kSheetStart + kSheetEnd)},
                                              Part{"xl/sharedStrings.xml", withFiller("<sst>", 400 * MiB, "</sst>")}));
         }},
        {"endless_tag.xlsx", "one tag of 400 MiB without its end",
         [](const QString& p) {
             // The filler is the letter a inside an attribute value, and nothing follows it. The
             // part therefore ends within the tag, without a closing quote or bracket.
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", withFiller(kSheetStart + "<row r=\"2\" x=\"", 400 * MiB, "", 'a')}));
         }},
        {"outside_target.xlsx", "sheet relationship pointing at ../../etc/passwd",
         [](const QString& p) {
             // Targets are relative to the xl folder, so two steps up lead out of the package. The
             // real sheet is still stored, but no relationship names it.
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(kSheetStart + kSheetEnd)}, std::nullopt,
                                              "../../etc/passwd"));
         }},
        {"duplicate_entry.xlsx", "the sheet entry stored twice",
         [](const QString& p) {
             QList<Part> parts = workbookParts({"xl/worksheets/sheet1.xml", fixed(kSheetStart + kSheetEnd)});
             // The same name and content appear again as a second entry, with a local header and a
             // directory record of its own.
             parts.append({"xl/worksheets/sheet1.xml", fixed(kSheetStart + kSheetEnd)});
             return writeZip(p, parts);
         }},
        {"one_line_50m.csv", "50 MiB CSV of one-character fields on one line",
         [](const QString& p) { return writeCsvOneLine(p, 50 * MiB); }},
        {"one_line_200m.csv", "200 MiB CSV of one-character fields on one line",
         [](const QString& p) { return writeCsvOneLine(p, 200 * MiB); }},
    };
}

// Workbooks small on disk whose tables would not be: strings no cell uses,
// rows of gaps up to the last column.
QList<Case> boundedReadCases()
{
    return {
        {"unused_strings_30m.xlsx", "30 million shared strings, the sheet uses one",
         [](const QString& p) {
             // One piece holds 100,000 strings of 17 bytes each and is sent 300 times: 30 million
             // strings, about 510 MB unpacked, from a buffer of 1.7 MB.
             const Produce strings = [](const auto& sink) {
                 sink("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
                 QByteArray piece;
                 for (int i = 0; i < 100000; ++i)
                     piece += "<si><t>a</t></si>";
                 for (int k = 0; k < 300; ++k)
                     sink(piece);
                 sink("</sst>");
             };
             // The cell has type "s" and value 0, so it refers to the first shared string.
             // kSheetStart is not used because its cell holds inline text.
             const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                                      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + kSheetEnd;
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(sheet)},
                                              Part{"xl/sharedStrings.xml", strings}));
         }},
        {"far_column_4000.xlsx", "one cell at column XFD in each of 4,000 rows",
         [](const QString& p) {
             // Rows 2 to 4001 follow the first row of kSheetStart. XFD is column 16,384, the last
             // one a sheet can have, so filling the gaps would take about 65.5 million cells for
             // 4,000 written ones.
             QByteArray sheet = kSheetStart;
             for (int r = 2; r <= 4001; ++r)
                 sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(sheet + kSheetEnd)}));
         }},
        {"far_column_200.xlsx", "one cell at column XFD in each of 200 rows (read)",
         [](const QString& p) {
             // The same shape with rows 2 to 201, where filled gaps come to about 3.3 million
             // cells.
             QByteArray sheet = kSheetStart;
             for (int r = 2; r <= 201; ++r)
                 sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(sheet + kSheetEnd)}));
         }},
    };
}

} // namespace

// Reads one file in the child process and prints a single line of seconds, peak MiB and outcome,
// separated by tabs. benchHostile splits that line by position, so the order of the fields must
// match there. A refused file is a normal outcome and still returns 0; 2 means no file was named.
int benchProbe(const QStringList& args)
{
    if (args.isEmpty())
        return 2;
    QElapsedTimer timer;
    timer.start();
    QString outcome;
    double elapsed = 0;
    try {
        const vorda::ParsedFileModel model = vorda::test::await(vorda::ExcelService().readFile(args.first()));
        // the read ends when the model is there; freeing it is not part of it
        elapsed = seconds(timer);
        // Sheets can differ in width, so the widest one is reported.
        qsizetype columns = 0;
        for (const vorda::TableData& t : model.sheets)
            columns = std::max<qsizetype>(columns, t.headers.size());
        outcome = QStringLiteral("read: %1 rows, %2 columns").arg(model.totalRows()).arg(columns);
    } catch (const std::exception& error) {
        // A refusal is timed as well, so the report shows how soon a file was turned down.
        elapsed = seconds(timer);
        outcome = QString::fromUtf8(error.what()).left(110);
    }
    std::printf("%.3f\t%.0f\t%s\n", elapsed, peakMemoryMiB(), qPrintable(outcome));
    return 0;
}

// Declared ahead because benchHostile calls it before its definition, which needs the document
// cases further down.
int benchHostileDocuments(const QStringList& args);

// Makes each package in this process, has a child read it, and prints what the child reports. With
// --documents it goes straight to the document cases and skips the packages.
int benchHostile(const QStringList& args)
{
    // --documents: only the document cases (templates, presentations, pictures, formulas).
    if (args.contains(QStringLiteral("--documents")))
        return benchHostileDocuments(args);
    // Without --dir the files live in this temporary folder and disappear when the function
    // returns. A folder given with --dir keeps them for the next run.
    QTemporaryDir scratch;
    const QString dir = option(args, QStringLiteral("--dir"), scratch.path());
    QDir().mkpath(dir);
    std::printf("%-26s %9s %8s %9s  %s\n", "file", "size MiB", "time s", "peak MiB", "outcome");
    for (const Case& c : cases() + boundedReadCases()) {
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(c.file);
        // A file that already exists is used as it is, which saves generating it again. After
        // changing a case, delete its old file from the --dir folder, or the old content is
        // measured.
        if (!QFileInfo::exists(path) && !c.make(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        QProcess child;
        // The child is this same program started with the probe command. A new process per file
        // keeps the peak memory of one read out of the next one's figure.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probe"), path});
        // -1 waits without a time limit; the default would give up after 30 seconds, which a slow
        // read can exceed.
        child.waitForFinished(-1);
        // value() gives an empty array for a missing index, so a child that ended without printing
        // leaves blank columns.
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\t');
        std::printf("%-26s %9.1f %8s %9s  %s\n", c.file, double(QFileInfo(path).size()) / (1 << 20),
                    fields.value(0).constData(), fields.value(1).constData(), fields.value(2).constData());
        std::printf("%-26s   (%s)\n", "", c.what);
        std::fflush(stdout);
    }
    const int html = benchHostileHtml();
    const int documents = benchHostileDocuments(args);
    // Both groups have run by this point; a failure of the first decides the exit code, otherwise
    // the second one's is returned.
    return html != 0 ? html : documents;
}

// ---- hostile documents: templates, stores, presentations, pictures, formulas ----
//
// vorda_bench hostile also runs these, each in a fresh process (probe-document
// NAME DIR) so its peak memory is its own.


namespace {

// The file is small because nearly all rows repeat, while the decoded size grows with the square
// of the side: 8000 gives 64 million pixels, or 256 MB at four bytes each.
QByteArray pngOfSide(int side)
{
    // One colour with a few strokes: a small file that decodes into side² pixels.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(240, 236, 220));
    // Draws a line every side / 16 rows: for 8000 that is every 500 rows, 16 lines in all. For a
    // side under 16 the division gives 0, and the lower bound of 1 keeps the loop moving.
    for (int y = 0; y < side; y += std::max(1, side / 16))
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgb(30, 60, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The PNG writer's compression runs from 0 to 100 (9 would store the
    // pixels nearly raw: 192 MB for 8000 × 8000).
    writer.setCompression(100);
    writer.write(image);
    return bytes;
}

// Every shape refers to rId1, so the picture is stored once however many shapes show it. Shape ids
// start at 2 and each shape is shifted by 1000 units: i = 2 has id 4 and x = 102000.
QByteArray pptxWithPictures(int pictures, const QByteArray& png)
{
    const QByteArray a = "http://schemas.openxmlformats.org/drawingml/2006/main";
    const QByteArray r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QByteArray shapes;
    for (int i = 0; i < pictures; ++i)
        shapes += "<p:pic><p:nvPicPr><p:cNvPr id=\"" + QByteArray::number(i + 2) + "\" name=\"p\"/></p:nvPicPr>"
                  "<p:blipFill><a:blip r:embed=\"rId1\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\""
                  + QByteArray::number(100000 + i * 1000) + "\" y=\"100000\"/><a:ext cx=\"900000\" cy=\"900000\"/></a:xfrm></p:spPr></p:pic>";
    const QByteArray slide = "<p:sld xmlns:a=\"" + a + "\" xmlns:r=\"" + r
                             + "\" xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>" + shapes
                             + "</p:spTree></p:cSld></p:sld>";
    // The target is relative to ppt/slides and so resolves to ppt/media/image1.png, the name under
    // which the picture is stored below.
    const QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"" + r + "/image\" Target=\"../media/image1.png\"/></Relationships>";
    return vorda::test::makeZip({{QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
                                 {QStringLiteral("ppt/slides/slide1.xml"), slide},
                                 {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), rels},
                                 {QStringLiteral("ppt/media/image1.png"), png}});
}

// The name selects the case on the command line and also names its folder, so it must be unique
// and fit for a path. make and run share nothing but that folder, since they execute in different
// processes.
struct DocumentCase {
    const char* name;
    const char* what;
    // Makes the case's files in the folder (in the parent) and runs it (in the child).
    std::function<void(const QString&)> make;
    // Returns the outcome as text for the report; the child measures the time and memory around
    // it.
    std::function<QString(const QString&)> run;
};

// A depth of 2 gives [[]]. The result is twice as long as the depth, so 50,000 levels take 100,000
// bytes.
QByteArray deepBrackets(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A file that cannot be opened is passed over without a message; readBytes then returns an empty
// array and the case runs on that.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each formula in column A adds the next row's A to its own row's B, and the last row points back
// to the first. With 20,000 rows, A1 is =A2+B1 and A20000 is =A1+B20000, so no cell can be worked
// out without coming back to itself.
QString formulaRing(int rows)
{
    vorda::FormulaEvaluatorService::Matrix ring;
    for (int r = 0; r < rows; ++r)
        ring.push_back({vorda::CellValue::text(QStringLiteral("=A%1+B%2").arg(r == rows - 1 ? 1 : r + 2).arg(r + 1)),
                        vorda::CellValue::integer(r)});
    // One session serves the single-cell reads, so they can be set against the separate
    // evaluateMatrix call on the same cells. The reads cover the first 40 rows, so the ring should
    // have at least that many.
    vorda::FormulaSession session;
    session.setMatrix(ring);
    QString first;
    for (int r = 0; r < 40; ++r)
        first = session.value(r, 0).toText();
    const auto all = vorda::FormulaEvaluatorService::evaluateMatrix(ring);
    return QStringLiteral("first 40 rows and the whole matrix: %1").arg(first == all[0][0].toText() ? first : QStringLiteral("differ"));
}

// Parent and child each build this list: the parent uses make and the texts, the child looks up
// run by name. A new case needs only an entry here.
QList<DocumentCase> documentCases()
{
    return {
        {"template_50000_deep", "100 KB .cert_template: {\"name\":\"x\",\"extra\": + 50,000 [ ... ] }",
         [](const QString& dir) { writeBytes(dir + QStringLiteral("/deep.cert_template"), "{\"name\":\"x\",\"extra\":" + deepBrackets(50000) + "}"); },
         [](const QString& dir) -> QString {
             // Only a VordaError is reported as a refusal. Other exceptions leave run, and
             // benchProbeDocument does not catch them either, so no result line is printed for
             // them.
             try {
                 (void)vorda::CertificateStorageService::readTemplateFile(dir + QStringLiteral("/deep.cert_template"));
                 return QStringLiteral("read");
             } catch (const vorda::VordaError& error) {
                 return QStringLiteral("refused: ") + error.sentence();
             }
         }},
        {"store_50000_deep", "template store holding the same nesting",
         [](const QString& dir) {
             // The store gets a data folder of its own inside the case's folder, and the service
             // below is opened on that same folder.
             QDir().mkpath(dir + QStringLiteral("/data"));
             writeBytes(dir + QStringLiteral("/data/certificate_templates.json"), "[{\"id\":\"a\",\"extra\":" + deepBrackets(50000) + "}]");
         },
         [](const QString& dir) -> QString {
             vorda::CertificateStorageService service(dir + QStringLiteral("/data"));
             const auto templates = vorda::test::await(service.loadSavedTemplates());
             return QStringLiteral("read as %1 templates").arg(templates.size());
         }},
        {"pptx_300_pictures", "300 picture shapes showing one 5000x5000 PNG",
         [](const QString& dir) { writeBytes(dir + QStringLiteral("/pictures.pptx"), pptxWithPictures(300, pngOfSide(5000))); },
         [](const QString& dir) -> QString {
             try {
                 const auto tmpl = vorda::CertificatePptxService::importFromPptx(readBytes(dir + QStringLiteral("/pictures.pptx")),
                                                                                 std::nullopt, QStringLiteral("x"), std::nullopt);
                 return QStringLiteral("read: %1 elements").arg(tmpl.elements.size());
             } catch (const vorda::VordaError& error) {
                 return QStringLiteral("refused: ") + error.sentence();
             }
         }},
        {"pptx_three_big_pictures", "three distinct 6000x6000 PNGs (108 MP together)",
         [](const QString& dir) {
             // One picture is 36 million pixels, so the three come to 108 million. It is encoded
             // once and reused with different tails, which is quicker than drawing three.
             const QByteArray png = pngOfSide(6000);
             const QByteArray r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
             QByteArray shapes, rels;
             vorda::test::ZipEntries entries{{QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")}};
             // Each shape has its own relationship and file: i = 1 gives shape id 2, rId1 and
             // image1.png.
             for (int i = 1; i <= 3; ++i) {
                 shapes += "<p:pic><p:nvPicPr><p:cNvPr id=\"" + QByteArray::number(i + 1) + "\" name=\"p\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId"
                           + QByteArray::number(i) + "\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"100000\" y=\"100000\"/><a:ext cx=\"900000\" cy=\"900000\"/></a:xfrm></p:spPr></p:pic>";
                 rels += "<Relationship Id=\"rId" + QByteArray::number(i) + "\" Type=\"" + r + "/image\" Target=\"../media/image" + QByteArray::number(i) + ".png\"/>";
                 // Distinct content: the same picture with one more byte after its end.
                 entries.append({QStringLiteral("ppt/media/image%1.png").arg(i), png + QByteArray(i, '\0')});
             }
             entries.append({QStringLiteral("ppt/slides/slide1.xml"),
                             "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" + r
                                 + "\" xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>" + shapes
                                 + "</p:spTree></p:cSld></p:sld>"});
             entries.append({QStringLiteral("ppt/slides/_rels/slide1.xml.rels"),
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels + "</Relationships>"});
             writeBytes(dir + QStringLiteral("/big.pptx"), vorda::test::makeZip(entries));
         },
         [](const QString& dir) -> QString {
             try {
                 const auto tmpl = vorda::CertificatePptxService::importFromPptx(readBytes(dir + QStringLiteral("/big.pptx")),
                                                                                 std::nullopt, QStringLiteral("x"), std::nullopt);
                 return QStringLiteral("read: %1 elements").arg(tmpl.elements.size());
             } catch (const vorda::VordaError& error) {
                 return QStringLiteral("refused: ") + error.sentence();
             }
         }},
        {"pdf_50_images", "one PDF of a template with 50 image elements, each its own copy of one 8000x8000 PNG",
         [](const QString& dir) { writeBytes(dir + QStringLiteral("/big.png"), pngOfSide(8000)); },
         [](const QString& dir) -> QString {
             // Decoded, one copy takes about 256 MB, so holding all 50 at once would need about
             // 12.8 GB.
             const QByteArray png = readBytes(dir + QStringLiteral("/big.png"));
             vorda::CertificateTemplate templ;
             templ.id = QStringLiteral("t");
             for (int i = 0; i < 50; ++i) {
                 vorda::CertificateElement e;
                 e.id = QStringLiteral("img_%1").arg(i);
                 e.type = vorda::CertificateElementType::image;
                 e.x = 10 + i;
                 e.y = 10;
                 e.width = 100;
                 e.height = 100;
                 // A copy of its own, as each element holds after reading a template file.
                 e.imageBytes = QByteArray(png.constData(), png.size());
                 templ.elements.append(e);
             }
             vorda::CertificateExportConfig config;
             config.outputDirectory = dir + QStringLiteral("/out");
             vorda::CertificatePdfService service;
             // A single row with no values asks for one certificate, which leaves the images as
             // the main work.
             auto task = service.exportCertificates({vorda::CertificateRowValues{}}, std::nullopt, config,
                                                    vorda::CertificatePdfService::ProgressCallback(), templ);
             const vorda::CertificatePdfResult result = vorda::test::await(std::move(task));
             // The failure is handled first because outputPath is dereferenced below without a
             // check.
             if (!result.success)
                 return QStringLiteral("refused: ") + result.errorMessage.value_or(QString());
             return QStringLiteral("written: %1 KiB").arg(QFileInfo(*result.outputPath).size() / 1024);
         }},
        {"formula_ring_20000", "ring =A{r+1}+B{r} over 20,000 rows: first 40 rows, then evaluateMatrix",
         [](const QString&) {}, [](const QString&) -> QString { return formulaRing(20000); }},
        {"formula_700_parens", "700 nested parentheses",
         [](const QString&) {},
         [](const QString&) -> QString {
             // The parentheses are balanced around a plain 1, so the nesting depth is the only
             // unusual thing about the formula.
             const QString f = QStringLiteral("=") + QString(700, u'(') + QStringLiteral("1") + QString(700, u')');
             return QStringLiteral("gives ") + vorda::FormulaEvaluatorService::evaluateMatrix({{vorda::CellValue::text(f)}})[0][0].toText();
         }},
    };
}

// Runs the cases one after another: clear the folder, make the files here, run the case in a
// child, print, clear again. An empty only runs them all; a name that matches none prints just the
// heading and still returns 0.
int runDocumentCases(const QString& dir, const QString& only)
{
    std::printf("\n%-26s %8s %9s  %s\n", "document case", "time s", "peak MiB", "outcome");
    for (const DocumentCase& c : documentCases()) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        const QString folder = dir + QLatin1Char('/') + QString::fromLatin1(c.name);
        // Removes what an interrupted run may have left, so the case starts from its own files.
        // The whole folder with the case's name goes, so nothing else should be kept there under
        // --dir.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // Made in the parent, so the memory and time spent on drawing and packing stay out of the
        // child's figures.
        c.make(folder);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probe-document"), QString::fromLatin1(c.name), folder});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\t');
        // A finished child prints three fields. Fewer than three means it ended before its result
        // line, and the fixed text takes the place of the outcome.
        std::printf("%-26s %8s %9s  %s\n", c.name, fields.value(0).constData(), fields.value(1).constData(),
                    fields.size() > 2 ? fields.value(2).constData() : "(no answer: the child crashed)");
        std::printf("%-26s   (%s)\n", "", c.what);
        std::fflush(stdout);
        // Unlike the packages of benchHostile, these files are not kept for another run, even
        // under --dir.
        QDir(folder).removeRecursively();
    }
    return 0;
}

} // namespace

// The child's side of runDocumentCases: takes a case name and its folder, and expects the files to
// be there already. Returns 2 if an argument is missing or no case has that name.
int benchProbeDocument(const QStringList& args)
{
    if (args.size() < 2)
        return 2;
    for (const DocumentCase& c : documentCases()) {
        if (args.first() != QLatin1String(c.name))
            continue;
        QElapsedTimer timer;
        timer.start();
        // The time covers everything in run, including reading the files and freeing the results,
        // because only the text comes back. benchProbe, by contrast, stops its clock before the
        // model is freed.
        const QString outcome = c.run(args.at(1));
        // Must stay one line of three tab-separated fields, as runDocumentCases splits it. Long
        // messages are cut to 160 characters.
        std::printf("%.3f\t%.0f\t%s\n", seconds(timer), peakMemoryMiB(), qPrintable(outcome.left(160)));
        return 0;
    }
    return 2;
}

int benchHostileDocuments(const QStringList& args)
{
    // The temporary folder has to outlive the call below, as the children work inside it.
    // benchHostile hands over its own arguments, so --dir and --only count there too.
    QTemporaryDir scratch;
    return runDocumentCases(option(args, QStringLiteral("--dir"), scratch.path()), option(args, QStringLiteral("--only")));
}
