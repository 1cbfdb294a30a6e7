/*
 * Pins down CSV reading and writing at three levels: bytes to text, text or bytes to records and
 * tables, and tables back to bytes or files. Many cases send the same input along two routes,
 * through decoded text and straight from the bytes, and demand equal records. Writing is checked
 * against exact bytes and often by reading the result again, both in the default layout and in the
 * dialect detected from a source. The last part covers the column limit, where a refusal must be a
 * VordaError that names the file.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>

#include "core/services/excel/csv_codec.h"
#include "core/services/excel/memory_budget.h"
#include "core/services/excel_service.h"
#include "core/utils/vorda_error.h"
#include "support/await.h"
#include "support/temp_dir.h"

using namespace vorda;

namespace {

using Records = std::vector<std::vector<std::string>>;

// Flattens the cells to UTF-8 text so that failures print readably. The kind of a cell is lost on
// the way, so equal results here do not prove equal kinds.
Records toStd(const QList<Row>& rows)
{
    Records out;
    for (const Row& row : rows) {
        std::vector<std::string> fields;
        for (const CellValue& cell : row)
            fields.push_back(cell.toText().toStdString());
        out.push_back(fields);
    }
    return out;
}

Row textRow(std::initializer_list<const char*> fields)
{
    Row row;
    for (const char* f : fields)
        row.append(CellValue::text(QString::fromUtf8(f)));
    return row;
}

// The text is a plain C string and ends at the first NUL, which is why the NUL case has a test of
// its own below.
struct ReadCase {
    const char* name;
    const char* text;
    Records records;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class CsvReadRecords : public ::testing::TestWithParam<ReadCase> {};

// Each case must give the same records from text, from UTF-8 bytes and from UTF-16 bytes. For the
// choice of delimiter, take "a,b,c,d" followed by w;x, y;z and u;v: comma and semicolon both occur
// three times, and a tie would go to the comma, but the semicolon's equal count on its lines earns
// a bonus and wins. Lines after the tenth do not count in the scores; they matter just when no
// candidate was found before.
TEST_P(CsvReadRecords, GivesTheExpectedFields)
{
    EXPECT_EQ(toStd(csv::readRecords(QString::fromUtf8(GetParam().text))), GetParam().records);
    // files are read from their bytes, field by field, to the same records
    EXPECT_EQ(toStd(csv::readRecordsFromBytes(QByteArray(GetParam().text))), GetParam().records);
    const QString text = QString::fromUtf8(GetParam().text);
    // FF FE marks little-endian UTF-16. The code units are copied as they lie in memory, so the
    // mark is right on a little-endian machine. Each unit takes two bytes, hence size times 2.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(toStd(csv::readRecordsFromBytes(utf16)), GetParam().records);
}

// Delimiter choice: the sep= line, then the scores over the first ten lines.
INSTANTIATE_TEST_SUITE_P(Delimiter, CsvReadRecords,
    ::testing::Values(
        ReadCase{"sep_line_sets_delimiter_and_is_skipped", "sep=;\r\na;b,c\r\n1;2", {{"a", "b,c"}, {"1", "2"}}},
        ReadCase{"sep_line_without_line_break_is_data", "sep=;", {{"sep=", ""}}},
        ReadCase{"sep_value_is_trimmed", "sep= | \na|b", {{"a", "b"}}},
        ReadCase{"sep_of_several_characters", "sep=::\na::b:c", {{"a", "b:c"}}},
        ReadCase{"sep_tab_is_not_trimmed_away", "sep=\t\na\tb", {{"a", "b"}}},
        ReadCase{"empty_sep_line_is_not_special", "sep=\na,b", {{"sep="}, {"a", "b"}}},
        ReadCase{"byte_order_mark_before_header", "\xEF\xBB\xBFname,city\nAni,Solo", {{"name", "city"}, {"Ani", "Solo"}}},
        ReadCase{"byte_order_mark_then_sep_line", "\xEF\xBB\xBFsep=;\na;b", {{"a", "b"}}},
        ReadCase{"semicolon_beats_decimal_commas", "a;b;c\n1,5;2,5;3", {{"a", "b", "c"}, {"1,5", "2,5", "3"}}},
        ReadCase{"tie_goes_to_the_earlier_candidate", "a,b\nc;d", {{"a", "b"}, {"c;d"}}},
        ReadCase{"equal_counts_earn_the_bonus", "a,b,c,d\nw;x\ny;z\nu;v", {{"a,b,c,d"}, {"w", "x"}, {"y", "z"}, {"u", "v"}}},
        ReadCase{"empty_lines_do_not_break_the_bonus", "a,b,c,d,e,f,g\nw;x\n\n\ny;z\nu;v", {{"a,b,c,d,e,f,g"}, {"w", "x"}, {"y", "z"}, {"u", "v"}}},
        ReadCase{"tab", "a\tb\n1\t2", {{"a", "b"}, {"1", "2"}}},
        ReadCase{"pipe", "a|b\n1|2", {{"a", "b"}, {"1", "2"}}},
        ReadCase{"no_candidate_reads_with_comma", "one\ntwo", {{"one"}, {"two"}}},
        ReadCase{"only_ten_lines_are_scored", "a|b\n1|2\n3|4\n5|6\n7|8\n9|0\n1|2\n3|4\n5|6\n7|8\nx,y,z,w,v,u,t,s,r,q,p,o,n,m,l,k,j,i,h,g,f,e",
                 {{"a", "b"}, {"1", "2"}, {"3", "4"}, {"5", "6"}, {"7", "8"}, {"9", "0"}, {"1", "2"}, {"3", "4"}, {"5", "6"}, {"7", "8"},
                  {"x,y,z,w,v,u,t,s,r,q,p,o,n,m,l,k,j,i,h,g,f,e"}}},
        ReadCase{"candidate_beyond_ten_lines_still_beats_none", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\na;b",
                 {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"10"}, {"a", "b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Quoting, record ends and dropped records.
INSTANTIATE_TEST_SUITE_P(Records, CsvReadRecords,
    ::testing::Values(
        ReadCase{"empty_text", "", {}},
        ReadCase{"byte_order_mark_only", "\xEF\xBB\xBF", {}},
        ReadCase{"quoted_line_break_stays_in_the_value", "a,b\r\n\"x\r\ny\",z", {{"a", "b"}, {"x\r\ny", "z"}}},
        ReadCase{"quoted_delimiter", "\"a,b\",c", {{"a,b", "c"}}},
        ReadCase{"doubled_quote_inside_quotes", "\"say \"\"hi\"\"\",b", {{"say \"hi\"", "b"}}},
        ReadCase{"stray_quote_inside_quotes_is_literal", "\"ab\"c\",d", {{"ab\"c", "d"}}},
        ReadCase{"quote_inside_unquoted_field", "ab\"c,d", {{"ab\"c", "d"}}},
        ReadCase{"unbalanced_quote_runs_to_the_end", "a,\"b\nc,d", {{"a", "b\nc,d"}}},
        ReadCase{"delimiter_only_records_are_dropped", "a,b\n,\n,,\nc,d", {{"a", "b"}, {"c", "d"}}},
        ReadCase{"empty_quoted_record_is_dropped", "a\n\"\"\nb", {{"a"}, {"b"}}},
        ReadCase{"record_of_one_space_stays", "a\n \nb", {{"a"}, {" "}, {"b"}}},
        ReadCase{"mixed_line_breaks", "a\rb\r\nc\nd\n", {{"a"}, {"b"}, {"c"}, {"d"}}},
        ReadCase{"trailing_delimiter_gives_an_empty_field", "a,b,\n", {{"a", "b", ""}}},
        ReadCase{"fields_are_not_trimmed", " a , b ", {{" a ", " b "}}},
        ReadCase{"mark_inside_the_text_stays", "a,\xEF\xBB\xBF" "b\n\xEF\xBB\xBF" "c,d", {{"a", "\xEF\xBB\xBF" "b"}, {"\xEF\xBB\xBF" "c", "d"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvReadRecords, NulInsideAFieldIsKept)
{
    // The length 5 is given explicitly because the conversion would otherwise stop at the NUL.
    const QString text = QString::fromUtf8("a\0b,c", 5);
    const QList<Row> records = csv::readRecords(text);
    ASSERT_EQ(records.size(), 1);
    ASSERT_EQ(records[0].size(), 2);
    EXPECT_EQ(records[0][0].toText(), QString::fromUtf8("a\0b", 3));
}

// Index 1 picks the second record as header and drops the title above it. Header names are trimmed
// while data cells are not, so " Solo" keeps its space. The row " , " goes because its cells are
// blank, although readRecords keeps a record that holds a space.
TEST(CsvParse, TakesTheHeaderRecordAndDropsBlankRows)
{
    const QString text = QStringLiteral("title\n Nama , Kota \nAni, Solo\n , \nBudi,Bandung");
    const TableData table = csv::parseCsv(text, 1, QStringLiteral("people"), QStringLiteral("/x/people.csv"));
    EXPECT_EQ(table.name, QStringLiteral("people"));
    EXPECT_EQ(table.sourcePath, QStringLiteral("/x/people.csv"));
    EXPECT_EQ(table.headers, (QStringList{QStringLiteral("Nama"), QStringLiteral("Kota")}));
    EXPECT_EQ(toStd(table.rows), (Records{{"Ani", " Solo"}, {"Budi", "Bandung"}}));
    EXPECT_FALSE(table.rowHexColors.has_value());
    EXPECT_FALSE(table.columnHexColors.has_value());
}

// There are three records, so index 5 points at nothing and record 0 serves as header. The other
// two remain as data.
TEST(CsvParse, HeaderIndexPastTheEndUsesTheFirstRecord)
{
    const TableData table = csv::parseCsv(QStringLiteral("a,b\n1,2\n3,4"), 5, QStringLiteral("t"), QStringLiteral("t.csv"));
    EXPECT_EQ(table.headers, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(table.rows.size(), 2);
}

// Records made of delimiters alone are dropped before a header is looked for, so this text counts
// as empty rather than as three unnamed columns.
TEST(CsvParse, NoRecordsGiveNoHeadersAndNoRows)
{
    const TableData table = csv::parseCsv(QStringLiteral(",,\n\n"), 0, QStringLiteral("t"), QStringLiteral("t.csv"));
    EXPECT_TRUE(table.headers.isEmpty());
    EXPECT_TRUE(table.rows.isEmpty());
}

// Quotes are needed for the delimiter, a quote, a line break, or white space at either end; a;b
// stays bare because the delimiter is the comma. Quotes inside a value are doubled. Short rows are
// written short, with no padding, and nothing follows the last record.
TEST(CsvWrite, QuotesOnlyWhatNeedsItAndReadsBackTheSameFields)
{
    TableData table(QStringLiteral("t"), {QStringLiteral("name"), QStringLiteral(" padded"), QStringLiteral("note")},
        {
            {CellValue::text(QStringLiteral("x\r\ny")), CellValue::text(QStringLiteral("say \"hi\"")), CellValue::text(QStringLiteral("ab\"c"))},
            {CellValue::text(QStringLiteral("a,b")), CellValue::text(QStringLiteral("trail\t")), CellValue::text(QStringLiteral(" "))},
            {CellValue::real(3.0), CellValue::integer(-7), CellValue::boolean(true)},
            {CellValue(), CellValue::text(QStringLiteral("a;b"))},
            {CellValue::text(QStringLiteral("lone\nline"))},
        });
    const QByteArray bytes = csv::encodeCsv(table);
    EXPECT_EQ(bytes.toStdString(),
        "name,\" padded\",note\r\n"
        "\"x\r\ny\",\"say \"\"hi\"\"\",\"ab\"\"c\"\r\n"
        "\"a,b\",\"trail\t\",\" \"\r\n"
        "3.0,-7,true\r\n"
        ",a;b\r\n"
        "\"lone\nline\"");

    // Compares texts, since a number comes back as text: real 3.0 returns as "3.0" and integer -7
    // as "-7".
    const QList<Row> back = csv::readRecords(csv::decodeCsvBytes(bytes));
    EXPECT_EQ(toStd(back), (Records{
        {"name", " padded", "note"},
        {"x\r\ny", "say \"hi\"", "ab\"c"},
        {"a,b", "trail\t", " "},
        {"3.0", "-7", "true"},
        {"", "a;b"},
        {"lone\nline"},
    }));
}

// Written bare, U+FEFF at the very start would be taken for a byte order mark and stripped on
// reading. The quote in front keeps it from being the first character.
TEST(CsvWrite, FieldStartingWithAMarkIsQuotedSoTheMarkSurvives)
{
    const TableData table(QStringLiteral("t"), {QString(QChar(0xFEFF)) + QStringLiteral("id"), QStringLiteral("b")}, {});
    const QByteArray bytes = csv::encodeCsv(table);
    EXPECT_EQ(bytes.toStdString(), "\"\xEF\xBB\xBFid\",b");
    EXPECT_EQ(csv::parseCsv(csv::decodeCsvBytes(bytes), 0, QStringLiteral("t"), QString()).headers, table.headers);
}

TEST(CsvWrite, UsesUtf8WithoutByteOrderMark)
{
    const TableData table(QStringLiteral("t"), {QString::fromUtf8("Jos\u00e9")}, {textRow({"\u20ac 5"})});
    EXPECT_EQ(csv::encodeCsv(table).toStdString(), "Jos\xC3\xA9\r\n\xE2\x82\xAC 5");
}

// Bytes and expected text are kept in types with a length, because the UTF-16 cases contain NUL
// bytes. Comparing UTF-16 units also makes surrogates and U+FFFD exact.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    std::u16string text;
};

// Gives failures the case name in place of raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CsvDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CsvDecode, ReadsTheBytesInTheirEncoding)
{
    const QString text = csv::decodeCsvBytes(GetParam().bytes);
    EXPECT_EQ(text.toStdU16String(), GetParam().text);
}

// Without a mark, bytes that are not strictly valid UTF-8 are read as Windows-1252: C0 AF is
// overlong and becomes two letters. With a UTF-8 mark the encoding is settled, so a bad byte turns
// into U+FFFD instead. In the little-endian case "=\xD8" is unit D83D and "\0\xDE" is DE00, which
// pair up to U+1F600. The long ASCII runs put the first special byte at offset 15, 16 or 17, so a
// scan that skips plain text in blocks must still catch it.
INSTANTIATE_TEST_SUITE_P(Encodings, CsvDecode,
    ::testing::Values(
        DecodeCase{"utf8", QByteArray("Jos\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x98\x80"), u"Jos\u00e9,\u20ac,\U0001F600"},
        DecodeCase{"utf8_with_byte_order_mark", QByteArray("\xEF\xBB\xBF" "a"), u"a"},
        DecodeCase{"utf8_mark_then_a_bad_byte", QByteArray("\xEF\xBB\xBF" "Jos\xE9"), u"Jos\uFFFD"},
        DecodeCase{"windows1252_accented_name", QByteArray("Jos\xE9,Fran\xE7ois,M\xFCller"), u"Jos\u00e9,Fran\u00e7ois,M\u00fcller"},
        DecodeCase{"windows1252_upper_half", QByteArray("\x80\x93x\x94\x85\x9F"), u"\u20ac\u201cx\u201d\u2026\u0178"},
        DecodeCase{"windows1252_unassigned_bytes_kept", QByteArray("\x81\x8D\x8F\x90\x9D"), u"\u0081\u008d\u008f\u0090\u009d"},
        DecodeCase{"overlong_utf8_is_not_utf8", QByteArray("\xC0\xAF"), u"\u00c0\u00af"},
        DecodeCase{"encoded_surrogate_is_not_utf8", QByteArray("\xED\xA0\x80"), u"\u00ed\u00a0\u20ac"},
        DecodeCase{"truncated_sequence_is_not_utf8", QByteArray("ab\xE2\x82"), u"ab\u00e2\u201a"},
        DecodeCase{"utf8_straddling_a_long_ascii_run", QByteArray("abcdefghijklmno\xC3\xA9pqrstuvw"), u"abcdefghijklmno\u00e9pqrstuvw"},
        DecodeCase{"bad_byte_after_a_long_ascii_run", QByteArray("abcdefghijklmnop\xE9qrstuvwxyz"), u"abcdefghijklmnop\u00e9qrstuvwxyz"},
        DecodeCase{"truncated_after_a_long_ascii_run", QByteArray("abcdefghijklmnopq\xE2\x82"), u"abcdefghijklmnopq\u00e2\u201a"},
        DecodeCase{"utf16_little_endian", QByteArray("\xFF\xFE" "J\0\xE9\0,\0=\xD8\0\xDE", 12), u"J\u00e9,\U0001F600"},
        DecodeCase{"utf16_big_endian", QByteArray("\xFE\xFF\0J\0\xE9", 6), u"J\u00e9"},
        DecodeCase{"utf16_odd_byte_and_lone_surrogate", QByteArray("\xFF\xFE\0\xD8" "a\0" "b", 7), u"\uFFFDa\uFFFD"},
        DecodeCase{"empty", QByteArray(), u""}),
    [](const auto& info) { return std::string(info.param.name); });

// Decoding field by field must not judge each field alone. In the last input the mark makes the
// whole file UTF-8, so the bad E9 becomes U+FFFD rather than a Windows-1252 letter, while the
// valid C3 A9 beside it still reads normally.
TEST(CsvDecode, BytesReadFieldByFieldGiveTheDecodedRecords)
{
    for (const QByteArray& bytes : {QByteArray("Jos\xE9;Fran\xE7ois\n\x80;\"q\"\"\xE9\""), QByteArray("\xEF\xBB\xBF" "a,\"b\xE9\"\n\xF0\x9F\x98\x80,x"),
                                    QByteArray("\xEF\xBB\xBF" "Jos\xE9,\xC3\xA9")}) {
        EXPECT_EQ(toStd(csv::readRecordsFromBytes(bytes)), toStd(csv::readRecords(csv::decodeCsvBytes(bytes))));
        const TableData fromBytes = csv::parseCsvBytes(bytes, 0, QStringLiteral("t"), QStringLiteral("t.csv"));
        const TableData fromText = csv::parseCsv(csv::decodeCsvBytes(bytes), 0, QStringLiteral("t"), QStringLiteral("t.csv"));
        EXPECT_EQ(fromBytes.headers, fromText.headers);
        EXPECT_EQ(toStd(fromBytes.rows), toStd(fromText.rows));
    }
}

TEST(CsvParse, TextsRepeatedDownAColumnReadBackAsWritten)
{
    // a column of a few hundred repeated texts (its table of known texts
    // grows and is rebuilt), a column of unique ones (its table is given up),
    // texts differing only in their last letter and in their length
    QByteArray bytes("kota,nama,kode\n");
    std::vector<std::array<std::string, 3>> expected;
    // 7 and 300 share no factor, so the first column runs through 300 different texts, 20 times
    // each. The second is unique per row, and the third has 12 texts. Row 5, for example, is "Kota
    // 35", "Pelanggan 5", "K-cx".
    for (int r = 0; r < 6000; ++r) {
        const std::string city = "Kota " + std::to_string((r * 7) % 300);
        const std::string name = "Pelanggan " + std::to_string(r);
        const std::string code = std::string("K-") + char('a' + r % 3) + std::string(std::size_t(r % 4), 'x');
        expected.push_back({city, name, code});
        bytes += QByteArray::fromStdString(city + "," + name + "," + code + "\n");
    }
    const TableData table = csv::parseCsvBytes(bytes, 0, QStringLiteral("t"), QStringLiteral("t.csv"));
    // Has to stop the test on a mismatch, because the loop below indexes the table by the expected
    // row count.
    ASSERT_EQ(table.rows.size(), qsizetype(expected.size()));
    for (std::size_t r = 0; r < expected.size(); ++r) {
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(table.rows[qsizetype(r)][qsizetype(c)].toText().toStdString(), expected[r][c]) << "row " << r;
    }
}

// The same rules as for parseCsv on text, now taken straight from bytes: the chosen header record,
// trimmed names and dropped blank rows.
TEST(CsvParse, HeaderIndexAndBlankRowsFromBytes)
{
    const QByteArray bytes("title\n Nama , Kota \nAni, Solo\n , \nBudi,Bandung");
    const TableData table = csv::parseCsvBytes(bytes, 1, QStringLiteral("people"), QStringLiteral("/x/people.csv"));
    EXPECT_EQ(table.headers, (QStringList{QStringLiteral("Nama"), QStringLiteral("Kota")}));
    EXPECT_EQ(toStd(table.rows), (Records{{"Ani", " Solo"}, {"Budi", "Bandung"}}));
    // Index 5 lies past the end, so "a,b" is the header, and the record of a single space is
    // dropped as blank.
    const TableData past = csv::parseCsvBytes("a,b\n \n3,4", 5, QStringLiteral("t"), QStringLiteral("t.csv"));
    EXPECT_EQ(past.headers, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(toStd(past.rows), (Records{{"3", "4"}}));
    // The second argument caps the number of records: two of the four are returned.
    EXPECT_EQ(csv::readRecordsFromBytes("1\n2\n3\n4", 2).size(), 2);
}

// A table past the memory budget stops the read with an error naming the
// file, instead of exhausting the machine.
TEST(CsvParse, TablePastTheMemoryBudgetIsRefused)
{
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "baris " + QByteArray::number(i) + ",x,y,z\n";
    // The budget is shared by the process, not passed to the call. 1 << 20 is 1048576, far less
    // than 20000 rows of five cells need.
    setTableMemoryBudget(1 << 20);
    // Turns the outcome into text, so a read that wrongly succeeds shows up as "(no error)" in the
    // failure output.
    const std::string error = [&] {
        try {
            csv::parseCsvBytes(bytes, 0, QStringLiteral("besar"), QStringLiteral("/data/besar.csv"));
        } catch (const VordaError& e) {
            return e.sentence().toStdString();
        }
        return std::string("(no error)");
    }();
    // Must be put back before the final read, which parses the same bytes again and has to
    // succeed.
    setTableMemoryBudget(0);
    EXPECT_NE(error.find("/data/besar.csv"), std::string::npos) << error;
    EXPECT_NE(error.find("terlalu besar"), std::string::npos) << error;
    // 20000 lines less the one used as header.
    EXPECT_EQ(csv::parseCsvBytes(bytes, 0, QStringLiteral("besar"), QStringLiteral("/data/besar.csv")).rows.size(), 19999);
}

TEST(CsvDecode, Utf16FileReadsToRecords)
{
    // Two bytes of mark and seven units make 16. The literal is split before "2" because "\02"
    // would be read as a single octal escape, and before "a" because a hex escape would swallow
    // that letter.
    const QByteArray bytes("\xFF\xFE" "a\0;\0b\0\n\0\xE9\0;\0" "2\0", 16);
    EXPECT_EQ(toStd(csv::readRecords(csv::decodeCsvBytes(bytes))), (Records{{"a", "b"}, {"\xC3\xA9", "2"}}));
}

// Neither out nor out/deep exists beforehand. The returned path is the target as it was given.
TEST(CsvExport, WritesTheFileCreatingItsFolders)
{
    test::TempDir dir;
    const QString target = dir.file(QStringLiteral("out/deep/result.csv"));
    const TableData table(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")}, {{CellValue::real(3.0), CellValue::integer(4)}});
    const QString written = test::await(ExcelService().exportToCsvFile(target, table));
    EXPECT_EQ(written, target);
    EXPECT_EQ(test::readAll(target).toStdString(), "a,b\r\n3.0,4");
}

TEST(CsvExport, ReplacesAnExistingFileAndLeavesNoTemporaryFile)
{
    test::TempDir dir;
    const QString target = dir.write(QStringLiteral("result.csv"), "old contents");
    const TableData table(QStringLiteral("t"), {QStringLiteral("new")}, {});
    test::await(ExcelService().exportToCsvFile(target, table));
    EXPECT_EQ(test::readAll(target).toStdString(), "new");
    // Hidden files are listed as well, so a leftover temporary file whose name starts with a dot
    // would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("result.csv")});
}

TEST(CsvExport, FailedWriteRaisesAndKeepsTheOldFile)
{
    test::TempDir dir;
    const QString blocker = dir.write(QStringLiteral("blocker"), "a file, not a folder");
    const QString old = dir.write(QStringLiteral("keep.csv"), "old");
    const TableData table(QStringLiteral("t"), {QStringLiteral("a")}, {});
    // The parent of the target is a regular file, so the folder cannot be created and the export
    // has to raise.
    EXPECT_THROW(test::await(ExcelService().exportToCsvFile(blocker + QStringLiteral("/x.csv"), table)), VordaError);
    // A target that is a folder cannot be replaced: the error comes through, the folder stays.
    const QString folderTarget = dir.file(QStringLiteral("folder.csv"));
    // The inner folder makes the target non-empty, so it could not be swapped for a file without
    // destroying its contents.
    QDir().mkpath(folderTarget + QStringLiteral("/inside"));
    EXPECT_THROW(test::await(ExcelService().exportToCsvFile(folderTarget, table)), VordaError);
    EXPECT_TRUE(QDir(folderTarget + QStringLiteral("/inside")).exists());
    EXPECT_EQ(test::readAll(old).toStdString(), "old");
}

// ---- writing a file back in its own dialect ----

struct DialectCase {
    const char* name;
    // QByteArray rather than a C string, since the UTF-16 source contains NUL bytes.
    QByteArray source;
    const char* edit; // UTF-8, written into the first data row's second cell
    QByteArray expected;
    // True when the edited text does not fit the source's encoding and the file has to be written
    // in another one.
    bool reencoded = false;
};

// Failures print the case name, not the source bytes.
void PrintTo(const DialectCase& c, std::ostream* os)
{
    *os << c.name;
}

// Suits ASCII input alone: each character becomes itself followed by a zero byte, so "a" gives 61
// 00 after the FF FE mark.
QByteArray utf16le(const char* ascii)
{
    QByteArray out("\xFF\xFE");
    for (const char* p = ascii; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

class CsvDialectWrite : public ::testing::TestWithParam<DialectCase> {};

// Plays a small edit through the whole cycle: parse, change one cell, detect the dialect from the
// original bytes, write. The source must have a data row with at least two cells, as the edit goes
// to row 0, cell 1.
TEST_P(CsvDialectWrite, KeepsWhatTheFileHadAroundTheEditedCell)
{
    const DialectCase& c = GetParam();
    TableData table = csv::parseCsvBytes(c.source, 0, QStringLiteral("t"), QStringLiteral("t.csv"));
    ASSERT_FALSE(table.rows.isEmpty());
    table.rows[0][1] = CellValue::text(QString::fromUtf8(c.edit));
    const csv::EncodedCsv written = csv::encodeCsv(table, csv::detectDialect(c.source));
    EXPECT_EQ(written.bytes.toStdString(), c.expected.toStdString());
    EXPECT_EQ(written.reencoded, c.reencoded);
    // and what was written reads back as the edited table
    const TableData reread = csv::parseCsvBytes(written.bytes, 0, QStringLiteral("t"), QStringLiteral("t.csv"));
    EXPECT_EQ(reread.headers, table.headers);
    // Cells are compared here, not just their texts. That works because the parsed cells and the
    // edited one are both of the text kind.
    EXPECT_EQ(reread.rows, table.rows);
}

// What needs quotes follows the file's own delimiter: 86475,60 stays bare between semicolons,
// while x;y is quoted there. The final line break, or its absence, is kept too. In the
// Windows-1252 cases the euro sign fits as byte 80, but the Greek letter CE A9 has no place there,
// so the whole file becomes UTF-8 with a mark: E9 turns into C3 A9 and reencoded is reported as
// true.
INSTANTIATE_TEST_SUITE_P(
    Dialects, CsvDialectWrite,
    ::testing::Values(
        DialectCase{"semicolonsWithDecimalCommas", "Kode;Nama;Kota;Nilai;\r\n0001;Dewi Saputra;Surabaya;86475,60;\r\n",
                    "Dewi S.", "Kode;Nama;Kota;Nilai;\r\n0001;Dewi S.;Surabaya;86475,60;\r\n"},
        DialectCase{"semicolonInsideAFieldIsQuoted", "a;b\n1;2\n", "x;y", "a;b\n1;\"x;y\"\n"},
        DialectCase{"lineFeedsWithoutFinalBreak", "a,b\n1,2", "x", "a,b\n1,x"},
        DialectCase{"carriageReturns", "a,b\r1,2\r", "x", "a,b\r1,x\r"},
        DialectCase{"tabsLeaveCommasUnquoted", "a\tb\n1\t2\n", "x,y", "a\tb\n1\tx,y\n"},
        DialectCase{"everyFieldQuoted", "\"a\",\"b\"\r\n\"1\",\"2\"\r\n", "x", "\"a\",\"b\"\r\n\"1\",\"x\"\r\n"},
        DialectCase{"sepLine", "sep=|\r\na|b\r\n1|2\r\n", "x", "sep=|\r\na|b\r\n1|x\r\n"},
        DialectCase{"utf8WithMark", "\xEF\xBB\xBF" "a,b\n1,2\n", "\xC3\xA9", "\xEF\xBB\xBF" "a,b\n1,\xC3\xA9\n"},
        DialectCase{"windows1252StaysWhenItFits", "n\xE9,b\n1,caf\xE9\n", "\xE2\x82\xAC" "uro", "n\xE9,b\n1,\x80uro\n"},
        DialectCase{"windows1252BecomesMarkedUtf8", "n\xE9,b\n1,caf\xE9\n", "\xCE\xA9",
                    "\xEF\xBB\xBF" "n\xC3\xA9,b\n1,\xCE\xA9\n", true},
        DialectCase{"utf16", utf16le("a;b\r\n1;2\r\n"), "x", utf16le("a;b\r\n1;x\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// Empty bytes carry no hint of a dialect, so detecting from them must lead to the same output as a
// default Dialect and as plain encodeCsv.
TEST(CsvDialectWrite, DefaultDialectWritesWhatEncodeCsvWrites)
{
    const TableData table(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral(" b")},
                          {{CellValue::text(QStringLiteral("x,y")), CellValue::real(3)}, {CellValue::text(QStringLiteral("q\""))}});
    EXPECT_EQ(csv::encodeCsv(table, csv::Dialect()).bytes, csv::encodeCsv(table));
    const csv::Dialect none = csv::detectDialect(QByteArray());
    EXPECT_EQ(csv::encodeCsv(table, none).bytes, csv::encodeCsv(table));
}

TEST(CsvDialectWrite, ServiceWritesInTheSourcesDialectOrTheDefault)
{
    test::TempDir dir;
    const QString source = dir.write(QStringLiteral("src.csv"), "a;b\n1;2\n");
    // The cell 2,5 shows which dialect was used: it stays bare between semicolons and needs quotes
    // between commas.
    const TableData table(QStringLiteral("src"), {QStringLiteral("a"), QStringLiteral("b")},
                          {{CellValue::text(QStringLiteral("1")), CellValue::text(QStringLiteral("2,5"))}});
    const QString out = dir.file(QStringLiteral("copy/out.csv"));
    const ExcelService::CsvWritten written = test::await(ExcelService().exportToCsvFileInDialectOf(out, source, table));
    EXPECT_EQ(written.path, out);
    EXPECT_FALSE(written.reencoded);
    EXPECT_EQ(test::readAll(out), QByteArray("a;b\n1;2,5\n"));
    // A source that does not exist is no error: the default applies, with commas, CRLF and no
    // final break. The same output path is used, so this write replaces the first.
    test::await(ExcelService().exportToCsvFileInDialectOf(out, dir.file(QStringLiteral("absent.csv")), table));
    EXPECT_EQ(test::readAll(out), QByteArray("a,b\r\n1,\"2,5\""));
}

TEST(CsvLimits, MoreThanTheWorkbookColumnLimitIsRefusedNamingTheFile)
{
    // 32768 bytes, an x and then 32767 commas, make 32768 fields. The x is needed because a record
    // of delimiters alone would be dropped as empty.
    QByteArray wide(16384 * 2, ',');
    wide[0] = 'x';
    // The wide record is tried as the header and as a data row under a narrow header, since the
    // limit holds for both.
    for (const bool header : {true, false}) {
        const QByteArray bytes = header ? wide : QByteArray("a,b\n") + wide;
        try {
            csv::parseCsvBytes(bytes, 0, QStringLiteral("w"), QStringLiteral("/data/lebar.csv"));
            ADD_FAILURE() << "read";
        } catch (const VordaError& error) {
            EXPECT_TRUE(error.sentence().contains(QStringLiteral("/data/lebar.csv"))) << error.sentence().toStdString();
            EXPECT_TRUE(error.sentence().contains(QStringLiteral("16384"))) << error.sentence().toStdString();
        }
        // Asking for a mere 20 records does not get round the limit; the record reader refuses the
        // bytes as well.
        EXPECT_THROW(csv::readRecordsFromBytes(bytes, 20, QStringLiteral("lebar.csv")), VordaError);
    }
    // exactly at the limit reads
    const QByteArray atLimit = QByteArray(16383, ',');
    // An x and 16383 commas give exactly 16384 fields, the most that is accepted.
    EXPECT_EQ(csv::parseCsvBytes(QByteArray("x") + atLimit, 0, QStringLiteral("w"), QStringLiteral("w.csv")).headers.size(), 16384);
}

// Here refused speaks of the check on the first bytes. False does not promise that the full read
// accepts them.
struct HeadCase {
    const char* name;
    QByteArray bytes;
    bool refused;
};

// Reserves the full size up front, so the large inputs below are built without growing the buffer
// again and again.
QByteArray repeated(const QByteArray& unit, int times)
{
    QByteArray out;
    out.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

class CsvHead : public ::testing::TestWithParam<HeadCase> {};

// The head check may miss a wide record but must not refuse one the full read would accept. Hence
// the refused cases are also run through parseCsvBytes, while the others just have to pass the
// head check.
TEST_P(CsvHead, RefusesOnlyWhatTheFullReadRefuses)
{
    const HeadCase& c = GetParam();
    if (c.refused) {
        try {
            csv::refuseWideFirstRecord(c.bytes, QStringLiteral("/data/lebar.csv"));
            ADD_FAILURE() << "not refused from the head";
        } catch (const VordaError& error) {
            EXPECT_TRUE(error.sentence().contains(QStringLiteral("/data/lebar.csv"))) << error.sentence().toStdString();
        }
        // the whole of the same bytes is refused too
        EXPECT_THROW(csv::parseCsvBytes(c.bytes, 0, QStringLiteral("w"), QStringLiteral("w.csv")), VordaError);
    } else {
        EXPECT_NO_THROW(csv::refuseWideFirstRecord(c.bytes, QStringLiteral("w.csv")));
    }
}

// The head may cut a field in two, so a field without a delimiter behind it is not counted: 16384
// whole fields plus a cut one pass, 16385 whole ones are refused. A line break within the limit
// ends the check, whatever the next record holds. Commas after an open quote belong to one field
// and do not count. UTF-16, marked and sep= input is left to the full read.
INSTANTIATE_TEST_SUITE_P(
    FirstBytes, CsvHead,
    ::testing::Values(
        HeadCase{"endlessLineOfShortFields", repeated("a,", 20000), true},
        HeadCase{"limitOfWholeFieldsThenOneCut", repeated("a,", 16384) + "a", false},
        HeadCase{"oneWholeFieldPastTheLimit", repeated("a,", 16385) + "a", true},
        HeadCase{"semicolonsFoundInTheHead", repeated("ab;", 17000), true},
        HeadCase{"firstRecordEndsInTime", "a,b\n" + repeated("a,", 20000), false},
        HeadCase{"commasInsideAnOpenQuote", "\"" + repeated(",", 40000), false},
        HeadCase{"windows1252Bytes", repeated("\xE9,", 17000), true},
        HeadCase{"utf16LeftToTheFullRead", "\xFF\xFE" + repeated(QByteArray("a\0,\0", 4), 20000), false},
        HeadCase{"markedLeftToTheFullRead", "\xEF\xBB\xBF" + repeated("a,", 20000), false},
        HeadCase{"sepLineLeftToTheFullRead", "sep=,\n" + repeated("a,", 20000), false},
        HeadCase{"empty", QByteArray(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvLimits, ServiceRefusesAnEndlessLineNamingTheFile)
{
    test::TempDir dir;
    // past the head, so the refusal comes from the first bytes
    const QString path = dir.write(QStringLiteral("satu-baris.csv"), repeated("a,", int(csv::kHeadBytes)));
    try {
        test::await(ExcelService().readFile(path));
        ADD_FAILURE() << "read";
    } catch (const VordaError& error) {
        // The service is given a full path; the message has to contain the file name and the
        // limit, so the user learns which file is too wide and by what measure.
        EXPECT_TRUE(error.sentence().contains(QStringLiteral("satu-baris.csv"))) << error.sentence().toStdString();
        EXPECT_TRUE(error.sentence().contains(QStringLiteral("16384"))) << error.sentence().toStdString();
    }
}

} // namespace
