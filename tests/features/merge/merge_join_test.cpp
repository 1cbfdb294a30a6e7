/*
 * Tests the horizontal join of two sheets: which rows and columns a join type yields, how keys
 * written in different forms are brought to one text, and what happens to repeated, empty or
 * unmatched keys. Small tables are compared with results written out by hand. Long ones, meant to
 * spread the work over threads or blocks, are compared with a plainer calculation: pieces joined
 * separately, a std::map of rows, or nested loops. The key index is also driven directly, through
 * keys that point into one shared buffer which must be complete before the pointers are taken.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/merge/services/join_key_index.h"
#include "features/merge/services/merge_service.h"
#include "merge_test_util.h"

namespace vorda {
namespace {

using namespace vorda::test;

// Settings not named here keep their defaults, and the tests below lean on them: of several sheet
// 2 rows with one key the first is used, keys are trimmed, and case is ignored.
MergeConfig joinConfig(JoinType type, const char* key1 = "ID", const char* key2 = "ID")
{
    MergeConfig c;
    c.mode = MergeMode::horizontalJoin;
    c.joinConfig.joinType = type;
    c.joinConfig.primaryKey1 = QString::fromUtf8(key1);
    c.joinConfig.primaryKey2 = QString::fromUtf8(key2);
    return c;
}

TableData sheet1()
{
    return table("S1", H({"ID", "Name"}), {{I(1), T("A")}, {I(2), T("B")}});
}

// ID 1 is an integer in the first sheet and the text "001" here, so the pair meets only after
// normalisation. ID 2 exists only in the first sheet and ID 3 only here, which makes the four join
// types give four different results.
TableData sheet2()
{
    return table("S2", H({"ID", "City"}), {{T("001"), T("X")}, {I(3), T("Y")}});
}

// The expected outcome for one join type over the fixture; coloured tells whether the column
// brought from sheet 2 is to be marked with a colour.
struct JoinRow {
    const char* name;
    JoinType type;
    QStringList headers;
    QList<QStringList> rows;
    bool coloured;
};

class JoinTypes : public testing::TestWithParam<JoinRow> {};

TEST_P(JoinTypes, OnTheTwoSheetFixture)
{
    const TableData r = MergeService()._performMerge({sheet1(), sheet2()}, joinConfig(GetParam().type));
    EXPECT_EQ(r.name, QStringLiteral("Merged_Result"));
    EXPECT_EQ(r.headers, GetParam().headers);
    EXPECT_EQ(texts(r), GetParam().rows);
    EXPECT_FALSE(r.rowHexColors);
    // The colour map is keyed by zero-based column index, so 2 is City, the first column after
    // those of sheet 1. The anti join brings no column from sheet 2 and so has nothing to colour.
    if (GetParam().coloured)
        EXPECT_EQ(r.columnHexColors, (HexColorMap{{2, QStringLiteral("E8F5E9")}}));
    else
        EXPECT_FALSE(r.columnHexColors);
}

// A matched row shows the key as sheet 1 has it, "1" and not "001". The row that the full outer
// join adds for ID 3 puts sheet 2's key into the ID column and leaves Name empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, JoinTypes,
    testing::Values(JoinRow{"Left", JoinType::leftJoin, H({"ID", "Name", "City"}), {H({"1", "A", "X"}), H({"2", "B", ""})}, true},
                    JoinRow{"Inner", JoinType::innerJoin, H({"ID", "Name", "City"}), {H({"1", "A", "X"})}, true},
                    JoinRow{"FullOuter", JoinType::fullOuterJoin, H({"ID", "Name", "City"}),
                            {H({"1", "A", "X"}), H({"2", "B", ""}), H({"3", "", "Y"})}, true},
                    JoinRow{"Anti", JoinType::antiJoin, H({"ID", "Name"}), {H({"2", "B"})}, false}),
    [](const testing::TestParamInfo<JoinRow>& info) { return std::string(info.param.name); });

TEST(Join, FullOuterTrailingRowKeepsTheKeyAsWritten)
{
    // Neither key matches IDs 1 and 2. The result is the two rows of sheet 1 plus the one for
    // "003"; a count of 3 rather than 4 shows that a sheet 2 row without a key is not appended.
    const TableData s2 = table("S2", H({"ID", "City"}), {{T("003"), T("Y")}, {T(""), T("no key")}});
    const TableData r = MergeService()._performMerge({sheet1(), s2}, joinConfig(JoinType::fullOuterJoin));
    ASSERT_EQ(r.rowCount(), 3);
    EXPECT_EQ(r.rows.at(2).at(0), T("003"));
}

TEST(Join, DuplicateKeyHandling)
{
    // The integer 1 and the real 1.0 normalise to the same key, so rows X and Z are duplicates
    // with a foreign key between them. The default keeps X, "last" keeps Z, and "all" repeats the
    // sheet 1 row for both, in sheet order.
    const TableData s2 = table("S2", H({"ID", "City"}), {{I(1), T("X")}, {T("2"), T("W")}, {R(1.0), T("Z")}});
    const TableData s1 = table("S1", H({"ID", "Name"}), {{I(1), T("A")}});
    MergeConfig c = joinConfig(JoinType::leftJoin);
    EXPECT_EQ(texts(MergeService()._performMerge({s1, s2}, c)), (QList<QStringList>{H({"1", "A", "X"})}));
    c.joinConfig.duplicateKeyHandling = QStringLiteral("last");
    EXPECT_EQ(texts(MergeService()._performMerge({s1, s2}, c)), (QList<QStringList>{H({"1", "A", "Z"})}));
    c.joinConfig.duplicateKeyHandling = QStringLiteral("all");
    EXPECT_EQ(texts(MergeService()._performMerge({s1, s2}, c)), (QList<QStringList>{H({"1", "A", "X"}), H({"1", "A", "Z"})}));
}

// A cell and the two switches that affect it, with the key text they must give. The key is UTF-8,
// as one case uses a digit from another script.
struct KeyRow {
    const char* name;
    CellValue cell;
    bool trim;
    bool ignoreCase;
    const char* key;
};

class NormalizeKey : public testing::TestWithParam<KeyRow> {};

TEST_P(NormalizeKey, Gives)
{
    HorizontalJoinConfig c;
    c.trimWhitespace = GetParam().trim;
    c.matchCaseInsensitive = GetParam().ignoreCase;
    EXPECT_EQ(MergeService::_normalizeKey(GetParam().cell, c), QString::fromUtf8(GetParam().key));
}

// A text of digits with an optional sign and an all-zero fraction loses its plus, leading zeros
// and fraction, so "+7", "007" and "7.0" all give "7", and "-0.00" gives "0". Spaces around such a
// number go even with trimming off, while " ab " keeps its own. "7." and "1e3" do not count as
// numbers here and stay text, subject to lower-casing. The 30-digit case exceeds 64 bits, so the
// work must be done on characters, not on a converted number.
INSTANTIATE_TEST_SUITE_P(
    Rows, NormalizeKey,
    testing::Values(KeyRow{"LeadingZeros", T("007"), true, true, "7"}, KeyRow{"Integer", I(7), true, true, "7"},
                    KeyRow{"WholeRealText", T("7.0"), true, true, "7"}, KeyRow{"WholeReal", R(7.0), true, true, "7"},
                    KeyRow{"PlusSign", T("+7"), true, true, "7"}, KeyRow{"Spaces", T(" 7 "), true, true, "7"},
                    KeyRow{"SpacesWithoutTrim", T(" 7 "), false, true, "7"}, KeyRow{"NegativeZero", T("-0.00"), true, true, "0"},
                    KeyRow{"Negative", T("-0012"), true, true, "-12"},
                    KeyRow{"LongDigits", T("12345678901234567"), true, true, "12345678901234567"},
                    KeyRow{"LongerThanAnyNumber", T("000123456789012345678901234567890"), true, true,
                           "123456789012345678901234567890"},
                    KeyRow{"Fraction", T("7.5"), true, true, "7.5"}, KeyRow{"Exponent", T("1e3"), true, true, "1e3"},
                    KeyRow{"CapitalExponent", T("1E3"), true, false, "1E3"}, KeyRow{"TrailingPoint", T("7."), true, true, "7."},
                    KeyRow{"OtherScriptDigits", T("\u0667"), true, true, "\u0667"},
                    KeyRow{"LowerCased", T(" AbC "), true, true, "abc"}, KeyRow{"CaseKept", T("AbC"), true, false, "AbC"},
                    KeyRow{"TextNotTrimmed", T(" ab "), false, true, " ab "}, KeyRow{"Empty", E(), true, true, ""},
                    KeyRow{"Blank", T("   "), true, true, ""}),
    [](const testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

// The two 17-digit ids differ in their last digit and lie above 2^53, where a double can hold only
// even numbers. Compared as doubles, 12345678901234567 would round to 12345678901234568 and match
// the wrong row, so the last lookup must stay empty.
TEST(Join, KeysMatchAcrossFormsButLongIdsStayApart)
{
    const TableData s1 = table("S1", H({"K"}), {{T("007")}, {I(7)}, {T("7.0")}, {T("+7")}, {T(" 7 ")}, {T("12345678901234567")}});
    const TableData s2 = table("S2", H({"K", "V"}), {{R(7.0), T("seven")}, {T("12345678901234568"), T("other id")}});
    const TableData r = MergeService()._performMerge({s1, s2}, joinConfig(JoinType::leftJoin, "K", "K"));
    QStringList looked;
    for (const Row& row : r.rows)
        looked.append(row.at(1).toText());
    EXPECT_EQ(looked, H({"seven", "seven", "seven", "seven", "seven", ""}));
}

TEST(Join, CaseAndTrimSwitches)
{
    const TableData s1 = table("S1", H({"K"}), {{T("ab")}, {T(" x ")}, {T(" 5 ")}});
    const TableData s2 = table("S2", H({"K", "V"}), {{T("AB"), T("1")}, {T("x"), T("2")}, {I(5), T("3")}});
    MergeConfig c = joinConfig(JoinType::leftJoin, "K", "K");
    EXPECT_EQ(texts(MergeService()._performMerge({s1, s2}, c)),
              (QList<QStringList>{H({"ab", "1"}), H({" x ", "2"}), H({" 5 ", "3"})}));
    // With both switches off "ab" no longer meets "AB" and " x " no longer meets "x", but " 5 "
    // still finds 5, because spaces around a number are dropped regardless.
    c.joinConfig.matchCaseInsensitive = false;
    c.joinConfig.trimWhitespace = false;
    EXPECT_EQ(texts(MergeService()._performMerge({s1, s2}, c)),
              (QList<QStringList>{H({"ab", ""}), H({" x ", ""}), H({" 5 ", "3"})}));
}

TEST(Join, LookupColumnsAndKeyFallbacks)
{
    const TableData s1 = table("S1", H({"No", "city"}), {{I(1), T("here")}});
    const TableData s2 = table("S2", H({"Kode", "NO", "City", "Zip"}), {{T("k"), T("1"), T("there"), T("99")}});
    MergeConfig c = joinConfig(JoinType::leftJoin, "", "");
    // Key 1 falls back to "No", which is then found in Sheet 2 as "NO".
    TableData r = MergeService()._performMerge({s1, s2}, c);
    // Sheet 2's key column NO is left out, as its value is already there under No. City clashes
    // with city when case is ignored, so it gets the suffix, while Kode and Zip keep their names.
    EXPECT_EQ(r.headers, H({"No", "city", "Kode", "City_Lookup", "Zip"}));
    EXPECT_EQ(texts(r), (QList<QStringList>{H({"1", "here", "k", "there", "99"})}));
    EXPECT_EQ(r.columnHexColors->keys(), (QList<int>{2, 3, 4}));

    // A selection sets both the order and the spelling of the new headers: zip comes before CITY
    // although the sheet has them the other way round. A name that sheet 2 does not have is
    // skipped without an error.
    c.joinConfig.selectedColumnsFromSheet2 = {QStringLiteral("zip"), QStringLiteral("Missing"), QStringLiteral("CITY")};
    r = MergeService()._performMerge({s1, s2}, c);
    EXPECT_EQ(r.headers, H({"No", "city", "zip", "CITY_Lookup"}));
    EXPECT_EQ(texts(r), (QList<QStringList>{H({"1", "here", "99", "there"})}));

    // Sheet 2 with only its key column brings that column itself.
    r = MergeService()._performMerge({s1, table("S2", H({"No"}), {{I(1)}})}, joinConfig(JoinType::leftJoin, "No", "No"));
    // The key column is the only one to bring, and its name is already taken by sheet 1, hence the
    // suffix.
    EXPECT_EQ(r.headers, H({"No", "city", "No_Lookup"}));

    // Sheet 2 without headers: Sheet 1 under the result name.
    r = MergeService()._performMerge({s1, table("S2", {}, {{I(1)}})}, c);
    EXPECT_EQ(r.headers, s1.headers);
    EXPECT_EQ(r.name, QStringLiteral("Merged_Result"));
}

TEST(Join, EmptyKeysShortRowsAndBlankRows)
{
    // One row without a key, one row shorter than the headers, and one whose only content is a
    // space. That last one counts as blank and appears in none of the results below.
    const TableData s1 = table("S1", H({"ID", "Name", "Extra"}), {{T(""), T("nokey")}, {I(1)}, {T(" "), E()}});
    // The row with an empty key must not pair up with the empty key of sheet 1, so "never" must
    // not show up. The last row has a key but no City cell.
    const TableData s2 = table("S2", H({"ID", "City"}), {{T(""), T("never")}, {I(1), T("X")}, {I(2)}});
    struct Case {
        JoinType type;
        QList<QStringList> rows;
    };
    // Joins that add sheet 2's column fill short rows up to the full width, so the lone cell 1
    // becomes "1", "", "", "X". The anti join passes rows on as they came: its row keeps two cells
    // although there are three headers.
    const QList<Case> cases = {
        {JoinType::leftJoin, {H({"", "nokey", "", ""}), H({"1", "", "", "X"})}},
        {JoinType::innerJoin, {H({"1", "", "", "X"})}},
        {JoinType::antiJoin, {H({"", "nokey"})}},
        {JoinType::fullOuterJoin, {H({"", "nokey", "", ""}), H({"1", "", "", "X"}), H({"2", "", "", ""})}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(texts(MergeService()._performMerge({s1, s2}, joinConfig(k.type))), k.rows) << name(k.type).toStdString();
}

TEST(Join, FindHeaderIndexFirstMatch)
{
    // Surrounding spaces and case are ignored on both sides, and the leftmost match wins, so " ID
    // " at 1 is returned before "id" at 2. A blank name gives -1 even though an empty header
    // exists.
    EXPECT_EQ(MergeService::_findHeaderIndex(H({"a", " ID ", "id"}), QStringLiteral("Id")), 1);
    EXPECT_EQ(MergeService::_findHeaderIndex(H({"", "a"}), QStringLiteral(" ")), -1);
    EXPECT_EQ(MergeService::_findHeaderIndex(H({"a"}), QStringLiteral("b")), -1);
}

} // namespace
} // namespace vorda

namespace vorda {
namespace {

TEST(JoinLarge, ChunkedSheetOneKeepsRowOrderAndMatches)
{
    using namespace vorda::test;
    QList<Row> left;
    // The second cell repeats the row number, so the order of the result, and the key each row
    // came with, can be read back from it.
    for (int i = 0; i < 100000; ++i)
        left.append({CellValue::integer(i % 1000), CellValue::integer(i)});
    QList<Row> right;
    // Keys run from 0 to 499 as text padded to four digits, so half of the 1000 keys in the left
    // sheet have a match, and only once "0007" and 7 are seen as equal.
    for (int k = 0; k < 500; ++k)
        right.append({CellValue::text(QString::number(k).rightJustified(4, QLatin1Char('0'))), CellValue::integer(k * 10)});
    MergeConfig c;
    c.mode = MergeMode::horizontalJoin;
    c.joinConfig.primaryKey1 = QStringLiteral("K");
    c.joinConfig.primaryKey2 = QStringLiteral("K");
    for (JoinType type : {JoinType::leftJoin, JoinType::innerJoin, JoinType::antiJoin}) {
        c.joinConfig.joinType = type;
        const TableData r = MergeService()._performMerge({table("L", H({"K", "N"}), left), table("R", H({"K", "V"}), right)}, c);
        qsizetype expected = 0;
        bool ordered = true;
        // Starts below 0 because the first row of the left sheet carries the number 0 and must
        // still count as rising.
        qint64 previous = -1;
        for (const Row& row : r.rows) {
            const qint64 n = row.at(1).integerValue();
            ordered = ordered && n > previous;
            previous = n;
            // Row 1499 has key 499 and must bring 4990; row 1500 has key 500 and finds nothing.
            const bool matched = n % 1000 < 500;
            // Anti join rows have no third cell, so reading index 2 must be avoided for them.
            if (type != JoinType::antiJoin)
                ordered = ordered && (matched ? row.at(2) == CellValue::integer((n % 1000) * 10) : row.at(2).isEmpty());
        }
        for (int i = 0; i < 100000; ++i) {
            const bool matched = i % 1000 < 500;
            // Counts the rows that ought to come out: 100000 for the left join, 50000 for the
            // inner and the anti join. Rising order alone would not reveal a missing row.
            expected += type == JoinType::leftJoin || (type == JoinType::innerJoin && matched) || (type == JoinType::antiJoin && !matched);
        }
        EXPECT_TRUE(ordered) << name(type).toStdString();
        EXPECT_EQ(r.rowCount(), expected) << name(type).toStdString();
    }
}

} // namespace
} // namespace vorda

namespace vorda {
namespace {

using namespace vorda::test;

// The allocation-free key path must give exactly the general one's key.
TEST(JoinKeys, CodeUnitKeysAgreeWithNormalizeKey)
{
    // Chosen for the edges of a fast path: signs without digits, points without digits on one
    // side, '@' and '[' that sit next to the letters in ASCII and must not be changed by
    // lower-casing, letters beyond ASCII, and spaces such as U+00A0 and U+2003.
    const QList<CellValue> cells = {
        T("007"), T("-0"), T("-007"), T("+"), T("-"), T("+0.000"), T("7."), T(".5"), T("7.00x"), T("7.010"),
        T(" 42 "), T("\t42\n"), T("4 2"), T(" AbC "), T("ABC"), T("a B"), T("Z@["), T("x\u00e9"), T("\u00c9"),
        T("\u00a07"), T("7\u2003"), T(""), T("   "), T("00"), T("0.0"), T("-0.5"), T("12345678901234567890123"),
        I(-5), I(0), R(7.0), R(-0.0), R(2.5), CellValue::boolean(true), CellValue::richText(QStringLiteral(" Ab ")),
        E(),
    };
    // The buffer starts filled and is reused from cell to cell, so normalizedKeyInto has to
    // replace what is there. Appending, or leaving it alone for an empty cell, would show up as a
    // wrong key.
    std::u16string out = u"left over";
    for (const bool trim : {true, false}) {
        for (const bool ignoreCase : {true, false}) {
            HorizontalJoinConfig c;
            c.trimWhitespace = trim;
            c.matchCaseInsensitive = ignoreCase;
            for (const CellValue& cell : cells) {
                MergeService::normalizedKeyInto(cell, c, out);
                EXPECT_EQ(QString::fromStdU16String(out), MergeService::_normalizeKey(cell, c))
                    << "cell [" << cell.toText().toStdString() << "] trim " << trim << " ignoreCase " << ignoreCase;
            }
        }
    }
}

// Sheet 1 long enough to be split across threads (with blank rows and keys
// in several forms) joined whole must give what joining it in short pieces
// gives; the full outer join's trailing rows are exactly the sheet-2 rows
// whose key sheet 1 lacks.
TEST(JoinLarge, SplitWorkAgreesWithShortPiecesForEveryTypeAndDuplicateMode)
{
    QList<Row> left;
    for (int i = 0; i < 90000; ++i) {
        // 7919 and 12000 share no factor, so 12000 rows in a row run through every key from 0 to
        // 11999 once. A key lost to a blank row turns up again 12000 rows later or earlier, so
        // sheet 1 holds the whole range, which the trailing rows below rely on.
        const int k = (i * 7919) % 12000;
        // Tested first because row 0, for one, is also divisible by 3. A row of empty cells and a
        // space is blank and yields no output.
        if (i % 97 == 0)
            left.append({E(), T(" "), E()});
        else if (i % 3 == 0)
            left.append({T(QString::number(k).rightJustified(6, QLatin1Char('0')).toUtf8().constData()), I(i), E()});
        else
            left.append({I(k), I(i), T("x")});
    }
    QList<Row> right;
    // There are 2800 different keys, the multiples of 5 below 14000, so 9000 rows repeat each of
    // them at least three times and the duplicate modes have something to decide.
    for (int r = 0; r < 9000; ++r) {
        const int k = (r * 5) % 14000; // repeats, and some keys sheet 1 lacks
        right.append({r % 4 == 0 ? T(QStringLiteral(" %1 ").arg(k).toUtf8().constData()) : I(k), I(r), T(r % 2 ? "odd" : "even")});
    }
    const TableData s2 = table("R", H({"K", "N", "P"}), right);
    const auto joined = [&](const QList<Row>& rows, JoinType type, const char* duplicates) {
        MergeConfig c;
        c.mode = MergeMode::horizontalJoin;
        c.joinConfig.primaryKey1 = QStringLiteral("K");
        c.joinConfig.primaryKey2 = QStringLiteral("K");
        c.joinConfig.joinType = type;
        c.joinConfig.duplicateKeyHandling = QString::fromUtf8(duplicates);
        return MergeService()._mergeHorizontalJoin(table("L", H({"K", "N", "Q"}), rows), s2, c);
    };

    for (const char* duplicates : {"first", "last", "all"}) {
        for (const JoinType type : {JoinType::leftJoin, JoinType::innerJoin, JoinType::antiJoin, JoinType::fullOuterJoin}) {
            SCOPED_TRACE(name(type).toStdString() + " " + duplicates);
            const TableData whole = joined(left, type, duplicates);
            QList<Row> pieces;
            for (qsizetype from = 0; from < left.size(); from += 5000) {
                // A full outer join of a piece would append sheet 2 rows whose keys are merely
                // absent from that piece, so pieces use the left join and the trailing rows are
                // checked separately below.
                const JoinType pieceType = type == JoinType::fullOuterJoin ? JoinType::leftJoin : type;
                pieces.append(joined(left.mid(from, 5000), pieceType, duplicates).rows);
            }
            ASSERT_GE(whole.rows.size(), pieces.size());
            // Compared as a bool, so that a mismatch does not print tens of thousands of rows.
            EXPECT_TRUE(whole.rows.mid(0, pieces.size()) == pieces);
            if (type != JoinType::fullOuterJoin) {
                EXPECT_EQ(whole.rows.size(), pieces.size());
                continue;
            }
            QList<Row> trailing;
            for (const Row& row : right) {
                // Reads the number straight from the cell, trimming the " 5 " form itself, so that
                // the reference does not depend on the key normalisation under test.
                const qint64 k = row.at(0).kind() == CellValue::Kind::Integer ? row.at(0).integerValue()
                                                                               : row.at(0).textValue().trimmed().toLongLong();
                // Sheet 1's keys end at 11999. A trailing row is the key as text, two empty cells
                // for N and Q, then sheet 2's own N and P. Repeated keys are all listed, whatever
                // the duplicate mode: "first" and "last" thin out matches, not these rows.
                if (k >= 12000)
                    trailing.append({CellValue::text(row.at(0).toText()), E(), E(), row.at(1), row.at(2)});
            }
            // Guards against comparing nothing with nothing; the data above gives 1200 such rows.
            EXPECT_FALSE(trailing.isEmpty());
            EXPECT_TRUE(whole.rows.mid(pieces.size()) == trailing);
        }
    }
}

// One row's key per row over a single buffer of code units, as the join lays
// them out; a row whose code is empty has no key. Built in place: the keys
// point into `codes`.
struct KeyColumn {
    std::u16string codes;
    // Holds one more entry than there are rows, so that a row's length is the next start minus its
    // own. Rows "", "K7919" and "K15838" give 0, 0, 5, 11, and the first has length 0, which means
    // no key.
    std::vector<std::size_t> starts;
    std::vector<JoinKey> keys;

    KeyColumn(int rows, const std::function<std::u16string(int)>& codeOf)
    {
        for (int r = 0; r < rows; ++r) {
            starts.push_back(codes.size());
            codes += codeOf(r);
        }
        starts.push_back(codes.size());
        keys.resize(std::size_t(rows));
        // A second pass is needed because appending to the string can move its storage; pointers
        // taken during the first pass could be left dangling.
        for (std::size_t r = 0; r < keys.size(); ++r) {
            keys[r].data = codes.data() + starts[r];
            keys[r].length = std::uint32_t(starts[r + 1] - starts[r]);
            keys[r].hash = joinKeyHash(std::u16string_view(keys[r].data, keys[r].length));
        }
    }
    // A copied object would hold keys that still point into the buffer of the one it came from.
    // Declaring the copy operations also keeps the compiler from adding implicit moves.
    KeyColumn(const KeyColumn&) = delete;
    KeyColumn& operator=(const KeyColumn&) = delete;
};

// The lookup index is built on several threads where sheet 2 is long: every
// key must still get one entry, its first (or last) row and that row's item,
// and all its rows chained in sheet order, as one thread would give.
TEST(JoinLarge, KeyIndexBuiltOnThreadsKeepsFirstLastAndChains)
{
    constexpr int kRows = 100000;
    // The number part runs through 0 to 29999, so a key occurs on several rows, far apart from
    // each other in the sheet.
    KeyColumn column(kRows, [](int r) {
        // a row without a key now and then
        return r % 101 == 0 ? std::u16string() : u"K" + QString::number((r * 7919) % 30000).toStdU16String();
    });
    std::vector<JoinKey>& keys = column.keys;
    // The addresses of these elements serve as identity: the index must hand back the pointer of
    // exactly the row it kept. The values are not read.
    std::vector<int> items(kRows);
    // The reference, filled by one thread in rising row order, so the front of a list is the key's
    // first row and the back its last.
    std::map<std::u16string, std::vector<std::uint32_t>> rowsOf;
    for (int r = 0; r < kRows; ++r) {
        JoinKey& key = keys[std::size_t(r)];
        key.item = &items[std::size_t(r)];
        key.itemSize = std::uint32_t(r % 7);
        if (key.length > 0)
            rowsOf[std::u16string(key.data, key.length)].push_back(std::uint32_t(r));
    }
    for (const bool keepLast : {false, true}) {
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(std::string(keepLast ? "last" : "first") + ", threads " + std::to_string(threads));
            const JoinKeyIndex index(keys, {}, keepLast, threads);
            // Mismatches are counted and asserted once per index, so one fault does not flood the
            // output with a message for each key.
            int wrong = 0;
            std::set<std::uint32_t> entries;
            for (const auto& [code, rows] : rowsOf) {
                const std::uint32_t entry = index.find(code, joinKeyHash(code));
                // A key must be found, and insert fails if another key has already been given the
                // same entry.
                wrong += entry == JoinKeyIndex::kNone || !entries.insert(entry).second;
                const std::uint32_t kept = keepLast ? rows.back() : rows.front();
                wrong += index.row(entry) != kept || index.item(entry) != &items[kept] || index.itemSize(entry) != kept % 7;
                std::vector<std::uint32_t> chained;
                // The chain is walked from the first row even when the index keeps the last one:
                // the choice of the kept row must not change the links, which lead down the sheet
                // and end with kNone.
                for (std::uint32_t r = rows.front(); r != JoinKeyIndex::kNone; r = index.nextRow(r))
                    chained.push_back(r);
                wrong += chained != rows;
                for (const std::uint32_t r : rows)
                    wrong += index.entryOfRow()[r] != entry;
            }
            EXPECT_EQ(wrong, 0);
            // Steps of 101 hit exactly the rows built without a key, which must not belong to an
            // entry.
            for (int r = 0; r < kRows; r += 101)
                EXPECT_EQ(index.entryOfRow()[std::size_t(r)], JoinKeyIndex::kNone);
            // The numbers stop at 29999, so this key is surely absent and the search must end
            // without a hit.
            EXPECT_EQ(index.find(u"K30000", joinKeyHash(u"K30000")), JoinKeyIndex::kNone);
        }
    }
}


// The index compares against its own copy of the keys: the caller's code
// units may change or go once it is built, over several pieces of rows and
// keys of unequal lengths, short enough to be held in a slot or not (up to
// 16 code units, and a few either side).
TEST(JoinLarge, KeyIndexKeepsItsOwnCopyOfTheKeys)
{
    constexpr int kRows = 40000;
    // Up to 18 dashes are added to a letter and the row number, so lengths run from 3, as in
    // "k1-", to 24 and cross the limit of 16. The row number also makes every non-empty key
    // unique.
    KeyColumn column(kRows, [](int r) {
        if (r % 13 == 0)
            return std::u16string();
        const std::u16string code = u"k" + QString::number(r).toStdU16String();
        return code + std::u16string(std::size_t(r % 19), u'-');
    });
    // A reference, so that writing to it changes the very code units the keys point at.
    std::u16string& codes = column.codes;
    const std::vector<std::size_t>& starts = column.starts;
    const std::vector<JoinKey>& keys = column.keys;
    const std::u16string original = codes;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        // The previous round overwrote the buffer. It is refilled to the same length before the
        // index is built, since the keys' pointers, lengths and hashes still describe the original
        // text.
        codes = original;
        const JoinKeyIndex index(keys, {}, false, threads);
        // From here on the keys passed in show only question marks, so an index that compared
        // through the caller's pointers would miss the lookups below.
        std::fill(codes.begin(), codes.end(), u'?');
        int wrong = 0;
        for (int r = 0; r < kRows; ++r) {
            const std::u16string_view code = std::u16string_view(original).substr(starts[std::size_t(r)],
                                                                                starts[std::size_t(r) + 1] - starts[std::size_t(r)]);
            // An empty code is not searched for; its row is expected to have no entry instead. For
            // the others the entry must lead back to the same row, as no key repeats.
            const std::uint32_t entry = code.empty() ? JoinKeyIndex::kNone : index.find(code, joinKeyHash(code));
            wrong += entry != index.entryOfRow()[std::size_t(r)] || (!code.empty() && index.row(entry) != std::uint32_t(r));
        }
        EXPECT_EQ(wrong, 0);
        // Read from the overwritten buffer, a key five units long would look just like this, so it
        // must not be found.
        const std::u16string garbled(5, u'?');
        EXPECT_EQ(index.find(garbled, joinKeyHash(garbled)), JoinKeyIndex::kNone);
    }
}

} // namespace
} // namespace vorda

namespace vorda {
namespace {

using namespace vorda::test;

// Sheet 1 of every length around the join's blocks of rows (none, part of
// one, several, fewer and more than the blocks it keeps in flight, a piece
// and a bit) against a nested-loop reference: the rows, their order, their
// matches and the blank rows skipped.
struct StretchRow {
    const char* name;
    int rows1;
};

class JoinStretch : public testing::TestWithParam<StretchRow> {};

TEST_P(JoinStretch, AgreesWithNestedLoops)
{
    // The patterns below are tried in order and the first that fits wins. Row 5 is blank, row 3
    // has a value but no key, row 8 has only its key, 56, and the other rows are complete.
    const int rows1 = GetParam().rows1;
    QList<Row> left;
    for (int i = 0; i < rows1; ++i) {
        if (i % 13 == 5)
            left.append({E(), E()}); // blank: skipped
        else if (i % 11 == 3)
            left.append({E(), I(i)}); // no key
        else if (i % 17 == 8)
            left.append({I((i * 7) % 400)}); // short
        else
            left.append({I((i * 7) % 400), I(i)});
    }
    // Keys 0 to 249 all occur, and the last 50 rows repeat some: key 3 is at rows 1 and 251 with
    // values 1001 and 1251, and the default must pick 1001. Sheet 1's keys from 250 to 399 find no
    // partner.
    QList<Row> right;
    for (int r = 0; r < 300; ++r)
        right.append({I((r * 3) % 250), I(1000 + r)}); // repeated keys, and keys sheet 1 lacks
    const TableData s1 = table("L", H({"K", "N"}), left);
    const TableData s2 = table("R", H({"K", "V"}), right);

    for (const JoinType type : {JoinType::leftJoin, JoinType::innerJoin, JoinType::antiJoin}) {
        SCOPED_TRACE(name(type).toStdString());
        QList<Row> expected;
        for (const Row& row : left) {
            if (std::all_of(row.begin(), row.end(), [](const CellValue& cell) { return cell.isEmpty(); }))
                continue;
            const Row* match = nullptr;
            // Two empty keys would compare equal, so a row without one is kept out of the search
            // and stays unmatched. Cells can be compared directly because keys on both sides are
            // integers and need no normalising.
            if (!row.at(0).isEmpty())
                for (const Row& candidate : right)
                    if (candidate.at(0) == row.at(0)) {
                        match = &candidate;
                        // Stopping at the first hit mirrors the default handling of duplicates.
                        break;
                    }
            if (type == JoinType::antiJoin) {
                // The row is expected as it came, so a short one keeps its single cell.
                if (!match)
                    expected.append(row);
            } else if (match || type == JoinType::leftJoin) {
                // QList::value returns a default cell past the end where at would assert, so a
                // short row is filled to two cells before the looked-up one is added.
                expected.append({row.value(0), row.value(1), match ? match->at(1) : E()});
            }
        }
        MergeConfig c;
        c.mode = MergeMode::horizontalJoin;
        c.joinConfig.primaryKey1 = QStringLiteral("K");
        c.joinConfig.primaryKey2 = QStringLiteral("K");
        c.joinConfig.joinType = type;
        const TableData joined = MergeService()._mergeHorizontalJoin(s1, s2, c);
        EXPECT_EQ(joined.rows.size(), expected.size());
        EXPECT_TRUE(joined.rows == expected);
    }
}

// The lengths sit just below, at and above 16. The last, 16421, is no multiple of 16, so it leaves
// a remainder of 5 rows at the end.
INSTANTIATE_TEST_SUITE_P(Lengths, JoinStretch,
                         testing::Values(StretchRow{"Empty", 0}, StretchRow{"One", 1}, StretchRow{"PartOfABlock", 15},
                                         StretchRow{"OneBlock", 16}, StretchRow{"ABlockAndOne", 17},
                                         StretchRow{"FewerBlocksThanInFlight", 50}, StretchRow{"ManyBlocks", 1000},
                                         StretchRow{"APieceAndABit", 16384 + 37}),
                         [](const testing::TestParamInfo<StretchRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorda
