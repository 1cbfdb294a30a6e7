/*
 * Checks how the certificate notifier turns a chosen sheet into data rows, maps template variables
 * to columns, and exports certificates through the real PDF service into a temporary folder.
 * Sheets are built in memory by small helpers, handed to the notifier, and the results are read
 * back from its state or its return values. The row and mapping tests are tables of cases in which
 * a template is loaded before the sheet is chosen. The export tests prepare a sheet and an export
 * configuration first, then record state changes while the run is awaited, and finally look at the
 * output folder and the history.
 */
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "certificate_state_test_support.h"
#include "features/history/providers/history_provider.h"

namespace vorda {
namespace {

using test::qs;
using CertificateScopeTest = test::CertificateScopeTest;
using Cells = std::vector<const char*>;
using Pairs = std::vector<std::pair<const char*, const char*>>;

// Builds a sheet without reading a file, so the path does not have to exist. The headers become
// the table's column names and are kept apart from the rows. Header row 1 therefore means these
// headers, while header row 2 means the first entry of rows.
SheetReference sheetOf(const QString& filePath, const Cells& headers, const std::vector<Cells>& rows)
{
    QStringList headerTexts;
    for (const char* h : headers)
        headerTexts.append(qs(h));
    QList<Row> cells;
    for (const auto& row : rows) {
        Row r;
        for (const char* cell : row)
            r.append(CellValue::text(qs(cell)));
        cells.append(r);
    }
    TableData sheet(qs("Peserta"), headerTexts, cells, filePath);
    return SheetReference{ParsedFileModel(filePath, QFileInfo(filePath).fileName(), 0, {sheet}), sheet};
}

// Pairs go in one by one in the order written. The result also serves as the expected value for
// variable mappings, with the variable as key and the column as value.
CertificateRowValues rowOf(const Pairs& pairs)
{
    CertificateRowValues row;
    for (const auto& [key, value] : pairs)
        row.insert(qs(key), qs(value));
    return row;
}

// Gives failure messages a readable form of the rows. One row with Nama "A" and Kota "B" comes out
// as {Nama=A;Kota=B;}, and an empty list as an empty string.
std::string show(const QList<CertificateRowValues>& rows)
{
    std::string out;
    for (const auto& row : rows) {
        out += "{";
        for (const auto& [k, v] : row.entries())
            out += k.toStdString() + "=" + v.toStdString() + ";";
        out += "}";
    }
    return out;
}

// A design without variables, so no automatic mapping interferes.
CertificateTemplate plainTemplate()
{
    CertificateTemplate t;
    t.id = qs("plain");
    return t;
}

// Each name serves as both element id and variable name, so a name listed twice would give two
// elements with the same id.
CertificateTemplate withVariables(const Cells& names)
{
    CertificateTemplate t = plainTemplate();
    for (const char* name : names) {
        CertificateElement e;
        e.id = qs(name);
        e.type = CertificateElementType::variable;
        e.variableName = qs(name);
        t.elements.append(e);
    }
    return t;
}

// ---- data rows ----

struct RowsCase {
    // Becomes the last part of the test name, so it has to be unique within the table and made of
    // letters and digits.
    const char* name;
    Cells headers;
    std::vector<Cells> rows;
    // Counted from 1: with 1 the headers above are used and each entry of rows is data, with 2 the
    // first entry of rows supplies the headers and data starts at the second.
    int headerRow;
    // Variable first, then the column it reads from.
    Pairs mappings;
    std::vector<Pairs> expected;
};

// GoogleTest finds this by argument lookup and prints the case name. Without it the parameter
// would be shown as raw bytes.
void PrintTo(const RowsCase& c, std::ostream* os)
{
    *os << c.name;
}

class CertificateDataRowsTest : public CertificateScopeTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(CertificateDataRowsTest, FollowTheHeaderRowAndTheMappings)
{
    const RowsCase& c = GetParam();
    CertificateNotifier& n = notifier();
    n.loadTemplate(plainTemplate());
    // Mappings are set before the sheet is chosen, so the cases also depend on them surviving that
    // choice. The template has no variables, which leaves these as the sole mappings.
    for (const auto& [variable, column] : c.mappings)
        n.setVariableMapping(qs(variable), qs(column));
    n.setSelectedSheet(sheetOf(qs("/data/peserta.xlsx"), c.headers, c.rows));
    n.setHeaderRow(c.headerRow);

    QList<CertificateRowValues> expected;
    for (const auto& pairs : c.expected)
        expected.append(rowOf(pairs));
    const QList<CertificateRowValues> actual = n.getAvailableDataRows();
    EXPECT_EQ(actual, expected) << show(actual);
}

// Some cases traced: headers Nama, Kota, Nama over A, B, C give Nama=C and Kota=B, since the later
// column overwrites the value but the key stays where it first appeared. With an empty second
// header, B is dropped and C still belongs to Kota, so the columns do not shift. Mapping Peserta
// to Nama appends Peserta with the same value, while Hilang points at a column that does not exist
// and adds nothing. Mapping Nama to Nomor replaces the value in Nama with "7". A header row of 50
// over two rows leaves no data.
INSTANTIATE_TEST_SUITE_P(
    Generator, CertificateDataRowsTest,
    ::testing::Values(
        RowsCase{"HeaderRowOne", {"Nama", "Nomor_Sertifikat"}, {{"Budi", "001"}, {"Sari", "002"}}, 1, {},
                 {{{"Nama", "Budi"}, {"Nomor_Sertifikat", "001"}}, {{"Nama", "Sari"}, {"Nomor_Sertifikat", "002"}}}},
        RowsCase{"HeaderRowTwo", {"Judul", ""}, {{"Peserta", "Nomor"}, {"Budi", "001"}}, 2, {},
                 {{{"Peserta", "Budi"}, {"Nomor", "001"}}}},
        RowsCase{"BlankRowsAreSkipped", {"Nama"}, {{"  ", ""}, {"Budi"}, {"\t"}}, 1, {}, {{{"Nama", "Budi"}}}},
        RowsCase{"CellsAreTrimmedAndShortRowsPadded", {"Nama", "Kota"}, {{"  Budi  "}}, 1, {},
                 {{{"Nama", "Budi"}, {"Kota", ""}}}},
        RowsCase{"ALaterDuplicateHeaderWinsInTheFirstPlace", {"Nama", "Kota", "Nama"}, {{"A", "B", "C"}}, 1, {},
                 {{{"Nama", "C"}, {"Kota", "B"}}}},
        RowsCase{"EmptyHeaderCellsAreLeftOut", {"Nama", "", "Kota"}, {{"A", "B", "C"}}, 1, {},
                 {{{"Nama", "A"}, {"Kota", "C"}}}},
        RowsCase{"MappedVariablesAreAppended", {"Nama", "Nomor"}, {{"Budi", "7"}}, 1,
                 {{"Peserta", "Nama"}, {"Hilang", "Tidak Ada"}},
                 {{{"Nama", "Budi"}, {"Nomor", "7"}, {"Peserta", "Budi"}}}},
        RowsCase{"AVariableThatIsAColumnTakesTheValueInPlace", {"Nama", "Nomor"}, {{"Budi", "7"}}, 1,
                 {{"Nama", "Nomor"}}, {{{"Nama", "7"}, {"Nomor", "7"}}}},
        RowsCase{"AHeaderRowBeyondTheEndLeavesNoRows", {"Nama"}, {{"Budi"}, {"Sari"}}, 50, {}, {}},
        RowsCase{"NoLoadedRows", {"Nama"}, {}, 1, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CertificateScopeTest, HeaderRowAndPreviewIndexAreLimited)
{
    CertificateNotifier& n = notifier();
    EXPECT_TRUE(n.getAvailableDataRows().isEmpty());
    // Without a sheet there are no rows to point at, so index 4 falls back to 0 and the preview
    // shows the built-in sample row.
    n.setPreviewRowIndex(4);
    EXPECT_EQ(n.state().previewRowIndex, 0);
    EXPECT_EQ(n.getCurrentPreviewRowData(), CertificateNotifier::sampleRow());
    EXPECT_EQ(CertificateNotifier::sampleRow().keys().first(), qs("Nama"));
    EXPECT_EQ(CertificateNotifier::sampleRow().size(), 8);

    n.setSelectedSheet(sheetOf(qs("/data/kelas/peserta.xlsx"), {"Nama"}, {{"A"}, {"B"}, {"C"}}));
    EXPECT_EQ(n.currentExcelDirectory(), qs("/data/kelas"));
    // Three rows allow the indexes 0 to 2, so 7 is pulled back to 2. Stepping past either end
    // stays on the end and does not wrap round.
    n.setPreviewRowIndex(7);
    EXPECT_EQ(n.state().previewRowIndex, 2);
    EXPECT_EQ(n.getCurrentPreviewRowData(), rowOf({{"Nama", "C"}}));
    n.nextPreviewRow();
    EXPECT_EQ(n.state().previewRowIndex, 2);
    n.setPreviewRowIndex(-1);
    EXPECT_EQ(n.state().previewRowIndex, 0);
    n.prevPreviewRow();
    EXPECT_EQ(n.state().previewRowIndex, 0);
    // Leaves the index at 1, so that the return to 0 caused by the header row change below can be
    // seen.
    n.nextPreviewRow();
    EXPECT_EQ(n.state().previewRowIndex, 1);

    // The header row is held between 1 and 100: 0 becomes 1 and 250 becomes 100. Setting it also
    // sends the preview back to the first row, as another header row changes which rows are data.
    n.setHeaderRow(0);
    EXPECT_EQ(n.state().headerRow, 1);
    EXPECT_EQ(n.state().previewRowIndex, 0);
    n.setHeaderRow(250);
    EXPECT_EQ(n.state().headerRow, 100);

    // Taking the sheet away also removes the folder derived from its path.
    n.setSelectedSheet(std::nullopt);
    EXPECT_FALSE(n.currentExcelDirectory().has_value());
    EXPECT_FALSE(n.state().selectedSheetRef.has_value());
    EXPECT_FALSE(n.state().canUndo()); // none of this is an edit
}

// ---- automatic mapping ----

struct AutoMapCase {
    const char* name;
    Cells variables;
    // The order matters, because among equally good fits the earlier column is taken.
    Cells columns;
    Pairs before; // mappings made by hand first
    Pairs expected;
};

void PrintTo(const AutoMapCase& c, std::ostream* os)
{
    *os << c.name;
}

class CertificateAutoMapTest : public CertificateScopeTest, public ::testing::WithParamInterface<AutoMapCase> {};

TEST_P(CertificateAutoMapTest, TakesTheFirstFittingColumn)
{
    const AutoMapCase& c = GetParam();
    CertificateNotifier& n = notifier();
    n.loadTemplate(withVariables(c.variables));
    for (const auto& [variable, column] : c.before)
        n.setVariableMapping(qs(variable), qs(column));
    // Each cell holds the same text, so the headers alone can decide the match.
    Cells row(c.columns.size(), "x");
    // Choosing the sheet is what triggers the automatic mapping, so the template and the mappings
    // made by hand have to be in place by now.
    n.setSelectedSheet(sheetOf(qs("/data/a.xlsx"), c.columns, {row}));
    EXPECT_EQ(n.state().variableMappings, rowOf(c.expected));
}

// Names are compared in a normalised form, in which Nomor_Sertifikat equals "Nomor Sertifikat". If
// no column is equal, one that contains the variable or is contained in it is taken: Nomor finds
// "Nomor Induk", and NamaLengkap finds Nama. The column "#" normalises to an empty text, which is
// contained in any name and would otherwise capture Tanggal. A variable without a fit keeps its
// mapping, as Tanggal keeps Tgl, while a fit overrides a mapping made by hand.
INSTANTIATE_TEST_SUITE_P(
    Generator, CertificateAutoMapTest,
    ::testing::Values(
        // Equality first: the number column is not captured by the earlier "No".
        AutoMapCase{"EqualityBeforeContainment", {"Nama", "Nomor_Sertifikat"}, {"Nama Lengkap", "No", "Nomor Sertifikat"}, {},
                    {{"Nama", "Nama Lengkap"}, {"Nomor_Sertifikat", "Nomor Sertifikat"}}},
        AutoMapCase{"AColumnThatNormalisesToNothingCapturesNothing", {"Nama", "Tanggal"}, {"#", "Nama"}, {},
                    {{"Nama", "Nama"}}},
        AutoMapCase{"AColumnContainingTheVariable", {"Nomor"}, {"Kota", "Nomor Induk"}, {}, {{"Nomor", "Nomor Induk"}}},
        AutoMapCase{"AColumnContainedInTheVariable", {"NamaLengkap"}, {"Kota", "Nama"}, {}, {{"NamaLengkap", "Nama"}}},
        AutoMapCase{"NoFitKeepsTheEarlierMapping", {"Nama", "Tanggal"}, {"Nama"}, {{"Tanggal", "Tgl"}},
                    {{"Tanggal", "Tgl"}, {"Nama", "Nama"}}},
        AutoMapCase{"AFitReplacesTheEarlierMappingInItsPlace", {"Nama", "Kota"}, {"Kota", "Nama"}, {{"Nama", "Kota"}},
                    {{"Nama", "Nama"}, {"Kota", "Kota"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CertificateScopeTest, TheColumnListFallsBackToTheColumnNames)
{
    CertificateNotifier& n = notifier();
    EXPECT_TRUE(n.columnList().isEmpty());
    // The first row is blank on purpose: it is the one that header row 2 selects below.
    n.setSelectedSheet(sheetOf(qs("/data/a.xlsx"), {"Nama", "Kota"}, {{"", " "}, {"Budi", "Bogor"}}));
    EXPECT_EQ(n.columnList(), (QStringList{qs("Nama"), qs("Kota")}));
    n.setHeaderRow(2); // a blank row as the header row
    // A blank header row offers no usable names, so the list returns to the table's own column
    // names and does not become empty.
    EXPECT_EQ(n.columnList(), (QStringList{qs("Nama"), qs("Kota")}));
    n.setVariableMapping(qs("Peserta"), qs("Nama"));
    // An empty column name removes the mapping; no entry with an empty value stays behind.
    n.setVariableMapping(qs("Peserta"), QString());
    EXPECT_FALSE(n.state().variableMappings.contains(qs("Peserta")));
}

// ---- the export run against the real PDF service ----

struct RunSnapshot {
    // The fields are copied at each change, because the notifier's state is overwritten by the
    // next one.
    bool isExporting;
    double progress;
    QString status;
    bool hasResult;
};

// Stores one snapshot per state change, in order, from its construction on. Where it is created in
// a test therefore decides which changes are seen.
struct Recorder {
    explicit Recorder(CertificateNotifier& n)
    {
        // With context as the receiver, Qt drops the connection when the recorder is destroyed, so
        // the lambda is not called with a dangling this.
        QObject::connect(&n, &NotifierBase::stateChanged, &context, [this, &n] {
            const auto& s = n.state();
            seen.push_back({s.isExporting, s.exportProgress, s.exportStatusMessage, s.exportResult.has_value()});
        });
    }
    bool sawStatus(const QString& status) const
    {
        return std::any_of(seen.begin(), seen.end(), [&](const RunSnapshot& s) { return s.status == status; });
    }
    // Being a QObject it also makes the recorder impossible to copy, which the captured this
    // relies on.
    QObject context;
    std::vector<RunSnapshot> seen;
};

class CertificateExportRunTest : public CertificateScopeTest {
protected:
    // Sets up a run of the given number of rows in the given mode. A new template is used, and its
    // default name later appears in the history title.
    void prepare(CertificateNotifier& n, int rows, CertificateExportMode mode)
    {
        n.newTemplate();
        std::vector<Cells> cells;
        m_names.clear();
        // The names are completed first and pointers to them are taken in a second loop. Cells
        // hold bare pointers, so the byte arrays must stay alive until sheetOf has made its own
        // strings from them; the member provides that.
        for (int i = 1; i <= rows; ++i)
            m_names.push_back(QByteArray("Peserta ") + QByteArray::number(i));
        for (const auto& name : m_names)
            cells.push_back({name.constData(), "001"});
        n.setSelectedSheet(sheetOf(m_dir.file(qs("kelas/peserta.xlsx")), {"Nama", "Nomor"}, cells));
        n.setExportConfig(n.state().exportConfig.copyWith({.exportMode = mode, .outputDirectory = outDir()}));
    }
    // Only names the folder and does not create it, which lets a test put something else at that
    // path.
    QString outDir() const { return m_dir.file(qs("keluar")); }
    HistoryNotifier& history() { return historyProvider(m_scope); }

    std::vector<QByteArray> m_names;
};

TEST_F(CertificateExportRunTest, WithoutRowsNothingStarts)
{
    CertificateNotifier& n = notifier();
    test::ChangeCounter changes(n);
    const CertificatePdfResult result = test::await(n.startExport());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorMessage, qs("Silakan pilih berkas Excel dan pastikan terdapat baris data peserta."));
    // The refusal is one state change that carries the result; the state does not pass through an
    // exporting phase on the way.
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(n.state().isExporting);
    ASSERT_TRUE(n.state().exportResult.has_value());
    EXPECT_EQ(n.state().exportResult->errorMessage, result.errorMessage);
    EXPECT_FALSE(n.isExportRunning());
}

struct ModeCase {
    const char* name;
    CertificateExportMode mode;
    // A null pointer marks the mode without a single output file, and the test branches on it.
    const char* outputFile; // inside the output folder; none for the folder mode
    const char* description; // before the path
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CertificateExportModeTest : public CertificateExportRunTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CertificateExportModeTest, ReportsProgressAndLandsInTheHistory)
{
    const ModeCase& c = GetParam();
    CertificateNotifier& n = notifier();
    prepare(n, 12, c.mode);
    // Created after the preparation, so the first snapshot belongs to the run and not to the
    // setup.
    Recorder recorder(n);

    const CertificatePdfResult result = test::await(n.startExport());
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(result.totalCertificates, 12);

    // At least the start, one progress report and the end are expected; the indexing below depends
    // on it.
    ASSERT_GE(recorder.seen.size(), 3u);
    const RunSnapshot& first = recorder.seen.front();
    EXPECT_TRUE(first.isExporting);
    EXPECT_EQ(first.progress, 0);
    EXPECT_EQ(first.status, qs("Menyiapkan render sertifikat..."));
    EXPECT_FALSE(first.hasResult);
    const RunSnapshot& second = recorder.seen[1];
    EXPECT_TRUE(second.isExporting);
    // The first report follows the first of the 12 rows.
    EXPECT_DOUBLE_EQ(second.progress, 1.0 / 12);
    const RunSnapshot& last = recorder.seen.back();
    EXPECT_FALSE(last.isExporting);
    EXPECT_EQ(last.status, qs("Selesai!"));
    EXPECT_TRUE(last.hasResult);
    // Leaves out the first and the last snapshot, which were checked above. Between them the run
    // has to stay marked as exporting and progress may stand still but not fall.
    for (std::size_t i = 1; i + 1 < recorder.seen.size(); ++i) {
        EXPECT_TRUE(recorder.seen[i].isExporting);
        EXPECT_GE(recorder.seen[i].progress, recorder.seen[i - 1].progress);
    }
    // Full progress is reported in the last snapshot before the closing one, so it is shown while
    // the run is still marked as exporting.
    EXPECT_DOUBLE_EQ(recorder.seen[recorder.seen.size() - 2].progress, 1.0);

    const QString outputPath = c.outputFile ? QDir(outDir()).filePath(qs(c.outputFile)) : QString();
    if (c.outputFile) {
        EXPECT_EQ(result.outputPath, outputPath);
        EXPECT_TRUE(QFileInfo(outputPath).isFile());
    } else {
        EXPECT_FALSE(result.outputPath.has_value());
        EXPECT_EQ(QDir(outDir()).entryList({qs("*.pdf")}, QDir::Files).size(), 12);
    }

    // The history entry may arrive after the run has returned, so it is waited for and not read at
    // once.
    ASSERT_TRUE(test::waitUntil([&] { return !history().state().items.isEmpty(); }));
    const HistoryItem& item = history().state().items.first();
    EXPECT_EQ(item.activityType, ActivityType::certificate);
    EXPECT_TRUE(item.isSuccess);
    EXPECT_EQ(item.title, qs("Ekspor 12 Sertifikat (Template Sertifikat Baru)"));
    // Only the combined PDF names its file in the description. The archive mode has an output file
    // too, yet its description names the folder.
    const bool combined = c.mode == CertificateExportMode::singlePdf;
    EXPECT_EQ(item.description, qs(c.description) + (combined ? outputPath : outDir()));
    EXPECT_EQ(item.outputFilePath, result.outputPath);
    EXPECT_EQ(item.outputDirectory, outDir());
    // Compared as dumped text, so the order of the keys is part of the check.
    EXPECT_EQ(item.metadata.dump(),
              R"({"templateName":"Template Sertifikat Baru","totalCertificates":12,"exportMode":")"
                  + name(c.mode).toStdString() + R"("})");
}

INSTANTIATE_TEST_SUITE_P(
    Generator, CertificateExportModeTest,
    ::testing::Values(ModeCase{"CombinedPdf", CertificateExportMode::singlePdf, "Sertifikat_Gabungan.pdf",
                               "Berkas PDF gabungan dibuat di "},
                      ModeCase{"Folder", CertificateExportMode::individualFolder, nullptr, "Berkas sertifikat dibuat di "},
                      ModeCase{"Archive", CertificateExportMode::zipArchive, "Sertifikat_Gabungan.zip",
                               "Berkas sertifikat dibuat di "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CertificateExportRunTest, ACancelledRunEndsBeforeTheNextOneStarts)
{
    CertificateNotifier& n = notifier();
    prepare(n, 12, CertificateExportMode::individualFolder);

    // The pending run is kept and not awaited yet, so that it can be cancelled in the middle.
    auto first = n.startExport(); // waits after its first row
    ASSERT_TRUE(n.isExportRunning());
    // Attached after the start, so the run's opening state with isExporting set is not among the
    // snapshots. The loop further down relies on this.
    Recorder recorder(n);
    n.cancelExport();
    // The state stops exporting at once, although the run itself has not returned. A new start is
    // judged by the run and not by this flag.
    EXPECT_FALSE(n.state().isExporting);
    EXPECT_EQ(n.state().exportStatusMessage, qs("Ekspor dibatalkan."));

    // Refused while the cancelled run has not returned, with no state change.
    const auto changesBefore = recorder.seen.size();
    const CertificatePdfResult refused = test::await(n.startExport());
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(recorder.seen.size(), changesBefore);

    // Lets the cancelled run go to its end. Its own message then replaces the shorter notice that
    // the cancel had set.
    const CertificatePdfResult cancelled = test::await(std::move(first));
    EXPECT_FALSE(cancelled.success);
    EXPECT_EQ(cancelled.errorMessage, qs("Proses ekspor dibatalkan oleh pengguna."));
    // One row of the 12 was done before the run stopped.
    EXPECT_EQ(cancelled.totalCertificates, 1);
    EXPECT_EQ(n.state().exportStatusMessage, qs("Proses ekspor dibatalkan oleh pengguna."));
    EXPECT_FALSE(n.isExportRunning());
    // The cancelled run's later progress never covered the cancel notice.
    for (const auto& s : recorder.seen)
        EXPECT_FALSE(s.isExporting);

    // Has to come after the loop above, since this run adds snapshots with isExporting set.
    const CertificatePdfResult again = test::await(n.startExport());
    EXPECT_TRUE(again.success);
    EXPECT_EQ(again.totalCertificates, 12);
    // Exactly 12 files also shows that the cancelled run left no extra PDF under another name.
    EXPECT_EQ(QDir(outDir()).entryList({qs("*.pdf")}, QDir::Files).size(), 12);
    ASSERT_TRUE(test::waitUntil([&] { return !history().state().items.isEmpty(); }));
    EXPECT_EQ(history().state().items.size(), 1); // the cancelled run left none
}

TEST_F(CertificateExportRunTest, AFailedRunShowsItsMessageAndLeavesNoHistory)
{
    CertificateNotifier& n = notifier();
    prepare(n, 2, CertificateExportMode::singlePdf);
    // A plain file now occupies the path of the output folder, so the folder cannot be created and
    // the run has to fail.
    m_dir.write(qs("keluar"), "a file where the folder belongs");
    const CertificatePdfResult result = test::await(n.startExport());
    EXPECT_FALSE(result.success);
    // Only the start is compared, because the rest of the message depends on the cause of the
    // failure.
    EXPECT_TRUE(result.errorMessage.value_or(QString()).startsWith(qs("Gagal membuat sertifikat PDF: ")));
    EXPECT_EQ(n.state().exportStatusMessage, result.errorMessage);
    EXPECT_FALSE(n.state().isExporting);
    // An absence cannot be waited for, so a late history entry gets a short time to arrive before
    // the list is checked.
    QTest::qWait(50);
    EXPECT_TRUE(history().state().items.isEmpty());
}

} // namespace
} // namespace vorda
