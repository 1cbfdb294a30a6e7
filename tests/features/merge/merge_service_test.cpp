/*
 * Feeds small in-memory tables to MergeService and compares the headers, cell texts and row
 * colours that come back. The tests go through stacking by header name, by position and by custom
 * mapping, then duplicate removal, then the preview. A test builds its tables with the short
 * helpers of the test utility, sets up a MergeConfig and calls _performMerge directly, so no file
 * is read. The large-table test works out its expected rows with a plain loop of its own and holds
 * the service to that.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <QHash>

#include "core/utils/row_identity.h"
#include "features/merge/services/merge_service.h"
#include "merge_test_util.h"

namespace vorda {
namespace {

using namespace vorda::test;

// Turns off both audit columns, so results hold source columns alone and equal rows of different
// tables stay equal. The other settings keep their defaults, blank-row skipping among them.
MergeConfig noAudit()
{
    MergeConfig c;
    c.addSourceFileColumn = false;
    c.addSourceSheetColumn = false;
    return c;
}

TEST(MergeStack, ByHeaderNameWithAuditColumnsAndColours)
{
    const QList<TableData> tables = {
        table("A", H({"ID", "Name"}), {{I(1), T("x")}}, "/data/first.xlsx"),
        table("B", H({"Name", "Email"}), {{T("y"), T("y@m")}}, "/data/second.csv"),
    };
    const TableData r = MergeService()._performMerge(tables, MergeConfig());
    EXPECT_EQ(r.name, QStringLiteral("Merged_Result"));
    EXPECT_EQ(r.headers, H({"Source_File", "Source_Sheet", "ID", "Name", "Email"}));
    // A has no Email and B has no ID, so those cells are filled with empty text. Name sits at
    // index 1 in A and index 0 in B, which shows that the match goes by header.
    EXPECT_EQ(texts(r), (QList<QStringList>{H({"first.xlsx", "A", "1", "x", ""}), H({"second.csv", "B", "", "y", "y@m"})}));
    ASSERT_TRUE(r.rowHexColors);
    EXPECT_EQ(*r.rowHexColors, (HexColorMap{{0, QStringLiteral("E8F4FD")}, {1, QStringLiteral("EAF7EA")}}));
    EXPECT_FALSE(r.columnHexColors);
    EXPECT_FALSE(r.sourcePath);
    // Index 2 is ID, behind the two audit columns. The text comparison above would also pass for a
    // text "1", so the kind needs a check on the cell itself.
    EXPECT_EQ(r.rows.at(0).at(2), I(1)); // cells keep their kind
}

TEST(MergeStack, HeaderNamesTrimmedExactButLookedUpIgnoringCase)
{
    const QList<TableData> tables = {
        table("A", H({" Name ", "id", "ID", ""}), {{T("a"), T("first"), T("later"), T("blank")}}),
        table("B", H({"Name", "NAME"}), {{T("b"), T("B")}}),
    };
    const TableData r = MergeService()._performMerge(tables, noAudit());
    // " Name " and "Name" are one column; "NAME" is another holding the same cells;
    // id/ID inside one table: the later header feeds both columns.
    EXPECT_EQ(r.headers, H({"Name", "id", "ID", "NAME"}));
    // In B the lookup of both Name and NAME ends at the second column, so both give "B" and "b" is
    // lost. The cell under A's empty header has no result column at all.
    EXPECT_EQ(texts(r), (QList<QStringList>{H({"a", "later", "later", "a"}), H({"B", "", "", "B"})}));
}

TEST(MergeStack, ByPositionNamesBlankHeadersAndPadsShortTables)
{
    MergeConfig c = noAudit();
    c.strategy = MergeStrategy::byPosition;
    const QList<TableData> tables = {
        table("A", H({"a", "b", "c"}), {{T("1"), T("2"), T("3"), T("4"), T("5"), T("dropped")}, {T("short")}}),
        table("B", H({"P", "Q", "", "S", "T"}), {{T("5"), T("6"), T("7"), T("8"), T("9")}}),
    };
    const TableData r = MergeService()._performMerge(tables, c);
    // B has the most headers and names the columns. Its blank third header becomes Column_3,
    // counted from 1.
    EXPECT_EQ(r.headers, H({"P", "Q", "Column_3", "S", "T"}));
    // A has three headers, yet the fourth and fifth cells of its first row survive because the
    // result is five columns wide. The sixth cell falls outside that width, and the one-cell row
    // is padded with empty texts.
    EXPECT_EQ(texts(r), (QList<QStringList>{H({"1", "2", "3", "4", "5"}), H({"short", "", "", "", ""}), H({"5", "6", "7", "8", "9"})}));
}

TEST(MergeStack, ByPositionWithoutAuditSharesTheSourceRows)
{
    MergeConfig c = noAudit();
    c.strategy = MergeStrategy::byPosition;
    const TableData a = table("A", H({"a", "b"}), {{T("1"), T("2")}});
    const TableData r = MergeService()._performMerge({a}, c);
    // Equal data pointers mean the row was passed on through Qt's implicit sharing and not rebuilt
    // cell by cell. Both tables are const, so reading them here does not detach the lists.
    EXPECT_EQ(r.rows.at(0).constData(), a.rows.at(0).constData());
}

TEST(MergeStack, CustomMappingBySourceKeyPositionOrOwnName)
{
    MergeConfig c = noAudit();
    c.strategy = MergeStrategy::customMapping;
    // Zeta finds its column in the first table by the key path::sheet and in the second, which has
    // no path, by its zero-based position "1". " col_z " still matches COL_Z, so the mapped name
    // is trimmed and compared without case. Alpha lists no sources and falls back to a column of
    // its own name.
    c.customColumnMappings = {
        {QStringLiteral("Zeta"), {{QStringLiteral("/p/a.xlsx::A"), QStringLiteral(" col_z ")}, {QStringLiteral("1"), QStringLiteral("zz")}}},
        {QStringLiteral("Alpha"), {}},
    };
    const QList<TableData> tables = {
        table("A", H({"COL_Z", "alpha"}), {{T("z1"), T("a1")}}, "/p/a.xlsx"),
        table("B", H({"zz", "Alpha"}), {{T("z2"), T("a2")}}),
    };
    const TableData r = MergeService()._performMerge(tables, c);
    EXPECT_EQ(r.headers, H({"Zeta", "Alpha"}));
    EXPECT_EQ(texts(r), (QList<QStringList>{H({"z1", "a1"}), H({"z2", "a2"})}));

    c.customColumnMappings.clear(); // no mappings: by header name
    // By header name, "alpha" and "Alpha" stay two columns, because result headers are told apart
    // by exact text.
    EXPECT_EQ(MergeService()._performMerge(tables, c).headers, H({"COL_Z", "alpha", "zz", "Alpha"}));
}

TEST(MergeStack, BlankRowsAndPaletteWrap)
{
    QList<TableData> tables;
    for (int i = 0; i < 7; ++i)
        tables.append(table("S", H({"v"}), {{T("  ")}, {I(0)}, {CellValue::boolean(false)}}));
    MergeConfig c = noAudit();
    TableData r = MergeService()._performMerge(tables, c);
    // Each of the seven tables loses its whitespace row and keeps two, so 7 * 2 = 14.
    EXPECT_EQ(r.rowCount(), 14); // 0 and false are not blank
    // With two rows left per table, row 12 is the first of the seventh table and row 10 the first
    // of the sixth.
    EXPECT_EQ(r.rowHexColors->value(12), QStringLiteral("E8F4FD")); // the seventh table: first colour again
    EXPECT_EQ(r.rowHexColors->value(10), QStringLiteral("E0F7FA"));

    c.skipEmptyRows = false;
    c.addSourceSheetColumn = true;
    r = MergeService()._performMerge({tables.at(0)}, c);
    // The sheet name is added to a blank row as well once blank rows are kept, and the spaces in
    // the cell are left as they are.
    EXPECT_EQ(texts(r).at(0), H({"S", "  "}));
    EXPECT_TRUE(MergeService::_isRowBlank({}));
    EXPECT_TRUE(MergeService::_isRowBlank({E(), T(" \t")}));
}

TEST(MergeStack, EmptyListAndJoinWithOneTable)
{
    // An empty list is a valid input and gives a named table without headers.
    const TableData empty = MergeService()._performMerge({}, MergeConfig());
    EXPECT_EQ(empty.name, QStringLiteral("Merged_Result"));
    EXPECT_TRUE(empty.headers.isEmpty());
    MergeConfig c;
    c.mode = MergeMode::horizontalJoin;
    const TableData one = MergeService()._performMerge({table("Only", H({"a"}), {{T("1")}}, "/x.csv")}, c);
    EXPECT_EQ(one.name, QStringLiteral("Merged_Result"));
    // The single table is renamed but keeps its source path, unlike a stacked result, whose path
    // is unset.
    EXPECT_EQ(one.sourcePath, QStringLiteral("/x.csv"));
}

// ---- duplicates ----

struct DuplicateRow {
    // Becomes part of the test name through the generator below, so it has to be unique and made
    // of letters and digits.
    const char* name;
    Row first;
    Row second;
    // The verdict expected both from the merge and from sameRowValues.
    bool duplicates;
};

class WholeRowDuplicates : public testing::TestWithParam<DuplicateRow> {};

// Checks one rule at three places that must agree: the rows the merge keeps, sameRowValues and
// rowValuesHash. If equal rows had different hashes, a lookup by hash would miss the duplicate.
TEST_P(WholeRowDuplicates, Rule)
{
    MergeConfig c = noAudit();
    c.strategy = MergeStrategy::byPosition;
    c.removeDuplicates = true;
    const TableData r = MergeService()._performMerge({table("A", H({"a", "b"}), {GetParam().first, GetParam().second})}, c);
    EXPECT_EQ(r.rowCount(), GetParam().duplicates ? 1 : 2);
    EXPECT_EQ(sameRowValues(GetParam().first, GetParam().second), GetParam().duplicates);
    // Hashes are compared just for equal rows, since unequal rows may share a hash by chance.
    if (GetParam().duplicates) {
        EXPECT_EQ(rowValuesHash(GetParam().first), rowValuesHash(GetParam().second));
    }
}

// Joined with a bar, both rows of the first case would read a|b|c, so cells must be compared one
// by one. 9007199254740993 has no exact double and would round to 9007199254740992, so integer and
// real must not be compared by converting the integer to a double.
INSTANTIATE_TEST_SUITE_P(
    Rows, WholeRowDuplicates,
    testing::Values(DuplicateRow{"SeparatorInsideCells", {T("a|b"), T("c")}, {T("a"), T("b|c")}, false},
                    DuplicateRow{"TextOneIsNotIntegerOne", {T("1"), T("x")}, {I(1), T("x")}, false},
                    DuplicateRow{"IntegerEqualsReal", {I(3), T("x")}, {R(3.0), T("x")}, true},
                    DuplicateRow{"NegativeZero", {R(-0.0), T("x")}, {I(0), T("x")}, true},
                    DuplicateRow{"RealNotWhole", {R(3.5), T("x")}, {I(3), T("x")}, false},
                    DuplicateRow{"HugeIntegerAndNearbyReal", {I(9007199254740993LL), T("x")}, {R(9007199254740992.0), T("x")}, false},
                    DuplicateRow{"RichTextByJoinedText", {CellValue::richText(QStringLiteral("ab")), T("x")}, {T("ab"), T("x")}, true},
                    DuplicateRow{"CaseCounts", {T("Ab"), T("x")}, {T("ab"), T("x")}, false},
                    DuplicateRow{"BooleanIsNotText", {CellValue::boolean(true), T("x")}, {T("true"), T("x")}, false}),
    [](const testing::TestParamInfo<DuplicateRow>& info) { return std::string(info.param.name); });

TEST(MergeDuplicates, AuditCellsSeparateFilesButNotRowsOfOneSheet)
{
    MergeConfig c;
    c.removeDuplicates = true;
    const QList<TableData> tables = {
        table("S", H({"v"}), {{T("x")}, {T("x")}}, "/a.xlsx"),
        table("S", H({"v"}), {{T("x")}}, "/b.xlsx"),
    };
    const TableData r = MergeService()._performMerge(tables, c);
    // The audit cells take part in the whole-row comparison. The second "x" of a.xlsx is dropped,
    // while the one from b.xlsx differs in its Source_File cell and stays.
    EXPECT_EQ(texts(r), (QList<QStringList>{H({"a.xlsx", "S", "x"}), H({"b.xlsx", "S", "x"})}));
}

TEST(MergeDuplicates, KeyColumnsCompareTrimmedLowerTextForms)
{
    MergeConfig c;
    c.removeDuplicates = true;
    // "email" finds the header " Email " despite case and spaces. "missing" names no column and
    // must not disturb the key.
    c.duplicateKeyColumns = {QStringLiteral("email"), QStringLiteral("missing")};
    const QList<TableData> tables = {
        table("A", H({" Email ", "No"}), {{T(" Ann@X.org "), T("first")}, {T("b@x.org"), T("other")}}, "/a.xlsx"),
        table("B", H({"Email", "No"}), {{T("ann@x.org"), T("second")}, {I(1), T("one")}, {T("1"), T("text one")}}, "/b.xlsx"),
    };
    TableData r = MergeService()._performMerge(tables, c);
    EXPECT_EQ(texts(r), (QList<QStringList>{H({"a.xlsx", "A", " Ann@X.org ", "first"}), H({"a.xlsx", "A", "b@x.org", "other"}),
                                            H({"b.xlsx", "B", "1", "one"})}));
    EXPECT_EQ(r.rowHexColors->value(0), QStringLiteral("E8F4FD"));

    // "last": the later row's values and colour at the first row's position.
    c.keepDuplicateRule = QStringLiteral("last");
    r = MergeService()._performMerge(tables, c);
    EXPECT_EQ(texts(r), (QList<QStringList>{H({"b.xlsx", "B", "ann@x.org", "second"}), H({"a.xlsx", "A", "b@x.org", "other"}),
                                            H({"b.xlsx", "B", "1", "text one"})}));
    EXPECT_EQ(r.rowHexColors->value(0), QStringLiteral("EAF7EA"));
    EXPECT_EQ(r.rowHexColors->value(1), QStringLiteral("E8F4FD"));
    // Three rows survive, so three colour entries must remain; entries of removed rows may not
    // linger.
    EXPECT_EQ(r.rowHexColors->size(), 3);
}

// Tables large enough to be stacked in stretches on several threads: the
// first (or last) of every row value must win across stretch borders and
// across tables, blank rows dropped, exactly as one pass row by row would.
TEST(MergeDuplicates, LargeTablesKeepTheRuleAcrossStretchesAndTables)
{
    QList<TableData> tables;
    for (int t = 0; t < 3; ++t) {
        // 7 and 23000 share no factor, so within one table different values of "from" give
        // different k. The repeats inside a table are therefore the planted ones: row 16385 takes
        // from = 385 and equals row 385.
        QList<Row> rows;
        for (int r = 0; r < 20000; ++r) {
            // Some rows repeat one from the previous stretch; tables overlap.
            const int from = r >= 16384 && r % 5 == 0 ? r - 16000 : r;
            if (r % 1000 == 999)
                rows.append({CellValue(), T("")});
            else
                rows.append({I((from * 7 + t * 3) % 23000), CellValue::text(QString::number(from % 3))});
            // The third table stores its two columns the other way round, matching its headers
            // below, so just a merge by header name lines the values up again.
            if (t == 2)
                std::reverse(rows.back().begin(), rows.back().end());
        }
        tables.append(table(t == 0 ? "A" : t == 1 ? "B" : "C", t == 2 ? H({"v", "k"}) : H({"k", "v"}), rows));
    }
    // The rule spelled out: rows in order, keyed by their texts (all of them,
    // or those of the key column).
    for (const auto& [keepLast, keyed] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        QList<QStringList> expected;
        QList<int> expectedTable;
        // Maps a key to its index in the expected list. The index stays the same when a later row
        // takes over the place.
        QHash<QString, int> position;
        for (int t = 0; t < tables.size(); ++t) {
            for (const Row& row : tables.at(t).rows) {
                if (row.at(0).isBlank() && row.at(1).isBlank())
                    continue;
                // Puts the cells of the third table back into the result's order, k before v.
                const QStringList cells = t == 2 ? QStringList{row.at(1).toText(), row.at(0).toText()}
                                                 : QStringList{row.at(0).toText(), row.at(1).toText()};
                // Both cells are digits, so the bar cannot make two different rows look alike. Row
                // 16429 of A has k = 3 and v = 1 (16429 * 7 = 115003), row 0 of B has k = 3 and v
                // = 0: one row by key, two by whole row.
                const QString key = keyed ? cells.at(0) : cells.join(QLatin1Char('|'));
                if (const auto found = position.constFind(key); found != position.constEnd()) {
                    if (keepLast) { // the last row takes the first one's place
                        // The table index moves together with the cells, because the row colour
                        // must follow the row that won.
                        expectedTable[found.value()] = t;
                        expected[found.value()] = cells;
                    }
                    continue;
                }
                position.insert(key, int(expected.size()));
                expected.append(cells);
                expectedTable.append(t);
            }
        }
        MergeConfig c = noAudit();
        c.removeDuplicates = true;
        c.keepDuplicateRule = keepLast ? QStringLiteral("last") : QStringLiteral("first");
        // " K" has to find the header k, so this also covers trimming and case.
        if (keyed)
            c.duplicateKeyColumns = {QStringLiteral(" K")};
        const TableData r = MergeService()._performMerge(tables, c);
        ASSERT_EQ(r.rowCount(), expected.size()) << (keepLast ? "last" : "first") << (keyed ? ", keyed" : "");
        EXPECT_EQ(texts(r), expected) << (keepLast ? "last" : "first") << (keyed ? ", keyed" : "");
        ASSERT_TRUE(r.rowHexColors);
        // Counting the mismatches gives one failure message instead of thousands.
        int wrongColours = 0;
        for (int i = 0; i < expected.size(); ++i)
            wrongColours += r.rowHexColors->value(i) != MergeService::rowPalette().at(expectedTable.at(i));
        EXPECT_EQ(wrongColours, 0) << (keepLast ? "last" : "first") << (keyed ? ", keyed" : "");
    }
}

TEST(MergeDuplicates, ComputeRowHashGivesKeyTexts)
{
    // The result holds one cell per key column found, trimmed and lowered: " AbC " becomes "abc".
    const Row id = MergeService::_computeRowHash({T("x"), T(" AbC ")}, H({"id", "Name"}), {QStringLiteral("NAME ")});
    ASSERT_EQ(id.size(), 1);
    EXPECT_EQ(id.at(0).toText(), QStringLiteral("abc"));
    const Row whole = {I(1), T("a")};
    // Without key columns the row itself is the identity, with the kinds of its cells intact.
    EXPECT_EQ(MergeService::_computeRowHash(whole, H({"a", "b"}), {}), whole);
}

// ---- preview ----

TEST(MergePreview, CutsEachSourceBeforeMerging)
{
    QList<Row> rows;
    rows.append({T("")});
    rows.append({T(" ")});
    for (int i = 0; i < 10; ++i)
        rows.append({I(i)});
    const QList<TableData> tables = {table("A", H({"v"}), rows), table("B", H({"v"}), rows), table("C", H({"v"}), rows)};
    MergeConfig c = noAudit();
    // Each source gives five rows that are not blank, 3 * 5 = 15. Cutting to five raw rows first
    // would lose the two blank ones and leave 9.
    EXPECT_EQ(MergeService().generateMergePreview(c, tables).rowCount(), 15);
    EXPECT_EQ(texts(MergeService().generateMergePreview(c, {tables.at(0)})).at(0), H({"0"}));
    c.skipEmptyRows = false;
    // With blank rows kept, the limit is still five per source.
    EXPECT_EQ(MergeService().generateMergePreview(c, {tables.at(0)}).rowCount(), 5);
    EXPECT_EQ(MergeService().generateMergePreview(c, {}).name, QStringLiteral("Merged_Result"));
}

} // namespace
} // namespace vorda
