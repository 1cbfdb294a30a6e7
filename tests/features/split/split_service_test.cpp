/*
 * Checks how a table or workbook is split into named output tables, and how those names are made
 * fit for files. Small in-memory tables go straight through SplitService: first the analysis that
 * groups rows by key, then the splits by column value, by row count and by workbook sheet, whose
 * ordered results are read by position. The closing tests work on the naming functions alone, with
 * forbidden characters, character and byte limits, collisions and names Windows refuses. No file
 * is written, and each split or analysis runs on a fresh service, so the tests share no state.
 */
#include <gtest/gtest.h>

#include "../merge/merge_test_util.h"
#include "core/utils/output_names.h"
#include "core/utils/vorda_error.h"
#include "features/split/services/split_service.h"

namespace vorda {
namespace {

using namespace vorda::test;

// Keeps the order of the outputs, so comparing this list checks the group order as well as the
// names.
QStringList namesOf(const SplitOutputMap& outputs)
{
    QStringList names;
    for (const auto& entry : outputs)
        names.append(entry.first);
    return names;
}

// Leaves the other settings at their defaults, so a test states just the ones it depends on.
SplitConfig byColumn(const char* column)
{
    SplitConfig c;
    c.splitColumnName = QString::fromUtf8(column);
    return c;
}

TEST(SplitAnalysis, GroupsByTrimmedKeyLargestFirstTiesInFirstOrder)
{
    // Both North rows trim to one key, which gives two rows, as many as West; West leads because
    // it appears first. The last row has one cell under two headers and still forms its own group.
    const TableData t = table("T", H({"Region", "City"}),
                              {{T("West"), T("a")}, {T(" North"), T("b")}, {T("North "), T("c")}, {T("East"), T("d")},
                               {E(), E()}, {T("West"), T("e")}, {T("South")}});
    const QList<SplitCategorySummary> groups =
        SplitService().analyzeColumnValues(t, QStringLiteral("Region"), std::nullopt, true, QStringLiteral("Unassigned_Empty"),
                                           {QStringLiteral("East")});
    QStringList names;
    QList<qsizetype> counts;
    for (const auto& g : groups) {
        names.append(g.categoryName);
        counts.append(g.rowCount);
    }
    EXPECT_EQ(names, H({"West", "North", "East", "Unassigned_Empty", "South"}));
    EXPECT_EQ(counts, (QList<qsizetype>{2, 2, 1, 1, 1}));
    // East alone was passed as selected, so West at index 0 is off and East at index 2 is on.
    EXPECT_FALSE(groups.at(0).isSelected);
    EXPECT_TRUE(groups.at(2).isSelected);
    EXPECT_EQ(groups.at(1).sampleRows.at(0).at(0), T(" North")); // whole source rows
    // The column lookup is case-sensitive, so "region" misses "Region". The inner catch checks the
    // message and throws again, because EXPECT_THROW needs the exception to leave the block before
    // it can check the type.
    EXPECT_THROW(
        {
            try {
                SplitService().analyzeColumnValues(t, QStringLiteral("region"), std::nullopt, true, QStringLiteral("x"));
            } catch (const VordaError& e) {
                EXPECT_EQ(e.toString(), QStringLiteral("Exception: Kolom \"region\" tidak ditemukan dalam tabel."));
                throw;
            }
        },
        VordaError);
}

TEST(SplitAnalysis, SampleRowsAreTheFirstFive)
{
    QList<Row> rows;
    for (int i = 0; i < 8; ++i)
        rows.append({T("A"), I(i)});
    const auto groups = SplitService().analyzeColumnValues(table("T", H({"k", "v"}), rows), QStringLiteral("k"), std::nullopt,
                                                           true, QStringLiteral("E"));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.at(0).sampleRows.size(), 5);
    // The second column carries the row's index, so the fifth sample holding 4 fits rows 0 to 4 in
    // source order.
    EXPECT_EQ(groups.at(0).sampleRows.at(4).at(1), I(4));
}

TEST(SplitByColumn, CompositeKeysAndTheEmptyGroup)
{
    const TableData t = table("T", H({"A", "B", "V"}),
                              {{T("A"), T("X"), I(1)}, {T("A"), E(), I(2)}, {E(), T("X"), I(3)}, {E(), E(), I(4)}, {}});
    SplitConfig c = byColumn("A");
    // An empty half is left out of the composite key together with its separator: the pairs give
    // A_X, then A and X alone, and the pair with both halves empty goes to the empty group.
    c.secondarySplitColumnName = QStringLiteral("B");
    c.skipEmptyRows = false;
    SplitOutputMap out = SplitService()._splitByColumnValue(t, c);
    EXPECT_EQ(namesOf(out), H({"A_X", "A", "X", "Unassigned_Empty"}));
    EXPECT_EQ(out.at(3).second.rowCount(), 2); // the blank row joins the empty group
    EXPECT_EQ(out.at(0).second.headers, H({"A", "B", "V"}));

    // Rows with an empty A now have no group and are left out, so two of the five rows remain. The
    // unknown second column raises no error, unlike an unknown first one, and A alone becomes the
    // key.
    c.handleEmptyAsGroup = false;
    c.skipEmptyRows = true;
    c.secondarySplitColumnName = QStringLiteral("NoSuchColumn"); // ignored
    out = SplitService()._splitByColumnValue(t, c);
    EXPECT_EQ(namesOf(out), H({"A"}));
    EXPECT_EQ(out.at(0).second.rowCount(), 2);
}

TEST(SplitByColumn, NamesPrefixAndCollisions)
{
    // The two long names differ only after the 80th character, so they are separate categories
    // that get cut to the same file name.
    const QString longA = QString(100, QLatin1Char('a'));
    const QString longB = QString(80, QLatin1Char('a')) + QString(20, QLatin1Char('b'));
    const TableData t = table("T", H({"K"}),
                              {{T("a/b")}, {T("a:b")}, {T("North")}, {T("north")}, {CellValue::text(longA)}, {CellValue::text(longB)},
                               {T("East")}});
    SplitConfig c = byColumn("K");
    SplitOutputMap out = SplitService()._splitByColumnValue(t, c);
    const QString cut = QString(80, QLatin1Char('a'));
    // Names collide without regard to case, so north becomes north_2 beside North. The suffix
    // counts towards the 80 characters: 78 letters plus "_2" keep the second long name at the
    // limit.
    EXPECT_EQ(namesOf(out), (QStringList{QStringLiteral("a_b"), QStringLiteral("a_b_2"), QStringLiteral("North"),
                                         QStringLiteral("north_2"), cut, QString(78, QLatin1Char('a')) + QStringLiteral("_2"),
                                         QStringLiteral("East")}));
    // One row in each output shows that a name collision renames an output and does not merge two
    // categories.
    for (const auto& entry : out)
        EXPECT_EQ(entry.second.rowCount(), 1) << entry.first.toStdString();

    c.filePrefix = QStringLiteral("Q3");
    c.selectedCategories = {QStringLiteral("East")};
    out = SplitService()._splitByColumnValue(t, c);
    ASSERT_EQ(out.size(), 1);
    // The prefix goes into the output name only; the table inside keeps the plain category name.
    EXPECT_EQ(out.at(0).first, QStringLiteral("Q3_East"));
    EXPECT_EQ(out.at(0).second.name, QStringLiteral("East"));
}

TEST(SplitByColumn, DuplicatesWithinACategoryAfterDroppingColumns)
{
    const TableData t = table("T", H({"K", "V", "W"}),
                              {{T("a"), I(1), T("x")}, {T("b"), I(1), T("x")}, {T("a"), R(1.0), T("x")}, {T("a"), I(1), T("X")}});
    SplitConfig c = byColumn("K");
    // Duplicates are judged within one category and on the written columns. With K dropped, a
    // holds (1, x), (1.0, x) and (1, X): 1 and 1.0 count as equal, x and X do not, so two rows
    // stay. The b row matches a's first row and is still kept.
    c.removeDuplicates = true;
    c.dropSplitColumnFromOutput = true;
    SplitOutputMap out = SplitService()._splitByColumnValue(t, c);
    EXPECT_EQ(out.at(0).second.headers, H({"V", "W"}));
    EXPECT_EQ(texts(out.at(0).second), (QList<QStringList>{H({"1", "x"}), H({"1", "X"})}));
    EXPECT_EQ(out.at(1).second.rowCount(), 1);

    c.selectedOutputColumns = {QStringLiteral("V")}; // W not written: a's rows all repeat
    out = SplitService()._splitByColumnValue(t, c);
    EXPECT_EQ(out.at(0).second.rowCount(), 1);
}

TEST(SplitByColumn, NoKeptColumnIsAnError)
{
    const TableData t = table("T", H({"K"}), {{T("a")}});
    SplitConfig c = byColumn("K");
    // K is the table's only column, so dropping it leaves nothing to write.
    c.dropSplitColumnFromOutput = true;
    EXPECT_THROW(SplitService()._splitByColumnValue(t, c), VordaError);
    c = byColumn("K");
    // A selection that matches no header leaves no column either, and raises an error instead of
    // giving empty tables.
    c.selectedOutputColumns = {QStringLiteral("Elsewhere")};
    EXPECT_THROW(SplitService()._splitByColumnValue(t, c), VordaError);
    c = byColumn("Missing");
    try {
        SplitService()._splitByColumnValue(t, c);
        // Without this, a call that raised nothing would pass, since the message is checked only
        // in the catch.
        FAIL();
    } catch (const VordaError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Exception: Kolom \"Missing\" tidak ditemukan."));
    }
}

// One case of the split by row count. firstNames may be shorter than the real list, as only that
// many leading names are compared; lastName and chunks pin down the end.
struct ChunkRow {
    const char* name;
    int rows;
    int perChunk;
    QStringList firstNames;
    QString lastName;
    qsizetype chunks;
};

class SplitByRows : public testing::TestWithParam<ChunkRow> {};

TEST_P(SplitByRows, NumbersTheChunks)
{
    QList<Row> rows;
    for (int i = 0; i < GetParam().rows; ++i)
        rows.append({I(i)});
    SplitConfig c;
    c.mode = SplitMode::byRowCount;
    c.rowsPerChunk = GetParam().perChunk;
    c.outputFileName = QStringLiteral("Base");
    const SplitOutputMap out = SplitService()._splitByRowCount(table("T", H({"n"}), rows), c);
    ASSERT_EQ(out.size(), GetParam().chunks);
    const QStringList names = namesOf(out);
    EXPECT_EQ(names.mid(0, GetParam().firstNames.size()), GetParam().firstNames);
    // last() must not be called on an empty list, so the case without rows compares two empty
    // strings.
    EXPECT_EQ(names.isEmpty() ? QString() : names.last(), GetParam().lastName);
    // The sum catches lost or repeated rows, also in a short last chunk: 25 rows by 10 give 10 +
    // 10 + 5.
    qsizetype total = 0;
    for (const auto& e : out)
        total += e.second.rowCount();
    EXPECT_EQ(total, GetParam().rows);
}

// Part numbers are padded to two digits from ten chunks on: nine chunks start at Part_1, ten at
// Part_01. The padding grows no further, so 120 chunks run from Part_01 to Part_120. A chunk size
// of 0 counts as 1000, which cuts 2500 rows into three. The case names become test names, where
// GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitByRows,
    testing::Values(ChunkRow{"TwentyFiveByTen", 25, 10, H({"Base_Part_1", "Base_Part_2"}), QStringLiteral("Base_Part_3"), 3},
                    ChunkRow{"NineChunks", 9, 1, H({"Base_Part_1"}), QStringLiteral("Base_Part_9"), 9},
                    ChunkRow{"TenChunks", 10, 1, H({"Base_Part_01", "Base_Part_02"}), QStringLiteral("Base_Part_10"), 10},
                    ChunkRow{"HundredTwentyChunks", 120, 1, H({"Base_Part_01"}), QStringLiteral("Base_Part_120"), 120},
                    ChunkRow{"ZeroMeansThousand", 2500, 0, H({"Base_Part_1", "Base_Part_2"}), QStringLiteral("Base_Part_3"), 3},
                    ChunkRow{"NoRowsNoChunks", 0, 10, {}, QString(), 0}),
    [](const testing::TestParamInfo<ChunkRow>& info) { return std::string(info.param.name); });

TEST(SplitByRowsDetails, TablesNamesPrefixAndDuplicates)
{
    QList<Row> rows;
    // The remainder starts over after 13 rows, so the values are 0 to 12. Duplicates go before the
    // cutting, which leaves chunks of 10 and 3; cutting first would have made three chunks of the
    // 25 rows.
    for (int i = 0; i < 25; ++i)
        rows.append({I(i % 13), T("x")});
    SplitConfig c;
    c.mode = SplitMode::byRowCount;
    c.rowsPerChunk = 10;
    // With no output file name, the table's own name becomes the base of the part names.
    c.outputFileName.clear();
    c.filePrefix = QStringLiteral("P");
    c.removeDuplicates = true; // over the whole table: 13 distinct rows
    const SplitOutputMap out = SplitService()._splitByRowCount(table("Sheet A", H({"n", "t"}), rows), c);
    EXPECT_EQ(namesOf(out), H({"P_Sheet A_Part_1", "P_Sheet A_Part_2"}));
    EXPECT_EQ(out.at(0).second.name, QStringLiteral("Part_1"));
    EXPECT_EQ(out.at(1).second.rowCount(), 3);
    // The second chunk goes on right after the values 0 to 9 of the first.
    EXPECT_EQ(out.at(1).second.rows.at(0).at(0), I(10));
}

TEST(SplitBySheets, SelectionNamesAndColoursKept)
{
    // This name and "a:b" both become a_b once the slash and the colon are replaced, so the second
    // sheet needs a suffix.
    TableData a = table("a/b", H({"x"}), {{T("1")}});
    a.rowHexColors = HexColorMap{{0, QStringLiteral("FF0000")}};
    const ParsedFileModel file(QStringLiteral("/w.xlsx"), QStringLiteral("w.xlsx"), 1,
                               {a, table("a:b", H({"x"}), {{T("2")}}), table("C", H({"y"}), {})});
    SplitConfig c;
    c.mode = SplitMode::byWorkbookSheets;
    SplitOutputMap out = SplitService()._splitByWorkbookSheets(file, c);
    // Sheet C has headers but no rows and still gets an output.
    EXPECT_EQ(namesOf(out), H({"a_b", "a_b_2", "C"}));
    EXPECT_EQ(out.at(0).second.rowHexColors, a.rowHexColors);
    // The table keeps the sheet's own name; only the output name is adapted for files.
    EXPECT_EQ(out.at(0).second.name, QStringLiteral("a/b"));
    c.selectedSheetNames = {QStringLiteral("C")};
    c.filePrefix = QStringLiteral("Q");
    EXPECT_EQ(namesOf(SplitService()._splitByWorkbookSheets(file, c)), H({"Q_C"}));
}

TEST(SplitNames, SanitizeAndSafeComponents)
{
    // Outer blanks are trimmed, and each forbidden character gives its own underscore: the seven
    // after c leave seven.
    EXPECT_EQ(SplitService::_sanitizeFileName(QStringLiteral(" a/b:c*?\"<>|\\ ")), QStringLiteral("a_b_c_______"));
    EXPECT_EQ(SplitService::_sanitizeFileName(QStringLiteral("   ")), QStringLiteral("Item"));
    // 79 letters then an emoji: the cut keeps whole characters.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // An emoji takes two UTF-16 units, so a cut at 80 units would split the first one. Counting
    // code points keeps 79 letters and one whole emoji, 80 characters in 81 units.
    const QString name = QString(79, QLatin1Char('x')) + emoji + emoji;
    const QString cut = SplitService::_sanitizeFileName(name);
    EXPECT_EQ(cut, QString(79, QLatin1Char('x')) + emoji);
    EXPECT_EQ(codePointCount(cut), 80);

    // Leading dots and slashes each become an underscore while inner dots stay: "__" + "_" + ".."
    // + "_" + "x".
    EXPECT_EQ(safeFileComponent(QStringLiteral("../../x"), QStringLiteral("F")), QStringLiteral("___.._x"));
    // A name of just one or two dots stands for a directory, so the fallback replaces it whole.
    EXPECT_EQ(safeFileComponent(QStringLiteral(".."), QStringLiteral("F")), QStringLiteral("F"));
    EXPECT_EQ(safeFileComponent(QStringLiteral("."), QStringLiteral("F")), QStringLiteral("F"));
    EXPECT_EQ(safeFileComponent(QStringLiteral("a\tb\x01"), QStringLiteral("F")), QStringLiteral("a_b_"));
    EXPECT_TRUE(liesInside(QStringLiteral("/out"), QStringLiteral("/out/a.csv")));
    // The dot-dot step is resolved before comparing, which makes this path /x.csv.
    EXPECT_FALSE(liesInside(QStringLiteral("/out"), QStringLiteral("/out/../x.csv")));
    // The match has to end at a folder boundary, since "/outside" also begins with "/out".
    EXPECT_FALSE(liesInside(QStringLiteral("/out"), QStringLiteral("/outside/x.csv")));

    // The limit of 5 characters includes the suffix, so "ärger" gives up two letters for "_2".
    // Case is ignored for letters outside ASCII too, while each result keeps the case it was
    // given.
    UniqueNames unique(5);
    EXPECT_EQ(unique.take(QStringLiteral("Ärger")), QStringLiteral("Ärger"));
    EXPECT_EQ(unique.take(QStringLiteral("ärger")), QStringLiteral("ärg_2"));
    EXPECT_EQ(unique.take(QStringLiteral("ÄRGER")), QStringLiteral("ÄRG_3"));
}

// 300 emoji (1,200 bytes) once failed midway with "File name too long".
TEST(SplitNames, NamesAreCutAt200BytesOnCharacterBoundaries)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString many;
    for (int i = 0; i < 300; ++i)
        many += emoji;
    const QString cut = safeFileComponent(many, QStringLiteral("F"));
    EXPECT_EQ(cut, QString(many.left(100))); // 50 emoji of four bytes
    EXPECT_EQ(cut.toUtf8().size(), kMaxNameBytes);
    // The x takes one byte and two emoji take eight. A third would need 13 bytes, so the tenth
    // byte stays unused and no character is split.
    EXPECT_EQ(safeFileComponent(QStringLiteral("x") + many, QStringLiteral("F"), 10), QStringLiteral("x") + emoji + emoji);
    // a device name keeps its mark inside the limit
    EXPECT_EQ(safeFileComponent(QStringLiteral("CON.") + QString(300, QLatin1Char('a')), QStringLiteral("F"), 8),
              QStringLiteral("_CON.aaa"));

    // Zero sets no character limit here, which leaves the limit of 8 bytes: "abcdef" plus "_2"
    // fills it exactly.
    UniqueNames unique(0, 8);
    EXPECT_EQ(unique.take(QStringLiteral("abcdefghij")), QStringLiteral("abcdefgh"));
    EXPECT_EQ(unique.take(QStringLiteral("abcdefghij")), QStringLiteral("abcdef_2"));
    // The characters take 1, 2 and 3 bytes. A cut at 5 would fall inside the third, so the result
    // backs up to 3 bytes.
    EXPECT_EQ(cutToUtf8Bytes(QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC"), 5), QString::fromUtf8("a\xC3\xA9"));
}

struct WindowsNameCase {
    const char* name;
    const char* input;
    const char* expected;
};

class WindowsNames : public ::testing::TestWithParam<WindowsNameCase> {};

// Outputs are often unpacked or copied onto Windows, which refuses these names.
TEST_P(WindowsNames, SafeComponentIsCreatableThere)
{
    EXPECT_EQ(safeFileComponent(QString::fromUtf8(GetParam().input), QStringLiteral("F")).toStdString(),
              GetParam().expected);
}

// A device name is recognised by the part before the first dot, in any case and ignoring blanks
// before that dot, and gets a leading underscore. "nul." ends as "nul_", which is no device name
// and needs no mark. Direction controls are removed, not replaced, so a name made only of them
// takes the fallback. The literals are split after some escapes because a hex escape would swallow
// a following f or b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Names, WindowsNames,
    ::testing::Values(WindowsNameCase{"Con", "CON", "_CON"}, WindowsNameCase{"ConWithExtension", "CON.xlsx", "_CON.xlsx"},
                      WindowsNameCase{"LowerNulCsv", "nul.csv", "_nul.csv"}, WindowsNameCase{"Prn", "Prn", "_Prn"},
                      WindowsNameCase{"Aux", "aux.tar.gz", "_aux.tar.gz"}, WindowsNameCase{"Com1", "COM1", "_COM1"},
                      WindowsNameCase{"Com9", "com9.txt", "_com9.txt"}, WindowsNameCase{"Lpt1", "LPT1", "_LPT1"},
                      WindowsNameCase{"Lpt9", "lPt9", "_lPt9"}, WindowsNameCase{"SpaceBeforeDot", "CON .txt", "_CON .txt"},
                      WindowsNameCase{"Com0IsFree", "COM0", "COM0"}, WindowsNameCase{"Com10IsFree", "COM10", "COM10"},
                      WindowsNameCase{"LongerWordIsFree", "CONSOLE", "CONSOLE"},
                      WindowsNameCase{"DeviceInsideIsFree", "my CON", "my CON"},
                      WindowsNameCase{"TrailingDot", "Laporan.", "Laporan_"},
                      WindowsNameCase{"TrailingSpaces", "Laporan  ", "Laporan__"},
                      WindowsNameCase{"TrailingDotsAndSpaces", "a. .", "a___"},
                      WindowsNameCase{"DeviceWithTrailingDot", "nul.", "nul_"},
                      WindowsNameCase{"ValidNameUnchanged", "Jakarta Selatan.v2", "Jakarta Selatan.v2"},
                      WindowsNameCase{"InnerDotsUnchanged", "a..b", "a..b"},
                      WindowsNameCase{"ThreeDotsAreNotHidden", "...", "___"},
                      WindowsNameCase{"DotsBeforeTextAreNotHidden", ".._x", "___x"},
                      WindowsNameCase{"HiddenName", ".env", "_env"},
                      WindowsNameCase{"RightToLeftOverrideDropped", "Budi\xE2\x80\xAE" "fdp.exe", "Budifdp.exe"},
                      WindowsNameCase{"EveryBidiControlDropped",
                                      "a\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xD8\x9C" "b", "ab"},
                      WindowsNameCase{"OnlyBidiFallsBack", "\xE2\x80\xAE", "F"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorda
