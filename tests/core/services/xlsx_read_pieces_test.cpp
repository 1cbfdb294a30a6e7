#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include "core/services/excel/memory_budget.h"
#include "core/services/excel/xlsx_read_package.h"
#include "core/services/excel/xlsx_read_sheet.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/utils/heap_pages.h"
#include "support/zip_fixture.h"

using namespace vorda;

namespace {

// Kind, text form and remembered origin of every cell, row by row.
std::vector<std::string> describe(const xlsx::SheetGrid& grid)
{
    std::vector<std::string> out{"rows " + std::to_string(grid.rowCount) + ", columns " + std::to_string(grid.columnCount)
                                 + (grid.noBlankRows ? ", no blank rows" : "")};
    for (qsizetype i = 0; i < grid.rows.size(); ++i) {
        std::string line = std::to_string(grid.rowIndexes.at(size_t(i))) + ":";
        for (const CellValue& cell : grid.rows[i]) {
            line += " " + std::to_string(int(cell.kind())) + "'" + cell.toText().toStdString() + "'";
            if (const CellOrigin* origin = cell.origin())
                line += "@" + origin->xml.toStdString();
        }
        out.push_back(line);
    }
    return out;
}

const QList<CellValue> kStrings{CellValue::richText(QStringLiteral("alpha")), CellValue::richText(QStringLiteral("beta")),
                                CellValue::richText(QStringLiteral(" ")), CellValue::richText(QStringLiteral("gamma"))};
const std::vector<bool> kDateStyles{false, true, false};

struct Sheet {
    explicit Sheet(const QByteArray& xml, const QList<CellValue>* strings = &kStrings)
        : bytes(test::makeWorkbook({{QStringLiteral("S"), xml}}))
        , package(bytes)
        , context{QStringLiteral("S"), QStringLiteral("xl/worksheets/sheet1.xml"), strings, &kDateStyles, false}
    {
    }
    // the whole result of one pass, or its error
    std::vector<std::string> onePass() const
    {
        try {
            xlsx::SheetScanner scanner(context);
            package.stream(
                context.partName, [&](qsizetype n) { return scanner.prepare(n); },
                [&](qsizetype got) { scanner.commit(got); });
            return describe(scanner.finish());
        } catch (const std::exception& error) {
            return {std::string("error: ") + error.what()};
        }
    }
    // The same read fed one byte at a time: no tag is ever whole with what
    // follows it, so every cell goes tag by tag.
    std::vector<std::string> byteByByte() const
    {
        std::string xml;
        size_t filled = 0;
        package.stream(
            context.partName,
            [&](qsizetype n) {
                xml.resize(filled + size_t(n));
                return xml.data() + filled;
            },
            [&](qsizetype got) { filled += size_t(got); });
        xml.resize(filled);
        try {
            xlsx::SheetScanner scanner(context);
            for (const char byte : xml) {
                *scanner.prepare(1) = byte;
                scanner.commit(1);
            }
            return describe(scanner.finish());
        } catch (const std::exception& error) {
            return {std::string("error: ") + error.what()};
        }
    }
    QByteArray bytes;
    xlsx::Package package;
    xlsx::SheetContext context;
};

QByteArray numberedRows(int count)
{
    QByteArray xml;
    for (int r = 1; r <= count; ++r) {
        const QByteArray n = QByteArray::number(r);
        xml += "<row r=\"" + n + "\" spans=\"1:7\"><c r=\"A" + n + "\"><v>" + n + "</v></c>"
               "<c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number(r % 4) + "</v></c>"
               "<c r=\"C" + n + "\" s=\"1\"><v>" + QByteArray::number(44000 + r % 9) + "</v></c>"
               "<c r=\"D" + n + "\" s=\"1\"><v>4500" + n + ".25</v></c>"
               "<c r=\"E" + n + "\"><f>A" + n + "*2</f><v>" + QByteArray::number(r * 2) + "</v></c>"
               + (r % 3 ? "<c r=\"G" + n + "\" t=\"inlineStr\"><is><t>t&amp;" + n + "</t></is></c>" : QByteArray())
               + "</row>";
    }
    return xml;
}

struct PieceCase {
    const char* name;
    QByteArray xml;
    bool readsInPieces; // cut before every row, the pieces still read as one pass
};

class SheetPieces : public ::testing::TestWithParam<PieceCase> {};

// Whatever the cuts, a sheet read in pieces is the sheet read in one pass,
// or nothing (the caller then reads it in one pass).
TEST_P(SheetPieces, ReadAsOnePassOrNotAtAll)
{
    const PieceCase& c = GetParam();
    const Sheet sheet(c.xml);
    const std::vector<std::string> expected = sheet.onePass();
    for (const size_t pieceSize : {size_t(1), size_t(100), size_t(4096), size_t(1) << 20}) {
        for (const unsigned workers : {1u, 3u}) {
            SCOPED_TRACE("piece size " + std::to_string(pieceSize) + ", workers " + std::to_string(workers));
            const std::optional<xlsx::SheetGrid> grid = xlsx::scanSheetInPieces(sheet.package, sheet.context, pieceSize, workers);
            if (grid) {
                EXPECT_EQ(describe(*grid), expected);
            }
            if (pieceSize == 1) {
                EXPECT_EQ(grid.has_value(), c.readsInPieces);
            }
            if (expected.front().starts_with("error")) {
                EXPECT_FALSE(grid.has_value());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SheetPieces,
    ::testing::Values(
        PieceCase{"NumberedRowsOfEveryKind", numberedRows(300), true},
        PieceCase{"SameDayWrittenTwoWaysKeepsEachOrigin",
                  "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>044484</v></c></row><row r=\"2\"><c r=\"A2\" s=\"1\"><v>44484</v></c></row>"
                  "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>044484</v></c></row>",
                  true},
        PieceCase{"RowsWithoutNumbers", "<row><c><v>1</v></c></row><row><c><v>2</v></c></row><row><c r=\"B5\"><v>5</v></c></row>",
                  false},
        PieceCase{"RowsOutOfOrderAndTwice",
                  "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                  "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row><row r=\"2\"><c r=\"B2\"><v>9</v></c></row>",
                  false},
        PieceCase{"BlankRowsAmongOthers",
                  numberedRows(20) + "<row r=\"21\"><c r=\"B21\" t=\"s\"><v>2</v></c></row>"
                      "<row r=\"22\"><c r=\"A22\"><v>22</v></c></row><row r=\"23\"><c r=\"C23\" t=\"str\"><v></v></c></row>",
                  true},
        PieceCase{"GapsBetweenRows", "<row r=\"2\"><c r=\"C2\"><v>1</v></c></row><row r=\"7\"/><row r=\"9\"><c r=\"A9\"><v>2</v></c></row>",
                  true},
        PieceCase{"SharedFormulaAcrossRows",
                  "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f></c></row>"
                  "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/></c></row><row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>",
                  false},
        PieceCase{"RowTagInsideAComment",
                  "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><!-- <row r=\"5\"><c r=\"A5\"><v>5</v></c></row> -->"
                  "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>",
                  false},
        PieceCase{"RowTagInsideCData",
                  "<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[x<row r=\"7\">y]]></v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>",
                  false},
        PieceCase{"RowOpenedInsideACell", "<row r=\"1\"><c r=\"A1\"><v>1</v><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>", false},
        PieceCase{"RowBreaksAreNoRows",
                  "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                  "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row></sheetData><rowBreaks count=\"1\"><brk id=\"2\"/></rowBreaks></worksheet>",
                  true},
        PieceCase{"BadAddressInALaterRow",
                  "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A0\"><v>2</v></c></row>", false},
        PieceCase{"SharedStringOutOfRange",
                  "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>9</v></c></row>", false},
        PieceCase{"CutShort",
                  "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"",
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CellShape {
    const char* name;
    QByteArray xml;
    bool refused = false;
};

class CellShapes : public ::testing::TestWithParam<CellShape> {};

// Common cells are read in one pass over their bytes, all others tag by
// tag: both must give the same cells and the same errors.
TEST_P(CellShapes, ReadWholeAsTagByTag)
{
    const Sheet sheet(GetParam().xml);
    const std::vector<std::string> whole = sheet.onePass();
    EXPECT_EQ(whole, sheet.byteByByte());
    EXPECT_EQ(whole.front().starts_with("error"), GetParam().refused) << whole.front();
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellShapes,
    ::testing::Values(
        CellShape{"SharedNumberDateAndDateTime",
                  "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>44000</v></c>"
                  "<c r=\"C1\"><v>2.5</v></c><c r=\"D1\" s=\"1\"><v>44000.75</v></c><c r=\"E1\" t=\"b\"><v>1</v></c></row>"},
        CellShape{"SelfClosingBetweenValues",
                  "<row r=\"1\"><c r=\"A1\" s=\"2\"/><c r=\"B1\"><v>7</v></c><c r=\"C1\"/><c r=\"D1\" t=\"s\"><v>0</v></c></row>"},
        CellShape{"AttributesInAnyOrderAndUnknownOnes",
                  "<row r=\"1\"><c s=\"1\" cm=\"1\" r=\"B1\" t=\"n\"><v>3</v></c><c t=\"s\" r=\"C1\" t=\"str\"><v>x</v></c></row>"},
        CellShape{"SingleQuotesTabsAndNoSpaces",
                  "<row r=\"1\"><c r='A1' t='s'><v>0</v></c><c\tr=\"B1\"><v>1</v></c><c r=\"C1\"t=\"s\"><v>2</v></c>"
                  "<c r = \"D1\"><v>4</v></c></row>"},
        CellShape{"EntitiesAndMarkupInValues",
                  "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a&amp;b</v></c><c r=\"B1\" t=\"str\"><v>a>b</v></c>"
                  "<c r=\"C1\" t=\"str\" x=\"p>q\"><v>c</v></c><c r=\"D1\" t=\"str\"><v>l1\r\nl2</v></c>"
                  "<c r=\"E1\" t=\"str\"><v><![CDATA[<z>]]></v></c></row>"},
        CellShape{"EmptyValues",
                  "<row r=\"1\"><c r=\"A1\" t=\"str\"><v></v></c><c r=\"B1\"><v/></c><c r=\"C1\" t=\"s\"><v></v></c>"
                  "<c r=\"D1\"></c><c r=\"E1\"><v>5</v></c></row>"},
        CellShape{"BlanksBetweenTags",
                  "<row r=\"1\">\n <c r=\"A1\">\n  <v>1</v>\n </c>\n <c r=\"B1\"><v> 2 </v></c>\n</row>"},
        CellShape{"FormulasInlineAndNamespaced",
                  "<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>in</t></is></c>"
                  "<x:c r=\"C1\"><x:v>3</x:v></x:c><c r=\"D1\" s=\"1\"><f>A1</f><v>44000</v></c></row>"},
        CellShape{"CellsWithoutAddressesAndWrittenTwice",
                  "<row r=\"3\"><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c><c r=\"A3\" t=\"s\"><v>3</v></c>"
                  "<c r=\"B3\"><v>9</v></c></row>"
                  "<row><c r=\"B7\"><v>7</v></c></row>"},
        CellShape{"SharedStringOutOfRange",
                  "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                  "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>99</v></c></row>",
                  true},
        CellShape{"BadAddress", "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"1A\"><v>1</v></c></row>", true},
        CellShape{"AddressPastTheSheet", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A table too large for the core's cache is fetched ahead of its cells from
// the markup further on; whatever that markup holds (entries out of range,
// digits past any count, the mark inside a text or cut by a chunk), the
// cells are those of a read that looks only at the cell in hand.
TEST(SharedStrings, LargeTableReadTheSameWholeByteByByteAndInPieces)
{
    QList<CellValue> strings;
    for (int i = 0; i < 40'000; ++i)
        strings.append(CellValue::richText(QStringLiteral("s%1").arg(i)));
    QByteArray xml;
    for (int r = 1; r <= 3000; ++r) {
        const QByteArray n = QByteArray::number(r);
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(r * 7919 % 40'000)
               + "</v></c><c r=\"B" + n + "\" t=\"str\"><v><![CDATA[t=\"s\"><v>99999999999999999999]]></v></c>"
               + "<c r=\"C" + n + "\" t=\"s\"><v>" + QByteArray::number(39'999 - r) + "</v></c></row>";
    }
    const std::vector<std::string> rows = {"<row r=\"3001\"><c r=\"A3001\" t=\"s\"><v>40000</v></c></row>",
                                           "<row r=\"3001\"><c r=\"A3001\" t=\"s\"><v>4294967296</v></c></row>"};
    const Sheet sheet(xml, &strings);
    const std::vector<std::string> whole = sheet.onePass();
    ASSERT_EQ(whole.size(), 3001u);
    EXPECT_EQ(whole[1], "0: 2's7919' 1't=\"s\"><v>99999999999999999999' 2's39998'");
    EXPECT_EQ(whole, sheet.byteByByte());
    for (const size_t pieceSize : {size_t(100), size_t(5000)}) {
        const std::optional<xlsx::SheetGrid> grid = xlsx::scanSheetInPieces(sheet.package, sheet.context, pieceSize, 3);
        ASSERT_TRUE(grid.has_value());
        EXPECT_EQ(describe(*grid), whole);
    }
    for (const std::string& last : rows) {
        const std::vector<std::string> refused = Sheet(xml + QByteArray::fromStdString(last), &strings).onePass();
        EXPECT_TRUE(refused.front().starts_with("error")) << last;
    }
}

} // namespace

namespace {

qint64 residentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return -1;
    long size = 0;
    long resident = 0;
    const int got = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    return got == 2 ? qint64(resident) * sysconf(_SC_PAGE_SIZE) : -1;
}

// The most this process has held, since the last resetPeakResident().
qint64 peakResidentBytes()
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(file);
    return kib < 0 ? -1 : qint64(kib) << 10;
}

bool resetPeakResident()
{
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file)
        return false;
    const bool written = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && written;
}

// Huge pages are taken to pay, whatever the machine, so the tests below grow
// the heaps ahead everywhere.
class ThreadHeap : public testing::Test {
protected:
    void SetUp() override { setHugePagesPay(true); }
    void TearDown() override { setHugePagesPay(std::nullopt); }
};

} // namespace

// Each sheet's readers are threads of their own, and they take over the
// heaps of the sheet before, whose spans are advised for huge pages. A reader
// that grew its heap for the whole part (rather than its share of the
// pieces) faulted a huge page in for every block it grew by: 32 MiB for each
// reader at once, per sheet, in a workbook of many medium sheets.
TEST_F(ThreadHeap, ReadersOfManySheetsGrowTheirHeapsForTheirShareOnly)
{
    if (!kernelOffersHugePages())
        GTEST_SKIP() << "this kernel offers no huge pages";
    // four readers at most, so that each reads a MiB or more of every sheet
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    cpu_set_t four;
    CPU_ZERO(&four);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu) {
        if (CPU_ISSET(cpu, &mask)) {
            CPU_SET(cpu, &four);
            ++taken;
        }
    }
    if (CPU_COUNT(&four) < 2)
        GTEST_SKIP() << "one CPU reads every sheet in one pass";
    QList<std::pair<QString, QByteArray>> sheets;
    for (int s = 0; s < 6; ++s) {
        QByteArray xml;
        for (int r = 1; xml.size() < (5 << 20); ++r) {
            const QByteArray n = QByteArray::number(r);
            xml += "<row r=\"" + n + "\">";
            for (const char column : QByteArray("ABCDEFGH"))
                xml += "<c r=\"" + QByteArray(1, column) + n + "\"><v>" + QByteArray::number(r * 8 + s) + "</v></c>";
            xml += "</row>";
        }
        sheets.append({QStringLiteral("S%1").arg(s), xml});
    }
    const QByteArray workbook = test::makeWorkbook(sheets, {}, {}, {}, true);
    ASSERT_TRUE(resetPeakResident());
    const qint64 before = residentBytes();
    QList<xlsx::SheetGrid> grids;
    std::thread([&] {
        // its readers start from this thread and keep its CPUs
        if (sched_setaffinity(0, sizeof four, &four) == 0)
            grids = xlsx::decodeGrids(workbook);
    }).join();
    const qint64 grown = peakResidentBytes() - before;
    ASSERT_EQ(grids.size(), 6);
    EXPECT_EQ(grids.back().rowCount, grids.front().rowCount);
    // the cells and the chunks in flight take about 30 MiB
    EXPECT_LT(grown, qint64(48) << 20) << "grew " << (grown >> 20) << " MiB on " << CPU_COUNT(&four) << " CPUs";
}

// Growing a reading thread's heap ahead must not hold the memory it grew
// into: a read that asks for its part's size in advance would otherwise cost
// that much again.
TEST_F(ThreadHeap, PreparingKeepsNoMemory)
{
    std::thread([] {
        const qint64 before = residentBytes();
        ASSERT_GT(before, 0);
        const std::size_t inUse = mallinfo2().uordblks;
        for (const qint64 bytes : {qint64(-1), qint64(0), qint64(1) << 20, qint64(256) << 20,
                                   std::numeric_limits<qint64>::max()})
            prepareThreadHeap(bytes);
        EXPECT_LT(residentBytes() - before, qint64(32) << 20);
        EXPECT_LT(qint64(mallinfo2().uordblks) - qint64(inUse), qint64(1) << 20) << "blocks left allocated";
    }).join();
}
