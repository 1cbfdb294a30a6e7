/*
 * Drives the split page end to end through its real widgets: files are written to a temporary
 * folder, added to a workspace, chosen in the page's combo boxes and split, and the outcome is
 * read from the page, the split state and the written files. The fixture writes the inputs before
 * a test starts, and open() then builds the scope, the split state and the page in that order.
 * Loading, analysing, detecting a header row and splitting run asynchronously, so a test acts,
 * waits until idle() holds and only then checks. Tests that need a different start order, such as
 * a restore still pending when the page is made, build the scope and page by hand.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QToolButton>

#include <QCoroTimer>

#include "../merge/merge_test_util.h"
#include "../merge/output_probe.h"
#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/excel_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/data_table_preview_widget.h"
#include "core/widgets/result_card.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/page_test_support.h"
#include "features/split/models/split_simulation.h"
#include "features/split/presentation/split_mode_tab.h"
#include "features/split/presentation/split_screen.h"
#include "features/split/providers/split_provider.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using namespace vorda::test;

// 1001 rows over three regions; a second sheet makes it a two-sheet workbook.
TableData salesData()
{
    const char* regions[] = {"North", "South", "East"};
    QList<Row> rows;
    // Multiples of 7 go to East, other even i to North and other odd i to South. That gives East
    // 143 rows and North and South 429 each, 1001 in total. Row 0 is East, row 1 South and row 2
    // North, so the first rows already hold all three regions. No starts at 1, while Item and Qty
    // start at 0 and repeat every 13 and 50 rows.
    for (int i = 0; i < 1001; ++i)
        rows.append({I(i + 1), CellValue::text(QString::fromLatin1(regions[i % 7 == 0 ? 2 : i % 2])),
                     CellValue::text(QStringLiteral("Item %1").arg(i % 13)), I(i % 50)});
    return TableData(QStringLiteral("Data"), H({"No", "Region", "Produk", "Qty"}), rows);
}

// Makes one distinct category per row. The number is padded to four digits, so for counts up to
// 10000 the text order equals the numeric order and row n is also category n: row 41 is Kat_0041.
TableData categoriesData(int count)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.append({CellValue::text(QStringLiteral("Kat_%1").arg(i, 4, 10, QLatin1Char('0'))), I(i)});
    return TableData(QStringLiteral("kategori"), H({"Kategori", "Nilai"}), rows);
}

// Imitates a user's pick. QComboBox sends activated only for user interaction, not for
// setCurrentIndex, so the signal is emitted by hand. It is also sent when the index is already
// current, which lets a test pick the entry that is shown but not yet loaded. A hidden combo fails
// the check and is left untouched, but the failed assertion leaves only this helper, not the
// calling test.
void choose(QComboBox* combo, int index)
{
    ASSERT_TRUE(combo->isVisible());
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Clicks a button once its layout has given it a place (a button shown in the
// same turn has no size yet, and a click there would miss it).
void click(QAbstractButton* button)
{
    // The null check has to come first, because the wait below dereferences the button on each
    // poll.
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->width() > 4 && button->height() > 4; }));
    QTest::qWait(10);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Returns the first non-empty label text inside the window's "notice" child, or an empty string
// when there is no such child or no text in it. Tests use the empty result to check that nothing
// was announced.
QString noticeText(QWidget* window)
{
    if (QWidget* notice = window->findChild<QWidget*>(QStringLiteral("notice")))
        for (QLabel* l : notice->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                return l->text();
    return {};
}

// Shared setup and helpers. GoogleTest builds a new fixture object for each test, so the temporary
// folder, settings and page are not carried from one test to the next. A test calls open() first,
// or sets scope, notifier and screen itself, because the helpers below dereference them.
class SplitScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The workbook's first sheet is "Data" and its second "Ringkas", so sheet index 1 in the
        // tests means Ringkas. The CSV file has a single sheet, which the workbook mode test
        // depends on.
        salesPath = dir.file(QStringLiteral("penjualan.xlsx"));
        await(ExcelService().exportToExcelFile(
            salesPath, {salesData(), table("Ringkas", H({"Region", "Total"}), {{T("North"), I(10)}, {T("South"), I(4)}})}));
        categoriesPath = dir.file(QStringLiteral("kategori.csv"));
        await(ExcelService().exportToCsvFile(categoriesPath, categoriesData(5000)));
        outDir = dir.file(QStringLiteral("hasil"));
        QDir().mkpath(outDir);
    }

    // Brings the page up with the given files, in list order, so that file index n in the combo is
    // files[n]. The workspace and the split settings are both waited for before they are changed.
    // A failed ASSERT here returns from open() alone, and the test body still goes on.
    void open(QStringList files)
    {
        scope = std::make_unique<ProviderScope>(ScopeOptions{.dataDirectory = dir.file(QStringLiteral("data"))});
        auto& ws = workspaceFilesProvider(*scope);
        // Files are added only after the workspace has finished restoring, so that the restore and
        // the addition cannot overlap.
        ASSERT_TRUE(waitUntil([&] { return !ws.isRestoring(); }));
        await(ws.addFiles(files));
        ASSERT_EQ(ws.state().files.size(), files.size());
        notifier = &splitProvider(*scope);
        ASSERT_TRUE(waitUntil([&] { return !notifier->isRestoring(); }));
        // Set after the restore has ended, so that a restored folder cannot replace it and the
        // output stays inside the temporary folder.
        notifier->setOutputDirectory(outDir);
        // Page changes are only recorded, since no surrounding window exists here to carry them
        // out.
        screen = std::make_unique<SplitScreen>(*scope, [this](int page) { navigations.append(page); });
        screen->resize(1100, 900);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }

    // Looks a widget up by type and object name. A miss is recorded with EXPECT, because ASSERT
    // needs a void function, and null is then returned, so the caller's next dereference is not
    // guarded.
    template <class T>
    T* find(const char* name) const
    {
        T* w = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // True when no background work is under way. Three of the flags live in the split state, but
    // header detection is tracked by the page, so both have to be asked. Waiting on one flag alone
    // could end between two steps of the same chain.
    bool idle() const
    {
        const SplitState& s = notifier->state();
        return !s.isLoadingSource && !s.isAnalyzing && !s.isProcessing && !screen->isDetectingHeader();
    }

    // Picks a file and waits for its table. has_value() alone would also accept the table of an
    // earlier choice, so idle() is checked along with it.
    void selectFile(int index)
    {
        choose(find<QComboBox>("splitFileCombo"), index);
        ASSERT_TRUE(waitUntil([&] { return notifier->state().currentTableData.has_value() && idle(); }, 10000));
    }

    // Clicks the split button and returns the result, or a default-constructed one if none arrives
    // within 20 seconds. It fits the first run of a test: a result left by an earlier run already
    // satisfies has_value(), and then only isProcessing separates the two runs.
    ProcessResult runSplit()
    {
        QPushButton* button = find<QPushButton>("splitButton");
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return notifier->state().lastResult.has_value() && !notifier->state().isProcessing; },
                              20000));
        return notifier->state().lastResult.value_or(ProcessResult{});
    }

    // Declared first and therefore destroyed last, so the folder outlives the scope and page that
    // work with files in it.
    TempDir dir;
    FakeDesktop desktop;
    QString salesPath, categoriesPath, outDir;
    // Must stay above screen: members are destroyed in reverse order, and the page is built on a
    // reference to this scope.
    std::unique_ptr<ProviderScope> scope;
    // Not owned. It points at the object that splitProvider() returned for the scope, so it is
    // usable only while that scope lives.
    SplitNotifier* notifier = nullptr;
    std::unique_ptr<SplitScreen> screen;
    QList<int> navigations;
};

TEST_F(SplitScreenTest, AnEmptyWorkspaceLeadsToTheFileManager)
{
    open({});
    const QStringList texts = visibleTexts(screen.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("Belum Ada Berkas Excel yang Diunggah")));
    QTest::mouseClick(find<QPushButton>("splitEmptyUploadButton"), Qt::LeftButton);
    // The full list is compared, so the click must have asked for page 0 exactly once and for no
    // other page.
    EXPECT_EQ(navigations, QList<int>{0});
    EXPECT_FALSE(find<QPushButton>("splitButton")->isVisibleTo(screen.get()));
}

TEST_F(SplitScreenTest, PickingAFileAndSheetLoadsItAndColoursTheSimulation)
{
    open({salesPath, categoriesPath});
    // Nothing is loaded until the user chooses; the first file is shown, detection runs for it.
    EXPECT_FALSE(notifier->state().selectedSource);
    EXPECT_EQ(find<QComboBox>("splitFileCombo")->currentText(), QStringLiteral("penjualan.xlsx"));
    EXPECT_EQ(find<QComboBox>("splitSheetCombo")->currentText(), QStringLiteral("Data"));
    EXPECT_FALSE(find<QPushButton>("splitButton")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return screen->headerDetectionResult().has_value() && idle(); }));
    EXPECT_TRUE(find<QLabel>("detectionNoticeText")->text().startsWith(QStringLiteral("✨ Baris 1 terdeteksi")));

    // Index 0 is already the current sheet, so setCurrentIndex changes nothing and the activated
    // signal alone starts the load.
    choose(find<QComboBox>("splitSheetCombo"), 0);
    ASSERT_TRUE(waitUntil([&] { return notifier->state().currentTableData.has_value() && idle(); }));
    choose(find<QComboBox>("primaryColumnCombo"), 1); // Region
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().categories.size() == 3; }));
    EXPECT_EQ(find<QPushButton>("splitButton")->text(), QStringLiteral("Pecah Data (3 Kategori) Sekarang"));

    // The simulation colours the first 20 rows in their category's dot colour.
    const SplitState& st = notifier->state();
    auto* preview = find<DataTablePreviewWidget>("simulationPreview");
    ASSERT_TRUE(preview->tableData().rowHexColors);
    const HexColorMap colours = *preview->tableData().rowHexColors;
    EXPECT_EQ(colours.size(), 20);
    // The expected colour depends on a category's place in the detected list, not on the order in
    // which regions appear in the rows. The lookup table takes that place from the state, so the
    // check does not assume any sorting.
    QHash<QString, int> position;
    for (int k = 0; k < st.categories.size(); ++k)
        position.insert(st.categories.at(k).categoryName, k);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(colours.value(i),
                  split_view::paletteColor(position.value(st.currentTableData->rows.at(i).at(1).toText())))
            << "row " << i;
    // The colour map covers 20 rows while the preview shows at most 15, so the two limits are
    // separate and are checked separately.
    EXPECT_EQ(preview->maxRows(), 15);
    EXPECT_EQ(preview->titleText(), QStringLiteral("Data • Simulasi Hasil Split"));

    // The secondary dropdown never lists the primary column.
    QStringList secondary;
    auto* combo = find<QComboBox>("secondaryColumnCombo");
    for (int i = 0; i < combo->count(); ++i)
        secondary.append(combo->itemText(i));
    EXPECT_EQ(secondary, H({"(Hanya 1 Kolom Utama)", "No", "Produk", "Qty"}));

    // The editor opens on the selected sheet.
    choose(find<QComboBox>("splitSheetCombo"), 1);
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().currentTableData->name == QStringLiteral("Ringkas"); }));
    click(find<QPushButton>("openEditorButton"));
    ASSERT_TRUE(waitUntil([] { return openDialog<ExcelEditorDialog>("excelEditorDialog") != nullptr; }));
    EXPECT_EQ(openDialog<ExcelEditorDialog>("excelEditorDialog")->sheetIndex(), 1);
    openDialog<ExcelEditorDialog>("excelEditorDialog")->close();
}

TEST_F(SplitScreenTest, FiveThousandCategoriesListLazilyAndFilter)
{
    open({categoriesPath, salesPath});
    selectFile(0);
    ASSERT_EQ(notifier->state().categories.size(), 5000);
    auto* list = find<QListView>("categoryList");
    auto* filter = qobject_cast<QSortFilterProxyModel*>(list->model());
    ASSERT_NE(filter, nullptr);
    // The testers check the proxy and its source model whenever those change, and a broken model
    // rule stops the run at once. They live until the end of the test, so the search, the
    // unticking and the switch to three categories are covered too.
    QAbstractItemModelTester checkFilter(filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester checkList(filter->sourceModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_LE(list->height(), 220);
    EXPECT_EQ(list->model()->rowCount(), 5000);
    // No widget per category.
    EXPECT_LT(screen->findChildren<QWidget*>().size(), 400);
    EXPECT_EQ(find<QLabel>("categoryCountLabel")->text(), QStringLiteral("Daftar Kategori Terdeteksi (5000 Kategori Unik):"));

    // Scrolling reaches the last category (the view lays its rows out late
    // on a busy machine, so its range can still be growing).
    const auto bottomRow = [&] {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        return list->indexAt(QPoint(10, list->viewport()->height() - 5)).data().toString();
    };
    // The result is ignored on purpose: the next line repeats the check and, on failure, prints
    // the row that was reached. Each poll scrolls to the maximum again, because that maximum may
    // have grown since the last one.
    waitUntil([&] { return bottomRow() == QStringLiteral("Kat_4999"); });
    EXPECT_EQ(bottomRow(), QStringLiteral("Kat_4999"));

    // Search is a case-insensitive substring filter; the dot keeps the full list's colour.
    auto* search = find<QLineEdit>("categorySearch");
    ASSERT_TRUE(search->isVisible());
    QTest::keyClicks(search, QStringLiteral("KAT_004"));
    EXPECT_EQ(screen->categorySearchQuery(), QStringLiteral("KAT_004"));
    // Ten names contain the text, Kat_0040 to Kat_0049. Kat_1004 does not, because the underscore
    // must stand directly before 004.
    EXPECT_EQ(list->model()->rowCount(), 10);
    // Filtered row 1 is Kat_0041, number 41 in the full list. A colour taken from the filtered
    // position would be palette entry 1 instead.
    EXPECT_EQ(list->model()->index(1, 0).data(Qt::UserRole + 4).toString(), split_view::paletteColor(41));

    // Clicking a row unticks it; the label counts the rest.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(waitUntil([&] { return notifier->state().config.selectedCategories.size() == 4999; }));
    EXPECT_FALSE(notifier->state().config.selectedCategories.contains(QStringLiteral("Kat_0040")));
    EXPECT_EQ(find<QPushButton>("splitButton")->text(), QStringLiteral("Pecah Data (4999 Kategori) Sekarang"));

    // With six or fewer categories the box hides and stops filtering.
    selectFile(1);
    choose(find<QComboBox>("primaryColumnCombo"), 1);
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().categories.size() == 3; }));
    EXPECT_FALSE(search->isVisible());
    EXPECT_TRUE(screen->categorySearchQuery().isEmpty());
    // If the old search text still applied, none of the three regions would match and the list
    // would be empty.
    EXPECT_EQ(list->model()->rowCount(), 3);
}

TEST_F(SplitScreenTest, RowCountPresetsEstimateAndBlockColours)
{
    open({salesPath});
    selectFile(0);
    QTest::mouseClick(screen->findChild<SplitModeTab*>(QStringLiteral("splitModeTab_1")), Qt::LeftButton);
    ASSERT_EQ(notifier->state().config.mode, SplitMode::byRowCount);
    auto* estimate = find<QLabel>("estimateText");
    // Two files for 1001 rows means that the starting chunk size lies between 501 and 1000 rows.
    EXPECT_EQ(estimate->text(), QStringLiteral("Estimasi: Menghasilkan 2 Berkas (dari 1001 baris total)"));

    // The preset chips share one object name, so the wanted one is found by the number in its
    // "preset" property.
    QPushButton* preset500 = nullptr;
    for (QPushButton* chip : screen->findChildren<QPushButton*>(QStringLiteral("presetChip")))
        if (chip->property("preset").toInt() == 500)
            preset500 = chip;
    ASSERT_NE(preset500, nullptr);
    click(preset500);
    EXPECT_EQ(notifier->state().config.rowsPerChunk, 500);
    EXPECT_EQ(find<QLineEdit>("rowsPerChunkField")->text(), QStringLiteral("500"));
    EXPECT_TRUE(preset500->isChecked());
    // The count is rounded up: 1001 rows in chunks of 500 give 500, 500 and 1, which is three
    // files.
    EXPECT_EQ(estimate->text(), QStringLiteral("Estimasi: Menghasilkan 3 Berkas (dari 1001 baris total)"));
    EXPECT_EQ(find<QPushButton>("splitButton")->text(), QStringLiteral("Pecah Menjadi Chunks (500 baris/berkas)"));

    // Typed text: 5 colours blocks of five; letters change nothing.
    auto* field = find<QLineEdit>("rowsPerChunkField");
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("5"));
    EXPECT_EQ(notifier->state().config.rowsPerChunk, 5);
    const HexColorMap colours = *find<DataTablePreviewWidget>("simulationPreview")->tableData().rowHexColors;
    EXPECT_EQ(colours.size(), 20);
    // Integer division gives the block: rows 0 to 4 take colour 0, rows 5 to 9 colour 1, and rows
    // 15 to 19 colour 3.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(colours.value(i), split_view::paletteColor(i / 5)) << i;
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_EQ(notifier->state().config.rowsPerChunk, 5);
}

TEST_F(SplitScreenTest, WorkbookModeWarnings)
{
    // The single-sheet CSV file comes first and the two-sheet workbook second, so the test meets
    // the refused case before the accepted one.
    open({categoriesPath, salesPath});
    selectFile(0);
    QTest::mouseClick(screen->findChild<SplitModeTab*>(QStringLiteral("splitModeTab_2")), Qt::LeftButton);
    EXPECT_FALSE(find<QComboBox>("splitSheetCombo")->isVisible());
    EXPECT_FALSE(find<QLineEdit>("headerRowField")->isVisible());
    EXPECT_FALSE(find<QPushButton>("smartDetectButton")->isVisible());
    // The sheet count hint is stored under its own item role, separate from the file name that the
    // combo shows.
    auto* files = find<QComboBox>("splitFileCombo");
    EXPECT_EQ(files->itemData(0, Qt::UserRole + 40).toString(), QStringLiteral("(1 sheet - min. 2)"));
    EXPECT_EQ(files->itemData(1, Qt::UserRole + 40).toString(), QStringLiteral("(2 sheet)"));
    EXPECT_TRUE(find<QFrame>("singleSheetWarning")->isVisible());
    EXPECT_EQ(find<QPushButton>("splitButton")->text(), QStringLiteral("Berkas Hanya 1 Sheet (Perlu Min. 2 Sheet)"));
    EXPECT_FALSE(find<QPushButton>("splitButton")->isEnabled());

    selectFile(1);
    EXPECT_FALSE(find<QFrame>("singleSheetWarning")->isVisible());
    EXPECT_EQ(find<QPushButton>("splitButton")->text(), QStringLiteral("Ekstrak (2 Sheet) Menjadi Berkas Mandiri"));
    EXPECT_TRUE(find<QPushButton>("splitButton")->isEnabled());
    EXPECT_FALSE(find<QLabel>("minTwoSheetsWarning")->isVisible());
    click(find<QPushButton>("deselectAllSheetsButton"));
    EXPECT_TRUE(find<QLabel>("minTwoSheetsWarning")->isVisible());
    EXPECT_EQ(find<QPushButton>("splitButton")->text(), QStringLiteral("Pilih Minimal 2 Sheet untuk Dipecah"));
    EXPECT_FALSE(find<QPushButton>("splitButton")->isEnabled()); // agrees with its label
    // Starting from no selected sheets, both chips are clicked to get back to the minimum of two.
    // The space after each name means that more text has to follow it on the chip. Chips are
    // matched by text because they share one object name.
    for (QPushButton* chip : screen->findChildren<QPushButton*>(QStringLiteral("splitChip")))
        if (chip->text().startsWith(QStringLiteral("Data ")) || chip->text().startsWith(QStringLiteral("Ringkas ")))
            click(chip);
    EXPECT_EQ(notifier->state().config.selectedSheetNames, H({"Data", "Ringkas"}));
    EXPECT_TRUE(find<QPushButton>("splitButton")->isEnabled());
}

TEST_F(SplitScreenTest, AZipResultShowsItsPathAndReadsBack)
{
    // Reading the output back needs an external Python reader, so the test is skipped rather than
    // failed where that is not installed.
    if (!probeAvailable())
        GTEST_SKIP() << "python3 with openpyxl is missing";
    open({salesPath});
    selectFile(0);
    choose(find<QComboBox>("primaryColumnCombo"), 1);
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().categories.size() == 3; }));
    choose(find<QComboBox>("outputFormatCombo"), 1); // ZIP CSV
    EXPECT_EQ(find<QLabel>("outputNameLabel")->text(), QStringLiteral("Nama Berkas Arsip / Master"));
    auto* name = find<QLineEdit>("outputNameField");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Wilayah"));
    EXPECT_EQ(notifier->state().config.outputFileName, QStringLiteral("Wilayah"));

    // The user is at the button at the bottom; the card at the top comes into view.
    auto* scroll = find<QScrollArea>("splitScroll");
    screen->window()->resize(1030, 500); // short enough that the page scrolls
    QTest::qWait(20);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Guards the later check: if the page did not scroll, the card would be in view from the start
    // and its appearance would prove nothing.
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
    const ProcessResult r = runSplit();
    ASSERT_TRUE(r.success) << r.message.toStdString();
    auto* card = find<ResultCard>("splitResultCard");
    EXPECT_TRUE(card->isVisible());
    // Only the card's top left corner is tested, so a card taller than the small viewport still
    // passes. The check is polled because scrolling may come after the result.
    EXPECT_TRUE(waitUntil([&] {
        return scroll->viewport()->rect().contains(card->mapTo(scroll->viewport(), QPoint()));
    }));
    click(find<QPushButton>("openSplitResultButton"));
    // An archive is not opened in the editor. The button reports its path in a notice, and the
    // next line confirms that no dialog appeared.
    EXPECT_EQ(noticeText(screen->window()), QStringLiteral("File ZIP: ") + r.outputFiles.first());
    EXPECT_EQ(openDialog<ExcelEditorDialog>("excelEditorDialog"), nullptr);

    const nlohmann::json entries = probe(QStringLiteral("zip"), r.outputFiles.first());
    ASSERT_TRUE(entries.is_array()) << entries.dump();
    QStringList names;
    qsizetype rows = 0;
    for (const auto& e : entries) {
        names.append(QString::fromStdString(e["name"].get<std::string>()));
        // The header line of each CSV file is subtracted, so the sum counts data rows only: 143 +
        // 429 + 429 = 1001. A lost or doubled row would change it.
        rows += qsizetype(e["csv"].size()) - 1;
        EXPECT_EQ(e["csv"][0], nlohmann::json::array({"No", "Region", "Produk", "Qty"}));
    }
    names.sort();
    EXPECT_EQ(names, H({"Wilayah_East.csv", "Wilayah_North.csv", "Wilayah_South.csv"}));
    EXPECT_EQ(rows, 1001);

    // Closing the card also clears the stored result, not just the card's visibility.
    click(find<ResultCard>("splitResultCard")->closeButton());
    EXPECT_FALSE(notifier->state().lastResult);
    EXPECT_FALSE(find<QWidget>("splitResultArea")->isVisible());
}

TEST_F(SplitScreenTest, ACsvResultOpensInTheViewerAndWorkbooksReadBack)
{
    if (!probeAvailable())
        GTEST_SKIP() << "python3 with openpyxl is missing";
    open({salesPath});
    selectFile(0);
    choose(find<QComboBox>("primaryColumnCombo"), 1);
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().categories.size() == 3; }));
    choose(find<QComboBox>("outputFormatCombo"), 3); // separate CSV files
    EXPECT_EQ(find<QLabel>("outputNameLabel")->text(), QStringLiteral("Prefix Nama Berkas"));
    const ProcessResult r = runSplit();
    ASSERT_TRUE(r.success) << r.message.toStdString();
    ASSERT_EQ(r.outputFiles.size(), 3);
    click(find<QPushButton>("openSplitResultButton"));
    ASSERT_TRUE(waitUntil([] { return openDialog<ExcelEditorDialog>("excelEditorDialog") != nullptr; }));
    auto* viewer = openDialog<ExcelEditorDialog>("excelEditorDialog");
    EXPECT_EQ(viewer->file().filePath, r.outputFiles.first());
    viewer->close();

    // One workbook of sheets, read by openpyxl: a sheet per category, numbers as numbers.
    choose(find<QComboBox>("outputFormatCombo"), 4);
    // runSplit() is not used here because the CSV run has already left a result. Waiting for a
    // list of one file tells the new result from the old one, which lists three.
    QTest::mouseClick(find<QPushButton>("splitButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return notifier->state().lastResult && notifier->state().lastResult->outputFiles.size() == 1; },
                          20000));
    const nlohmann::json book = probe(QStringLiteral("xlsx"), notifier->state().lastResult->outputFiles.first());
    ASSERT_TRUE(book.is_array()) << book.dump();
    ASSERT_EQ(book.size(), 3u);
    QStringList sheets;
    for (const auto& sheet : book) {
        sheets.append(QString::fromStdString(sheet["name"].get<std::string>()));
        EXPECT_EQ(sheet["rows"][0], nlohmann::json::array({"No", "Region", "Produk", "Qty"}));
        // The first data cell belongs to the No column. It must come back as a number, so a value
        // stored as text fails here.
        EXPECT_TRUE(sheet["rows"][1][0].is_number());
    }
    sheets.sort();
    EXPECT_EQ(sheets, H({"East", "North", "South"}));
}

TEST_F(SplitScreenTest, AutomaticDetectionNeverReplacesTheRestoredSource)
{
    // The first workspace file starts with a title banner, so its detection wants row 3.
    const QString banner = dir.file(QStringLiteral("laporan.xlsx"));
    await(ExcelService().exportToExcelFile(
        banner, {table("Laporan", H({"LAPORAN BULANAN", "", ""}),
                       {{E(), E(), E()}, {T("Kode"), T("Nama"), T("Nilai")}, {T("A1"), T("Satu"), I(1)}, {T("A2"), T("Dua"), I(2)}})}));
    // open() cannot be used in this test: the settings file has to exist before the scope is
    // built, and the page has to be made before the restore is over, while open() waits for it.
    dir.write(QStringLiteral("data/split_config.json"),
              QStringLiteral(R"({"selectedSource":{"filePath":"%1","fileName":"penjualan.xlsx","sheetName":"Data","headerRow":1},)"
                             R"("config":{"splitColumnName":"Region","rowsPerChunk":2500,"outputFileName":"Wilayah"}})")
                  .arg(salesPath)
                  .toUtf8());
    scope = std::make_unique<ProviderScope>(ScopeOptions{.dataDirectory = dir.file(QStringLiteral("data"))});
    auto& ws = workspaceFilesProvider(*scope);
    ASSERT_TRUE(waitUntil([&] { return !ws.isRestoring(); }));
    await(ws.addFiles({banner, salesPath}));
    // The page is made while the restore has not begun: detection for the banner file starts first.
    screen = std::make_unique<SplitScreen>(*scope, [](int) {});
    notifier = &splitProvider(*scope);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return !notifier->isRestoring() && idle() && screen->headerDetectionResult(); }, 10000));
    // Gives a detection that finishes late the chance to overwrite the restored source. Without
    // this pause the checks below could pass too early.
    QTest::qWait(50);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_TRUE(notifier->state().selectedSource);
    EXPECT_EQ(notifier->state().selectedSource->filePath, salesPath);
    EXPECT_EQ(notifier->state().config.splitColumnName, QStringLiteral("Region"));
    // The fields show what the restored settings split with.
    EXPECT_EQ(find<QLineEdit>("outputNameField")->text(), QStringLiteral("Wilayah"));
    EXPECT_EQ(find<QLineEdit>("rowsPerChunkField")->text(), QStringLiteral("2500"));

    // Choosing the banner file: its detection applies row 3 by itself, without a notice.
    choose(find<QComboBox>("splitFileCombo"), 0);
    ASSERT_TRUE(waitUntil([&] {
        return idle() && notifier->state().selectedSource && notifier->state().selectedSource->headerRow == 3;
    }, 10000));
    EXPECT_EQ(find<QLineEdit>("headerRowField")->text(), QStringLiteral("3"));
    EXPECT_EQ(notifier->state().currentTableData->headers, H({"Kode", "Nama", "Nilai"}));
    EXPECT_TRUE(noticeText(screen->window()).isEmpty());
}

// Holds the folder picker open until the test lets it answer.
class GatedFolderDialog final : public DialogBackend {
public:
    // Set by the test to let the picker answer. Until then chooseFolder() keeps sleeping in 5 ms
    // steps, and each sleep returns control to the event loop so the page stays usable.
    bool released = false;
    QString answer;
    // The folder the page offered as a starting point, kept so that the test can compare it with
    // the current output folder.
    std::optional<QString> startFolder;
    bool asked = false;

    QCoro::Task<QStringList> openFiles(QString, QStringList) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> chooseFolder(QString, std::optional<QString> start) override
    {
        asked = true;
        startFolder = start;
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return QString(answer); // a copy: the task would move a member away
    }
};

TEST_F(SplitScreenTest, TheFolderPickerKeepsWhatChangedWhileItWasOpen)
{
    open({salesPath});
    selectFile(0);
    auto gate = std::make_shared<GatedFolderDialog>();
    gate->answer = dir.file(QStringLiteral("elsewhere"));
    FileDialogs::setDialogBackend(gate);
    click(find<QPushButton>("pickFolderButton"));
    // The name must be typed only after the picker is really open, otherwise the two changes would
    // not overlap.
    ASSERT_TRUE(waitUntil([&] { return gate->asked; }));
    EXPECT_EQ(gate->startFolder, std::optional<QString>(outDir));
    auto* name = find<QLineEdit>("outputNameField");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Baru"));
    gate->released = true;
    ASSERT_TRUE(waitUntil([&] { return notifier->state().config.outputDirectory == gate->answer; }));
    // Both edits have to survive. A handler that kept a copy of the settings from before the
    // picker opened and wrote it back would lose "Baru". The one name field feeds both the file
    // name and the prefix.
    EXPECT_EQ(notifier->state().config.outputFileName, QStringLiteral("Baru"));
    EXPECT_EQ(notifier->state().config.filePrefix, QStringLiteral("Baru"));
    EXPECT_EQ(find<QLineEdit>("outputFolderField")->text(), gate->answer);
}

TEST_F(SplitScreenTest, ALongSplitShowsItsBusyStateAndTheWindowKeepsRunning)
{
    open({categoriesPath});
    selectFile(0);
    choose(find<QComboBox>("outputFormatCombo"), 3); // 5,000 separate CSV files
    // Counts timer ticks that arrive while the split is running. If the work blocked the interface
    // thread, no tick could be delivered in that time and the count would stay 0.
    int ticksWhileBusy = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ticksWhileBusy += notifier->state().isProcessing ? 1 : 0; });
    ticker.start(5);
    auto* button = find<QPushButton>("splitButton");
    QTest::mouseClick(button, Qt::LeftButton);
    // Checked without waiting: the busy state has to be set within the click itself, so that the
    // button is already disabled before another click can come in.
    ASSERT_TRUE(notifier->state().isProcessing);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Sedang Memproses Pemecahan Data..."));
    EXPECT_TRUE(find<QWidget>("splitSpinner")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return notifier->state().lastResult.has_value(); }, 60000));
    ticker.stop();
    EXPECT_TRUE(notifier->state().lastResult->success) << notifier->state().lastResult->message.toStdString();
    EXPECT_EQ(notifier->state().lastResult->outputFiles.size(), 5000);
    EXPECT_GT(ticksWhileBusy, 0); // the event loop ran while the files were written
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(find<QWidget>("splitSpinner")->isVisible());
}

TEST_F(SplitScreenTest, UseRowAndForcedDetection)
{
    const QString banner = dir.file(QStringLiteral("laporan.xlsx"));
    await(ExcelService().exportToExcelFile(
        banner, {table("Laporan", H({"LAPORAN BULANAN", "", ""}),
                       {{E(), E(), E()}, {T("Kode"), T("Nama"), T("Nilai")}, {T("A1"), T("Satu"), I(1)}, {T("A2"), T("Dua"), I(2)}})}));
    open({salesPath, banner});
    // The sales file's own detection is waited for first, so that the next wait can tell the
    // banner's result from it by isRow1Valid being false.
    ASSERT_TRUE(waitUntil([&] { return screen->headerDetectionResult().has_value() && idle(); }));
    auto* field = find<QLineEdit>("headerRowField");
    choose(find<QComboBox>("splitFileCombo"), 1);
    ASSERT_TRUE(waitUntil([&] {
        return idle() && screen->headerDetectionResult() && !screen->headerDetectionResult()->isRow1Valid
               && notifier->state().selectedSource->headerRow == 3;
    }, 10000));
    // A typed row: the banner's detection only advises.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().selectedSource->headerRow == 1; }));
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_EQ(find<QLabel>("detectionNoticeText")->text(),
              QStringLiteral("Baris 1 terindikasi kosong atau judul laporan. Header tabel terdeteksi di Baris 3."));
    auto* useRow = find<QPushButton>("useRowButton");
    ASSERT_TRUE(useRow->isVisible());
    EXPECT_EQ(useRow->text(), QStringLiteral("Gunakan Baris 3"));
    click(useRow);
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().currentTableData->headers == H({"Kode", "Nama", "Nilai"}); }));
    EXPECT_TRUE(noticeText(screen->window()).isEmpty());

    // A forced detection applies whatever the field holds and says so.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().selectedSource->headerRow == 1; }));
    click(find<QPushButton>("smartDetectButton"));
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().selectedSource->headerRow == 3; }, 10000));
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    EXPECT_EQ(noticeText(screen->window()), QStringLiteral("✨ Laporan: ✨ Baris 3 terdeteksi sebagai Header (3 kolom)"));
}

// Returns the file's whole content, or an empty array when it cannot be opened. The caller checks
// that the first reading is not empty, so two failed readings cannot pass as equal.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(SplitScreenTest, AWheelOverUnfocusedDropDownsChangesNeitherTheSettingsNorTheirFile)
{
    open({salesPath});
    selectFile(0);
    choose(find<QComboBox>("primaryColumnCombo"), 1); // Region
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().config.splitColumnName == QStringLiteral("Region"); }));
    // Writes pending settings out first, so that the bytes read next are final and a later
    // difference can only come from the wheel.
    await(notifier->flushPersist());
    const QString stored = dir.file(QStringLiteral("data/split_config.json"));
    const QByteArray storedBefore = bytesOf(stored);
    ASSERT_FALSE(storedBefore.isEmpty());
    const Json configBefore = notifier->state().config.toJson();
    const int scrolledBefore = find<QScrollArea>("splitScroll")->verticalScrollBar()->value();

    for (const char* name : {"primaryColumnCombo", "outputFormatCombo", "splitFileCombo", "splitSheetCombo"}) {
        auto* combo = find<QComboBox>(name);
        ASSERT_TRUE(combo->isVisible()) << name;
        const int index = combo->currentIndex();
        // The uneven sum is deliberate. A combo at index 1 that reacted would go to 0, back to 1
        // and on to 2, while one notch each way would end at 1 again and hide the change.
        for (int notches : {1, -1, -1})
            wheelOver(combo, notches);
        EXPECT_EQ(combo->currentIndex(), index) << name;
    }
    // Leaves time for a delayed reaction, such as a reload, before the settings are compared.
    QTest::qWait(50);
    EXPECT_TRUE(idle());
    await(notifier->flushPersist());
    EXPECT_EQ(notifier->state().config.toJson(), configBefore);
    EXPECT_EQ(bytesOf(stored), storedBefore);
    // The notches went to the page instead.
    EXPECT_GT(find<QScrollArea>("splitScroll")->verticalScrollBar()->value(), scrolledBefore);
}

TEST_F(SplitScreenTest, AnotherSourceGetsItsOwnHeaderRowAndTheNoticeSpeaksOfTheField)
{
    const QString banner = dir.file(QStringLiteral("laporan.xlsx"));
    await(ExcelService().exportToExcelFile(
        banner, {table("Laporan", H({"LAPORAN BULANAN", "", ""}),
                       {{E(), E(), E()}, {T("Kode"), T("Nama"), T("Nilai")}, {T("A1"), T("Satu"), I(1)}, {T("A2"), T("Dua"), I(2)}})}));
    open({banner, salesPath});
    // The banner file is shown first; its detection applies row 3 by itself.
    ASSERT_TRUE(waitUntil([&] {
        return idle() && notifier->state().selectedSource && notifier->state().selectedSource->headerRow == 3;
    }, 10000));
    auto* field = find<QLineEdit>("headerRowField");
    EXPECT_EQ(field->text(), QStringLiteral("3"));

    // The sales file does not inherit row 3: its own detection decides, and the notice is about row 1.
    choose(find<QComboBox>("splitFileCombo"), 1);
    ASSERT_TRUE(waitUntil([&] {
        const SplitState& st = notifier->state();
        return idle() && st.currentTableData && st.currentTableData->name == QStringLiteral("Data")
               && screen->headerDetectionResult() && screen->headerDetectionResult()->isRow1Valid;
    }, 10000));
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_EQ(notifier->state().selectedSource->headerRow, 1);
    EXPECT_EQ(notifier->state().currentTableData->headers, H({"No", "Region", "Produk", "Qty"}));
    EXPECT_TRUE(find<QLabel>("headerValidTick")->isVisible());
    EXPECT_EQ(find<QLabel>("detectionNoticeText")->text(), QStringLiteral("✨ Baris 1 terdeteksi sebagai Header (4 kolom)"));

    // A row the user types stays, and nothing calls it valid.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2"));
    // Row 2 of the sales sheet is its first data row. The choice is wrong for this table but is
    // the user's, so detection may only comment on it and offer row 1.
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().selectedSource->headerRow == 2; }));
    // The pause lets a late detection try to put row 1 back, which the next check would catch.
    QTest::qWait(30);
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    EXPECT_FALSE(find<QLabel>("headerValidTick")->isVisible());
    EXPECT_EQ(find<QLabel>("detectionNoticeText")->text(),
              QStringLiteral("Header diisi Baris 2, sedangkan deteksi menemukan header tabel di Baris 1."));
    EXPECT_EQ(find<QPushButton>("useRowButton")->text(), QStringLiteral("Gunakan Baris 1"));

    // Until the source changes: another sheet starts from its own row.
    choose(find<QComboBox>("splitSheetCombo"), 1);
    ASSERT_TRUE(waitUntil([&] {
        return idle() && notifier->state().currentTableData->name == QStringLiteral("Ringkas");
    }, 10000));
    QTest::qWait(30);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_EQ(notifier->state().selectedSource->headerRow, 1);
}

TEST_F(SplitScreenTest, AnotherSheetStartsWithAllOfItsColumns)
{
    open({salesPath});
    selectFile(0);
    // Qty exists only on the Data sheet. If the reduced list were carried over to Ringkas, it
    // would match Region at most and leave out Total.
    notifier->toggleOutputColumn(QStringLiteral("Qty"), false);
    EXPECT_EQ(notifier->state().config.selectedOutputColumns, H({"No", "Region", "Produk"}));
    choose(find<QComboBox>("splitSheetCombo"), 1);
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().currentTableData->name == QStringLiteral("Ringkas"); }));
    EXPECT_EQ(notifier->state().config.selectedOutputColumns, H({"Region", "Total"}));
    choose(find<QComboBox>("splitSheetCombo"), 0);
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().currentTableData->name == QStringLiteral("Data"); }));
    // Qty is selected again on return, so a column choice lasts only until the sheet changes and
    // is not remembered per sheet.
    EXPECT_EQ(notifier->state().config.selectedOutputColumns, H({"No", "Region", "Produk", "Qty"}));
}

// ---- screenshots ----

TEST_F(SplitScreenTest, Screenshots)
{
    open({salesPath, categoriesPath});
    selectFile(0);
    choose(find<QComboBox>("primaryColumnCombo"), 1);
    ASSERT_TRUE(waitUntil([&] { return idle() && notifier->state().categories.size() == 3; }));
    // A relative path, so the images land under the directory the test is run from. They are not
    // compared with anything: a test run fails only if an image cannot be saved.
    const QString out = QStringLiteral("screenshots");
    QDir().mkpath(out);
    const char* modes[] = {"category", "rows", "workbook"};
    // Two themes, two languages and three modes give twelve images, with names such as
    // split_rows_dark_en.png. The theme is set for the whole application, while the language
    // belongs to this scope.
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        for (const AppLanguage language : {AppLanguage::id, AppLanguage::en}) {
            await(languageProvider(*scope).setLanguage(language));
            for (int m = 0; m < 3; ++m) {
                QTest::mouseClick(screen->findChild<SplitModeTab*>(QStringLiteral("splitModeTab_%1").arg(m)), Qt::LeftButton);
                if (m == 0)
                    find<QWidget>("columnToggle")->setProperty("checked", true);
                // Lets the page settle after the theme, language and mode changes, so that the
                // image does not catch it halfway.
                QTest::qWait(260);
                QWidget* content = find<QWidget>("splitContent");
                const QString path = QStringLiteral("%1/split_%2_%3_%4.png")
                                         .arg(out, QString::fromLatin1(modes[m]), dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              language == AppLanguage::id ? QStringLiteral("id") : QStringLiteral("en"));
                EXPECT_TRUE(content->grab().save(path));
                std::printf("wrote %s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
            }
        }
    }
    // The result area after a run.
    await(languageProvider(*scope).setLanguage(AppLanguage::id));
    AppTheme::apply(AppTheme::light());
    // The loop ends in workbook mode with the dark theme and English. Mode 0 brings back the split
    // by region, and the resets above make the image match its file name.
    QTest::mouseClick(screen->findChild<SplitModeTab*>(QStringLiteral("splitModeTab_0")), Qt::LeftButton);
    ASSERT_TRUE(runSplit().success);
    QTest::qWait(100);
    EXPECT_TRUE(find<QWidget>("splitContent")->grab().save(out + QStringLiteral("/split_result_light_id.png")));
}

} // namespace
} // namespace vorda
