// hostile [--dir DIR]: generates hostile packages and large CSV files, then
// reads each in a fresh process and prints the outcome, wall time and peak
// memory. probe FILE: that read alone (the child's side).
#include <cstdio>
#include <functional>

#include <zlib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "bench.h"
#include "support/await.h"
#include "core/services/excel_service.h"

namespace {

using Produce = std::function<void(const std::function<void(const QByteArray&)>&)>;

struct Part {
    QByteArray name;
    Produce produce;
    qint64 declaredSize = -1; // -1: the true size
};

void put16(QByteArray& out, unsigned v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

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
    QByteArray directory;
    quint32 offset = 0;
    for (const Part& part : parts) {
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        QByteArray packed;
        quint32 crc = crc32(0, nullptr, 0);
        quint64 size = 0;
        QByteArray room(1 << 20, Qt::Uninitialized);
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
        feed(QByteArray(), Z_FINISH);
        deflateEnd(&z);
        const quint32 declared = part.declaredSize >= 0 ? quint32(part.declaredSize) : quint32(size);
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
        put32(central, offset);
        central += part.name;
        directory += central;
        offset += quint32(local.size() + packed.size());
    }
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

Produce fixed(const QByteArray& bytes)
{
    return [bytes](const auto& sink) { sink(bytes); };
}

// `before`, then `filler` bytes of blanks in 1 MiB pieces, then `after`.
Produce withFiller(const QByteArray& before, qint64 filler, const QByteArray& after, char blank = ' ')
{
    return [=](const auto& sink) {
        sink(before);
        const QByteArray piece(1 << 20, blank);
        for (qint64 left = filler; left > 0; left -= piece.size())
            sink(left >= piece.size() ? piece : piece.left(left));
        sink(after);
    };
}

const QByteArray kSheetStart = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                               "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>";
const QByteArray kSheetEnd = "</sheetData></worksheet>";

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
    parts.append(sharedStrings ? *sharedStrings
                               : Part{"xl/sharedStrings.xml", fixed("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>")});
    return parts;
}

struct Case {
    const char* file;
    const char* what;
    std::function<bool(const QString&)> make;
};

bool writeCsvOneLine(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece;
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
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", withFiller(kSheetStart, 1024 * MiB, kSheetEnd), 4096}));
         }},
        {"lying_strings.xlsx", "shared strings of 1 GiB filler declared as 4 KiB",
         [](const QString& p) {
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(kSheetStart + kSheetEnd)},
                                              Part{"xl/sharedStrings.xml", withFiller("<sst>", 1024 * MiB, "</sst>"), 4096}));
         }},
        {"honest_sheet_500m.xlsx", "sheet of 500 MiB filler, size declared truthfully",
         [](const QString& p) {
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
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", withFiller(kSheetStart + "<row r=\"2\" x=\"", 400 * MiB, "", 'a')}));
         }},
        {"outside_target.xlsx", "sheet relationship pointing at ../../etc/passwd",
         [](const QString& p) {
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(kSheetStart + kSheetEnd)}, std::nullopt,
                                              "../../etc/passwd"));
         }},
        {"duplicate_entry.xlsx", "the sheet entry stored twice",
         [](const QString& p) {
             QList<Part> parts = workbookParts({"xl/worksheets/sheet1.xml", fixed(kSheetStart + kSheetEnd)});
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
             const Produce strings = [](const auto& sink) {
                 sink("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
                 QByteArray piece;
                 for (int i = 0; i < 100000; ++i)
                     piece += "<si><t>a</t></si>";
                 for (int k = 0; k < 300; ++k)
                     sink(piece);
                 sink("</sst>");
             };
             const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                                      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + kSheetEnd;
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(sheet)},
                                              Part{"xl/sharedStrings.xml", strings}));
         }},
        {"far_column_4000.xlsx", "one cell at column XFD in each of 4,000 rows",
         [](const QString& p) {
             QByteArray sheet = kSheetStart;
             for (int r = 2; r <= 4001; ++r)
                 sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(sheet + kSheetEnd)}));
         }},
        {"far_column_200.xlsx", "one cell at column XFD in each of 200 rows (read)",
         [](const QString& p) {
             QByteArray sheet = kSheetStart;
             for (int r = 2; r <= 201; ++r)
                 sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
             return writeZip(p, workbookParts({"xl/worksheets/sheet1.xml", fixed(sheet + kSheetEnd)}));
         }},
    };
}

} // namespace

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
        qsizetype columns = 0;
        for (const vorda::TableData& t : model.sheets)
            columns = std::max<qsizetype>(columns, t.headers.size());
        outcome = QStringLiteral("read: %1 rows, %2 columns").arg(model.totalRows()).arg(columns);
    } catch (const std::exception& error) {
        elapsed = seconds(timer);
        outcome = QString::fromUtf8(error.what()).left(110);
    }
    std::printf("%.3f\t%.0f\t%s\n", elapsed, peakMemoryMiB(), qPrintable(outcome));
    return 0;
}

int benchHostile(const QStringList& args)
{
    QTemporaryDir scratch;
    const QString dir = option(args, QStringLiteral("--dir"), scratch.path());
    QDir().mkpath(dir);
    std::printf("%-26s %9s %8s %9s  %s\n", "file", "size MiB", "time s", "peak MiB", "outcome");
    for (const Case& c : cases() + boundedReadCases()) {
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(c.file);
        if (!QFileInfo::exists(path) && !c.make(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probe"), path});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\t');
        std::printf("%-26s %9.1f %8s %9s  %s\n", c.file, double(QFileInfo(path).size()) / (1 << 20),
                    fields.value(0).constData(), fields.value(1).constData(), fields.value(2).constData());
        std::printf("%-26s   (%s)\n", "", c.what);
        std::fflush(stdout);
    }
    return benchHostileHtml();
}
