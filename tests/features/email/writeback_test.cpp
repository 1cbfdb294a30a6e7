/*
 * Runs an email notifier over real spreadsheet files with the actual sending stubbed out, then
 * checks what the status write-back left on disk. The fixture waits for the notifier to finish
 * restoring and fills in SMTP settings; a test then selects a source, starts a run and reads the
 * file again. Workbooks are built and inspected by openpyxl in separate Python processes, so a
 * second implementation judges the result, and those tests are skipped where openpyxl is missing.
 * CSV files are compared as raw bytes, because separators, line ends and the byte order mark are
 * part of what must survive.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/utils/vorda_error.h"
#include "features/email/providers/email_provider.h"
#include "features/email/services/credential_store.h"
#include "features/email/services/email_service.h"
#include "support/await.h"
#include "support/python_peer.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vorda {
namespace {

using test::await;

// Passes the script with -c, so args arrive in Python as sys.argv[1] onwards. A timeout or a
// nonzero exit is recorded as a non-fatal failure with stderr in the message; the caller still
// goes on with whatever was printed.
QByteArray runPython(const QString& python, const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), script} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The two title cells fill rows 1 and 2, so append puts the header in row 3, Ani in row 4, an
// empty row 5, Budi without an address in row 6 and Citra in row 7. The formula, the yellow bold
// header, the column width and the second sheet are there to be lost by a careless rewrite.
const char* const kMakeWorkbook = R"(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws["A1"] = "Laporan Pelanggan"
ws["A2"] = "Bulan Maret"
ws.append(["Nama", "Email", "Nilai"])
for c in ws[3]:
    c.font = Font(bold=True)
    c.fill = PatternFill("solid", fgColor="FFFF00")
ws.append(["Ani", "ani@example.com", 10])
ws.append([])
ws.append(["Budi", None, "=C4*2"])
ws.append(["Citra", "citra@example.com", 30])
ws.column_dimensions["B"].width = 33
other = wb.create_sheet("Lain")
other["A1"] = "tetap"
other["B2"] = 3.5
wb.save(sys.argv[1])
)";

// Loads without data_only, so a formula comes back as its text and not as a computed value.
// iter_rows pads each row to the sheet's full width, which makes an empty cell a JSON null at a
// fixed index.
const char* const kDumpWorkbook = R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for ws in wb.worksheets:
    out[ws.title] = [[c.value for c in row] for row in ws.iter_rows()]
ws = wb["Data"]
out["bold"] = bool(ws["A3"].font.bold)
out["fill"] = ws["A3"].fill.fgColor.rgb
out["widthB"] = ws.column_dimensions["B"].width
print(json.dumps(out, default=str))
)";

// Each test gets its own folders, scope and notifier. The service is built before the notifier,
// which takes a reference to it, and being declared earlier it is also destroyed later.
class InPlace : public testing::Test {
protected:
    void SetUp() override
    {
        // The stub completes at once without an error, so a row with an address ends as sent and
        // no network is touched.
        service = std::make_unique<EmailService>([](SmtpServerSettings, MailMessage) -> QCoro::Task<void> { co_return; });
        notifier = std::make_unique<EmailNotifier>(scope, *service, ExcelService(), workspaceFilesProvider(scope), store);
        // Replaces the wait between messages, so a run takes no real time whatever delay is
        // configured.
        notifier->setSleeperForTesting([](int) -> QCoro::Task<void> { co_return; });
        // The settings below are applied only once the restore has ended, so restored state and
        // test state cannot mix.
        ASSERT_TRUE(test::waitUntil([&] { return !notifier->isRestoring(); }, 10000));
        SmtpConfig smtp;
        // The stub sender ignores these values; they only have to be filled in for a run to be
        // allowed to start.
        smtp.username = QStringLiteral("me@example.com");
        smtp.password = QStringLiteral("pw");
        notifier->updateSmtpConfig(smtp);
    }

    // headerRow counts from 1, as a spreadsheet does. A failed ASSERT here leaves only this helper
    // and not the calling test, which is why the callers check the result path themselves
    // afterwards.
    void loadAndSend(const QString& path, const QString& sheet, int headerRow)
    {
        await(notifier->selectSource(SheetSourceConfig{path, QFileInfo(path).fileName(), sheet, headerRow}));
        ASSERT_TRUE(notifier->state().canStartSend());
        await(notifier->startSend());
    }

    test::TempDir data;
    // Spreadsheets live apart from the notifier's data folder, so a copy written next to a source
    // is not mixed with saved settings.
    test::TempDir files;
    // Reads data.path() while it is being constructed, so data has to stay declared above it.
    ProviderScope scope{ScopeOptions{data.path()}};
    MemoryCredentialStore store;
    std::unique_ptr<EmailService> service;
    std::unique_ptr<EmailNotifier> notifier;
};

// Dumps the workbook before and after a run and compares the two. What the write-back should not
// touch is checked against the first dump, and the new cells against fixed texts.
TEST_F(InPlace, WorkbookKeepsEveryOtherCellSheetAndStyle)
{
    const QString python = test::pythonWith(QStringLiteral("openpyxl"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is missing";
    const QString path = files.file(QStringLiteral("pelanggan.xlsx"));
    runPython(python, QString::fromUtf8(kMakeWorkbook), {path});
    const QJsonObject before = QJsonDocument::fromJson(runPython(python, QString::fromUtf8(kDumpWorkbook), {path})).object();

    loadAndSend(path, QStringLiteral("Data"), 3);
    // A result path equal to the source path shows that the default configuration writes in place
    // and not to a copy.
    ASSERT_EQ(notifier->state().writebackResultPath, path);
    const QJsonObject after = QJsonDocument::fromJson(runPython(python, QString::fromUtf8(kDumpWorkbook), {path})).object();

    EXPECT_EQ(after[QStringLiteral("sheets")], before[QStringLiteral("sheets")]);
    EXPECT_EQ(after[QStringLiteral("Lain")], before[QStringLiteral("Lain")]);
    EXPECT_TRUE(after[QStringLiteral("bold")].toBool());
    EXPECT_EQ(after[QStringLiteral("fill")], before[QStringLiteral("fill")]);
    EXPECT_EQ(after[QStringLiteral("widthB")], before[QStringLiteral("widthB")]);
    const QJsonArray rows = after[QStringLiteral("Data")].toArray();
    // Still seven rows, so the run added none. JSON indices count from 0: rows[2] is sheet row 3,
    // the header, and rows[3] is Ani in row 4.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("Laporan Pelanggan"));
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("Bulan Maret"));
    // The header uses columns A to C, so the two new titles land in the next free ones, D and E,
    // at indices 3 and 4.
    EXPECT_EQ(rows[2][3].toString(), QStringLiteral("Status_Kirim_Email"));
    EXPECT_EQ(rows[2][4].toString(), QStringLiteral("Waktu_Kirim_Email"));
    EXPECT_EQ(rows[3][3].toString(), QStringLiteral("TERKIRIM"));
    // The time differs with each run, so only the first digits of the year are compared.
    EXPECT_TRUE(rows[3][4].toString().startsWith(QStringLiteral("20")));
    EXPECT_EQ(rows[3][2].toInt(), 10); // a number stays a number
    for (const QJsonValue& v : rows[4].toArray())
        EXPECT_TRUE(v.isNull()); // the blank row stays blank
    EXPECT_EQ(rows[5][2].toString(), QStringLiteral("=C4*2")); // the formula stays
    EXPECT_EQ(rows[5][3].toString(), QStringLiteral("DILEWATI: Alamat email kosong"));
    EXPECT_EQ(rows[6][3].toString(), QStringLiteral("TERKIRIM"));

    // A second run reuses both columns.
    loadAndSend(path, QStringLiteral("Data"), 3);
    const QJsonArray again = QJsonDocument::fromJson(runPython(python, QString::fromUtf8(kDumpWorkbook), {path}))
                                 .object()[QStringLiteral("Data")]
                                 .toArray();
    // Three original columns plus status and time make five. If the second run failed to recognise
    // its own titles, another pair would make seven.
    EXPECT_EQ(again[2].toArray().size(), 5);
}

// Compares bytes and not parsed fields, because a parser would hide a lost byte order mark,
// changed line ends or dropped quotes.
TEST_F(InPlace, CsvKeepsItsMarkSeparatorLineTitlesAndBlankRecords)
{
    // Starts with the UTF-8 byte order mark and a separator line, uses CRLF, and holds one quoted
    // field with the separator inside it.
    const QByteArray original = "\xEF\xBB\xBFsep=;\r\n"
                                "Daftar kontak;;\r\n"
                                "Nama;Email;Catatan\r\n"
                                "Ani;ani@example.com;\"a;b\"\r\n"
                                ";;\r\n"
                                "Budi;;x\r\n";
    const QString path = files.write(QStringLiteral("kontak.csv"), original);
    // The header is row 2 although it is the third line of the file: the separator line is not
    // counted, so the title is row 1.
    loadAndSend(path, QStringLiteral("kontak"), 2);
    ASSERT_EQ(notifier->state().writebackResultPath, path);
    const QByteArray written = test::readAll(path);
    // Stops after the first digits of the time, which cannot be known beforehand. The title line
    // keeps its two separators and is not widened to the new column count.
    const QByteArray expectedStart = "\xEF\xBB\xBFsep=;\r\n"
                                     "Daftar kontak;;\r\n"
                                     "Nama;Email;Catatan;Status_Kirim_Email;Waktu_Kirim_Email\r\n"
                                     "Ani;ani@example.com;\"a;b\";TERKIRIM;20";
    EXPECT_TRUE(written.startsWith(expectedStart)) << written.toStdString();
    // The blank record stays as two bare separators. The skipped row gets a status but no time, so
    // it ends after its fourth field although the header now has five.
    EXPECT_TRUE(written.endsWith("\r\n;;\r\nBudi;;x;DILEWATI: Alamat email kosong\r\n")) << written.toStdString();
}

// Statuses belong to row positions, so writing them into a file whose rows have moved could mark
// the wrong person. The run itself still goes through; only the write-back is given up.
TEST_F(InPlace, ChangedFileIsLeftAlone)
{
    const QString path = files.write(QStringLiteral("k.csv"), "Email\na@example.com\nb@example.com\n");
    await(notifier->selectSource(SheetSourceConfig{path, QStringLiteral("k.csv"), QStringLiteral("k"), 1}));
    // Replaces the file after it was read and before the run starts: two recipients are loaded,
    // but one is left on disk.
    files.write(QStringLiteral("k.csv"), "Email\na@example.com\n"); // a row went away meanwhile
    await(notifier->startSend());
    // An unset result path means nothing was written, and the byte comparison below confirms it.
    EXPECT_FALSE(notifier->state().writebackResultPath);
    EXPECT_EQ(test::readAll(path), QByteArray("Email\na@example.com\n"));
}

// The raw string needs its own delimiter, since the formula near the end contains a closing
// parenthesis followed by a quote, which would end a plain raw literal. Row 1 is a merged title,
// row 2 the header and rows 3 to 5 the recipients, the last with an empty address.
const char* const kMakeTitledWorkbook = R"py(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Penerima"
ws["A1"] = "Daftar Penerima"
ws.merge_cells("A1:D1")
ws.append(["Nama", "Email", "Nilai", "Catatan"])
for c in ws[2]:
    c.font = Font(bold=True)
    c.fill = PatternFill("solid", fgColor="FFCC00")
ws.append(["Ani", "ani@example.com", 10, "Budi\r\nBcc"])
ws.append(["Budi", "budi@example.com", "=C3*2", None])
ws.append(["Citra", "", 30, "Budi\r\nBcc"])
ws.freeze_panes = "A3"
ws.column_dimensions["B"].width = 31
other = wb.create_sheet("Ringkasan")
other["A1"] = "=COUNTA(Penerima!B3:B5)"
wb.save(sys.argv[1])
)py";

// Everything but the new status and time cells (columns E and F) of the two
// files, part by part; and what openpyxl reads of the copy.
const char* const kCompareCopy = R"py(
import sys, json, re, zipfile, openpyxl
src, out = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
sheet = "xl/worksheets/sheet1.xml"
differs = [n for n in src.namelist() if n != sheet and src.read(n) != out.read(n)]
strip = lambda xml: re.sub(rb'<c r="[EF][0-9]+"[^>]*?(/>|>.*?</c>)', b"", xml)
ws = openpyxl.load_workbook(sys.argv[2])["Penerima"]
print(json.dumps({
    "otherParts": differs,
    "sheetElsewhere": strip(src.read(sheet)) == strip(out.read(sheet)),
    "rows": [[c.value for c in row] for row in ws.iter_rows()],
    "merged": [str(r) for r in ws.merged_cells.ranges],
    "freeze": ws.freeze_panes,
    "widthB": ws.column_dimensions["B"].width,
    "headerBold": bool(ws["A2"].font.bold),
    "headerFill": ws["A2"].fill.fgColor.rgb,
    "summary": openpyxl.load_workbook(sys.argv[2])["Ringkasan"]["A1"].value,
}, default=str))
)py";

// Writes the same source once to a copy and once in place, and puts both results through the same
// checks. Parts are compared inside the zip archive, which is stricter than comparing what
// openpyxl reads.
TEST_F(InPlace, StatusUpdatedCopyIsTheSourcePatchedLikeTheInPlaceWrite)
{
    const QString python = test::pythonWith(QStringLiteral("openpyxl"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is missing";
    const QString path = files.file(QStringLiteral("penerima.xlsx"));
    runPython(python, QString::fromUtf8(kMakeTitledWorkbook), {path});
    // Kept in memory, since the second pass overwrites the source file.
    const QByteArray source = test::readAll(path);
    notifier->setWritebackConfig(ExcelStatusWritebackConfig().copyWith({.overwriteOriginalFile = false}));
    loadAndSend(path, QStringLiteral("Penerima"), 2);
    // The copy goes next to the source, with a suffix before the extension.
    const QString copy = files.file(QStringLiteral("penerima_StatusUpdated.xlsx"));
    ASSERT_EQ(notifier->state().writebackResultPath, copy);
    EXPECT_EQ(test::readAll(path), source); // the source is left as it was

    // The copy has to come first: it is compared with the source while that is still untouched.
    // The pass for path then changes the source itself.
    for (const QString& written : {copy, path}) {
        if (written == path) { // the same patch in place
            notifier->setWritebackConfig(ExcelStatusWritebackConfig());
            loadAndSend(path, QStringLiteral("Penerima"), 2);
            // Puts the saved bytes under another name, to serve as the reference for the in-place
            // result.
            files.write(QStringLiteral("original.xlsx"), source);
        }
        const QString before = written == path ? files.file(QStringLiteral("original.xlsx")) : path;
        const QJsonObject o = QJsonDocument::fromJson(runPython(python, QString::fromUtf8(kCompareCopy), {before, written})).object();
        // The shared strings part is among those that must match byte for byte, so the new texts
        // have to be stored in the sheet part itself.
        EXPECT_TRUE(o[QStringLiteral("otherParts")].toArray().isEmpty()) << written.toStdString();
        EXPECT_TRUE(o[QStringLiteral("sheetElsewhere")].toBool()) << "only status and time cells change";
        const QJsonArray rows = o[QStringLiteral("rows")].toArray();
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(rows[0][0].toString(), QStringLiteral("Daftar Penerima"));
        EXPECT_EQ(rows[1][4].toString(), QStringLiteral("Status_Kirim_Email"));
        // The line break inside the cell must survive as carriage return plus line feed, without
        // being normalised.
        EXPECT_EQ(rows[2][3].toString(), QStringLiteral("Budi\r\nBcc"));
        EXPECT_EQ(rows[2][4].toString(), QStringLiteral("TERKIRIM"));
        EXPECT_EQ(rows[3][2].toString(), QStringLiteral("=C3*2"));
        EXPECT_EQ(rows[4][3].toString(), QStringLiteral("Budi\r\nBcc"));
        EXPECT_EQ(rows[4][4].toString(), QStringLiteral("DILEWATI: Alamat email kosong"));
        EXPECT_EQ(o[QStringLiteral("merged")].toArray().first().toString(), QStringLiteral("A1:D1"));
        EXPECT_EQ(o[QStringLiteral("freeze")].toString(), QStringLiteral("A3"));
        EXPECT_EQ(o[QStringLiteral("widthB")].toDouble(), 31);
        EXPECT_TRUE(o[QStringLiteral("headerBold")].toBool());
        // The script gave six digits; openpyxl puts 00 in front for the alpha channel.
        EXPECT_EQ(o[QStringLiteral("headerFill")].toString(), QStringLiteral("00FFCC00"));
        EXPECT_EQ(o[QStringLiteral("summary")].toString(), QStringLiteral("=COUNTA(Penerima!B3:B5)"));
    }
}

} // namespace
} // namespace vorda
