/*
 * Runs the merge page end to end: files are dropped or set as sources, sheets are chosen, merged
 * and edited, and the outcome is read from the widgets, the notifier state and the files on disk.
 * The fixture writes two workbooks into a temporary folder and start() builds a provider scope
 * with a visible MergeScreen on top. Reads, saves and merges finish later and the page follows the
 * state a turn behind, so steps are parted by settle(), waitUntil() or a short qWait(). Calling
 * start() again over the same folder plays a restart, with whatever was stored there before.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/excel_service.h"
#include "core/services/storage_service.h"
#include "core/widgets/data_table_preview_widget.h"
#include "core/widgets/result_card.h"
#include "core/widgets/spinner_widget.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/merge/presentation/add_sheet_dialog.h"
#include "features/merge/presentation/join_setup_panel.h"
#include "features/merge/presentation/merge_output_cards.h"
#include "features/merge/presentation/merge_page_widgets.h"
#include "features/merge/presentation/merge_screen.h"
#include "features/merge/presentation/merge_source_sections.h"
#include "features/merge/providers/merge_two_sheets_provider.h"
#include "features/page_test_support.h"
#include "../merge/output_probe.h"
#include "merge_page_support.h"
#include "support/await.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"

using namespace vorda;
using vorda::test::row;
using vorda::test::waitUntil;

namespace {

// Two real workbooks read by the real reader: monthly sales (one sheet under a
// report banner) and a customer list to join with.
class MergePageTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the window first, then the scope, and this folder
    // last, so the files outlive the providers and widgets that work on them.
    test::TempDir dir;
    test::FakeDialogs desktop;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its Qt parent. start() replaces it, so a widget pointer taken
    // from the earlier screen must not be used afterwards.
    MergeScreen* screen = nullptr;
    QString sales;
    QString customers;
    // Page numbers passed to the screen's navigation callback, in order. start() does not clear
    // the list.
    QList<int> navigations;

    void SetUp() override
    {
        // Later counts rest on this data: Januari has 4 data rows, Februari 3 and Laporan 3, 10 in
        // all with the IDs 1 to 10. In Laporan two banner rows and an empty row come first, so its
        // header is in row 4.
        sales = dir.write(
            QStringLiteral("Penjualan.XLSX"),
            test::makeWorkbook(
                {{QStringLiteral("Januari"),
                  test::sheetXml({row({"ID", "Nama", "Kota"}), row({"1", "Ani", "Bandung"}), row({"2", "Budi", "Medan"}),
                                  row({"3", "Citra", "Bogor"}), row({"4", "Dedi", "Solo"})})},
                 {QStringLiteral("Februari"),
                  test::sheetXml({row({"ID", "Nama", "Kota"}), row({"5", "Eka", "Depok"}), row({"6", "Fajar", "Bekasi"}),
                                  row({"7", "Gita", "Bandung"})})},
                 {QStringLiteral("Laporan"),
                  test::sheetXml({row({"LAPORAN PENJUALAN CABANG 2026"}), row({"Periode: Maret 2026"}), row({}),
                                  row({"ID", "Nama", "Kota"}), row({"8", "Hana", "Medan"}), row({"9", "Indra", "Solo"}),
                                  row({"10", "Joko", "Bogor"})})}}));
        // Shares the column name "Kota" with the sales sheets but calls its key "Customer_ID", so
        // matching by name and choosing by hand lead to different keys. IDs 8 and 9 also occur in
        // Laporan, and 1 in Januari.
        customers = dir.write(
            QStringLiteral("pelanggan.xlsx"),
            test::makeWorkbook({{QStringLiteral("Pelanggan"),
                                 test::sheetXml({row({"Customer_ID", "Kota", "Segmen"}), row({"1", "Bandung", "Gold"}),
                                                 row({"8", "Medan", "Silver"}), row({"9", "Solo", "Gold"})})}}));
        QDir().mkpath(dir.file(QStringLiteral("out")));
        start();
    }

    void start()
    {
        // The order matters: the screen was given a reference to the scope, so the window goes
        // before the scope does. The new scope reads the same data directory, which is what makes
        // a second call a restart.
        screen = nullptr;
        window.reset();
        scope.reset();
        scope = std::make_unique<ProviderScope>(ScopeOptions{.dataDirectory = dir.path()});
        window = std::make_unique<QWidget>();
        window->resize(1280, 1000);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new MergeScreen(*scope, [this](int page) { navigations.append(page); }, window.get());
        layout->addWidget(screen);
        // isVisible() is true only when all ancestors are shown, so the visibility checks need a
        // window that is really on screen.
        window->show();
        // A time-out here leaves start() only. In SetUp() it also keeps the test body from
        // running, but a test that calls start() itself goes on to its next line.
        ASSERT_TRUE(waitUntil([&] {
            return !workspaceFilesProvider(*scope).isRestoring() && !workspaceFilesProvider(*scope).state().isLoading
                   && settled();
        }));
    }

    MergeTwoSheetsNotifier& merge() { return mergeTwoSheetsProvider(*scope); }
    const MergeTwoSheetsState& state() { return merge().state(); }
    // True when no restore, no preview load and no pending preview is left in the merge notifier.
    // It says nothing about the workspace provider, which start() checks separately.
    bool settled() { return !merge().isRestoring() && !state().isLoadingPreview && !merge().isPreviewPending(); }
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
        QTest::qWait(20); // the page rebuilds on the next turn
    }

    // Searched anew on each call, so nullptr means that no such dialog exists under the window;
    // the tests use this to see that it has closed.
    AddSheetDialog* dialog() { return window->findChild<AddSheetDialog*>(QStringLiteral("addSheetDialog")); }
    // Needs an open dialog and the exact sheet name. The result is nullptr for an unknown name,
    // and the callers click it without a check.
    QCheckBox* sheetBox(const char* name)
    {
        for (QCheckBox* box : dialog()->sheetBoxes())
            if (box->text() == QString::fromUtf8(name))
                return box;
        return nullptr;
    }
    // Gives each source as name@headerRow in config order, for example "Laporan@4", so one
    // comparison covers the choice, the order and the header row.
    QStringList sourceNames()
    {
        QStringList out;
        for (const auto& s : state().config.sources)
            out.append(s.sheetName + QLatin1Char('@') + QString::number(s.headerRow));
        return out;
    }
    // Call it while the empty page is showing, since that is the drop target. The sales workbook
    // is dropped first and later steps count on it being file 0, with the customer list as file 1.
    void loadBothWorkbooks()
    {
        test::dragFilesOnto(screen->emptyPage(), {sales, customers});
        ASSERT_TRUE(waitUntil([&] { return workspaceFilesProvider(*scope).state().fileCount() == 2; }));
        QTest::qWait(20);
    }
};

TEST_F(MergePageTest, EmptyPageLeadsToTheFilesAndTakesDroppedWorkbooks)
{
    EXPECT_TRUE(screen->isShowingEmptyPage());
    const QStringList texts = test::visibleTexts(screen);
    EXPECT_TRUE(texts.contains(QStringLiteral("Belum Ada Berkas Excel yang Diunggah")));
    QTest::mouseClick(screen->emptyPageButton(), Qt::LeftButton);
    EXPECT_EQ(navigations, QList<int>{0});

    const QString notes = dir.write(QStringLiteral("catatan.txt"), "bukan sheet");
    // Without the drop the drag stays over the page, which gives time to look at the overlay.
    test::dragFilesOnto(screen->emptyPage(), {notes}, false);
    EXPECT_TRUE(screen->isDragging());
    EXPECT_TRUE(screen->dragOverlay()->isVisible());
    EXPECT_TRUE(test::visibleTexts(screen).contains(
        QStringLiteral("Lepaskan berkas Excel / CSV di sini untuk langsung digabungkan")));
    // A refused file must still end the drag state, so the overlay is checked as well as the file
    // count.
    test::dragFilesOnto(screen->emptyPage(), {notes});
    EXPECT_FALSE(screen->isDragging());
    // Nothing signals that a file was ignored, so the test waits a fixed time and then checks that
    // the count is still 0.
    QTest::qWait(50);
    EXPECT_EQ(workspaceFilesProvider(*scope).state().fileCount(), 0) << "only workbooks and CSV files are taken";

    loadBothWorkbooks();
    EXPECT_FALSE(screen->isShowingEmptyPage());
    EXPECT_TRUE(state().config.sources.isEmpty()) << "dropped files go to the workspace only";
    EXPECT_EQ(screen->manageFilesButton()->text(), QStringLiteral("Kelola Berkas (2)"));
    QTest::mouseClick(screen->manageFilesButton(), Qt::LeftButton);
    // The second 0 comes from the manage-files button; the first was recorded by the button of the
    // empty page.
    EXPECT_EQ(navigations, (QList<int>{0, 0}));
    EXPECT_FALSE(screen->mergeButton()->isEnabled());
    EXPECT_EQ(screen->summaryText(), QStringLiteral("0 Sheet • Estimasi 0 Baris"));
}

// The empty page depends on the workspace files, not on the merge sources. Here one source is
// restored and its sheet is read from disk, yet the workspace holds no file and the page stays
// empty.
TEST_F(MergePageTest, RestoredSourcesWithAnEmptyWorkspaceShowTheEmptyPage)
{
    dir.write(QStringLiteral("merge_config.json"),
              QStringLiteral(R"({"sources":[{"filePath":"%1","fileName":"Penjualan.XLSX","sheetName":"Januari","headerRow":1}],)"
                             R"("outputFileName":"Rekap_Maret"})")
                  .arg(sales)
                  .toUtf8());
    // SetUp() has already started once without this config, so a second start is needed to restore
    // from it.
    start();
    EXPECT_EQ(state().config.sources.size(), 1);
    EXPECT_EQ(state().loadedSheetsData.size(), 1);
    EXPECT_TRUE(screen->isShowingEmptyPage());
    // the restored name reached the field although the page was built first
    EXPECT_EQ(screen->fileNameField()->text(), QStringLiteral("Rekap_Maret"));
}

// One long run in which each part builds on the state the part before it left: the sources from
// the dialog feed the three modes, the join changes source 2, and the merge needs it put back.
TEST_F(MergePageTest, ThreeSheetsThroughTheDialogThreeModesAJoinAndARunThatRestarts)
{
    loadBothWorkbooks();

    // ---- the add-sheet dialog: banner detection, then two more sheets
    QTest::mouseClick(screen->appendSection()->addButton(), Qt::LeftButton);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->fileBox()->count(), 2);
    EXPECT_EQ(dialog()->fileBox()->itemText(0), QStringLiteral("Penjualan.XLSX  (3 sheet)"));
    EXPECT_EQ(dialog()->tickedSheets(), QStringList{QStringLiteral("Januari")});
    // Header detection runs in the background, so the mark is meaningful only after isDetecting()
    // has turned false.
    ASSERT_TRUE(waitUntil([&] { return !dialog()->isDetecting() && dialog()->validMark()->isVisible(); }));
    EXPECT_EQ(dialog()->validMark()->toolTip(), QStringLiteral("✅ Header Valid (3 Kolom)"));
    // Januari is unticked first, which leaves Laporan as the one ticked sheet and so the one the
    // header row field speaks for.
    sheetBox("Januari")->click();
    sheetBox("Laporan")->click();
    ASSERT_TRUE(waitUntil([&] { return dialog()->bannerNotice()->isVisible(); }));
    // Rows count from 1 and the empty one counts too: banner 1, period 2, empty 3, header 4.
    EXPECT_EQ(dialog()->headerRowField()->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog()->bannerText()->text(),
              QStringLiteral("Baris 1 terindikasi kosong atau judul laporan. Header tabel terdeteksi di Baris 4."));
    EXPECT_EQ(dialog()->useRowButton()->text(), QStringLiteral("Gunakan Baris 4"));
    // Typing a wrong row by hand first proves that the button really puts the detected 4 back.
    dialog()->headerRowField()->selectAll();
    QTest::keyClicks(dialog()->headerRowField(), QStringLiteral("1"));
    QTest::mouseClick(dialog()->useRowButton(), Qt::LeftButton);
    EXPECT_EQ(dialog()->headerRowField()->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog()->addButton()->text(), QStringLiteral("Tambahkan"));
    QTest::mouseClick(dialog()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));

    QTest::mouseClick(screen->appendSection()->addButton(), Qt::LeftButton);
    ASSERT_NE(dialog(), nullptr);
    // The new dialog again starts with Januari ticked, so this one click makes two sheets and the
    // button names the number.
    sheetBox("Februari")->click();
    EXPECT_EQ(dialog()->addButton()->text(), QStringLiteral("Tambahkan 2 Sheet"));
    QTest::mouseClick(dialog()->addButton(), Qt::LeftButton);
    settle();
    // Sources stay in the order they were added, each with its own header row: Laporan keeps 4 and
    // the two others have 1.
    EXPECT_EQ(sourceNames(), (QStringList{QStringLiteral("Laporan@4"), QStringLiteral("Januari@1"),
                                          QStringLiteral("Februari@1")}));
    ASSERT_EQ(state().loadedSheetsData.size(), 3);
    EXPECT_EQ(state().loadedSheetsData.at(0).headers, (QStringList{QStringLiteral("ID"), QStringLiteral("Nama"),
                                                                   QStringLiteral("Kota")}));

    // ---- append section and action bar
    EXPECT_EQ(screen->appendSection()->removeButtons().size(), 3);
    EXPECT_TRUE(screen->appendSection()->comparisonBox()->isVisible());
    // 3 rows from Laporan, 4 from Januari and 3 from Februari make 10.
    EXPECT_EQ(screen->summaryText(), QStringLiteral("3 Sheet • Estimasi 10 Baris"));
    EXPECT_EQ(screen->mergeButton()->text(), QStringLiteral("Gabungkan (3 Sheet) Sekarang"));
    EXPECT_TRUE(screen->mergeButton()->isEnabled());
    EXPECT_EQ(screen->formatChip()->text(), QStringLiteral("XLSX"));
    EXPECT_TRUE(screen->previewCard()->isVisible());
    // Five columns because the merge puts Source_File and Source_Sheet before ID, Nama and Kota.
    EXPECT_EQ(screen->previewCard()->card()->subtitleText(),
              QStringLiteral("Total: 10 baris • 5 kolom (dari 10 baris sumber)"));

    // ---- the three modes
    QTest::mouseClick(screen->modeTabs().at(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->batchSection()->isVisible(); }));
    EXPECT_FALSE(screen->appendSection()->isVisible());
    EXPECT_EQ(screen->batchSection()->infoText()->text(), QStringLiteral("Saat ini terpilih 3 sheet untuk dikonsolidasikan."));
    // Counts the whole workspace, not the current sources: 3 sheets in the sales workbook and 1 in
    // the customer list.
    EXPECT_EQ(screen->batchSection()->workspaceButton()->text(), QStringLiteral("Pilih Semua Sheet di Seluruh Berkas (4 Sheet)"));
    EXPECT_TRUE(screen->modeTabs().at(2)->isSelected());

    QTest::mouseClick(screen->modeTabs().at(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->joinSection()->isVisible(); }));
    JoinSetupPanel* join = screen->joinSection();
    // keys chosen by the panel from the most similar names, after the frame
    ASSERT_TRUE(waitUntil([&] { return state().config.joinConfig.primaryKey1 == QStringLiteral("ID"); }));
    EXPECT_EQ(state().config.joinConfig.primaryKey2, QStringLiteral("ID"));
    EXPECT_EQ(join->matchBadge()->text(), QStringLiteral("✨ Kecocokan 100%"));
    // A join works on the first two sources. Februari stays in the list as the third and is there
    // again for the append below.
    EXPECT_EQ(screen->summaryText(), QStringLiteral("Laporan ⇄ Januari"));
    EXPECT_EQ(screen->mergeButton()->text(), QStringLiteral("Jalankan Relasi / VLOOKUP Join"));

    // smart detection on Sheet 1 stores the detected row and says so
    QTest::mouseClick(join->sheet1Card()->detectButton(), Qt::LeftButton);
    QLabel* notice = nullptr;
    // The assignment inside the condition keeps the label from the very poll that found it. The
    // search starts at the window, as the notice need not be a child of the screen.
    ASSERT_TRUE(waitUntil([&] { return (notice = window->findChild<QLabel*>(QStringLiteral("noticeText"))) != nullptr; }));
    EXPECT_EQ(notice->text(), QStringLiteral("✨ Laporan: ✨ Baris 4 terdeteksi sebagai Header (3 kolom)"));
    settle();
    EXPECT_EQ(sourceNames().at(0), QStringLiteral("Laporan@4"));

    // Sheet 2 from the customer list: key 1 stays, key 2 follows the best pair
    emit join->sheet2Card()->fileBox()->activated(1);
    settle();
    // "Kota" occurs in both sheets and is the closest pair of names. Key 2 moves to it while key 1
    // stays at "ID", so the keys need not be a matching pair at this point.
    ASSERT_TRUE(waitUntil([&] { return state().config.joinConfig.primaryKey2 == QStringLiteral("Kota"); }));
    EXPECT_EQ(state().config.sources.at(1).sheetName, QStringLiteral("Pelanggan"));
    EXPECT_EQ(state().config.joinConfig.primaryKey1, QStringLiteral("ID"));
    QTest::qWait(20);
    EXPECT_EQ(join->sheet2Card()->keyBox()->currentText(), QStringLiteral("Kota"));
    // Index 0 is "Customer_ID", the first column of Pelanggan.
    emit join->sheet2Card()->keyBox()->activated(0);
    ASSERT_TRUE(waitUntil([&] { return state().config.joinConfig.primaryKey2 == QStringLiteral("Customer_ID"); }));

    // lookup columns: deselect one of the three
    ASSERT_TRUE(waitUntil([&] { return join->columnChips().size() == 3 && join->columnChips().at(2)->isVisible(); }));
    // The third chip is "Segmen"; switching it off leaves the two other columns as the stored
    // selection.
    join->columnChips().at(2)->click();
    ASSERT_TRUE(waitUntil([&] {
        return state().config.joinConfig.selectedColumnsFromSheet2
               == QStringList({QStringLiteral("Customer_ID"), QStringLiteral("Kota")});
    }));
    QTest::qWait(20);
    EXPECT_FALSE(join->columnChips().at(2)->isChecked());

    // swap both ways
    ASSERT_TRUE(join->swapButton()->isEnabled());
    QTest::mouseClick(join->swapButton(), Qt::LeftButton);
    settle();
    // The swap has to move sheet, header row and key together: Laporan takes its row 4 and the key
    // "ID" along to the second place.
    EXPECT_EQ(sourceNames().mid(0, 2), (QStringList{QStringLiteral("Pelanggan@1"), QStringLiteral("Laporan@4")}));
    EXPECT_EQ(state().config.joinConfig.primaryKey1, QStringLiteral("Customer_ID"));
    EXPECT_EQ(state().config.joinConfig.primaryKey2, QStringLiteral("ID"));
    ASSERT_TRUE(state().sheet1Data());
    EXPECT_EQ(state().sheet1Data()->name, QStringLiteral("Pelanggan"));
    EXPECT_EQ(join->sheet1Card()->fileBox()->currentIndex(), 1);
    // A second swap must give back the starting state, which the following steps build on.
    QTest::mouseClick(join->swapButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(state().sheet1Data()->name, QStringLiteral("Laporan"));
    EXPECT_EQ(state().config.joinConfig.primaryKey1, QStringLiteral("ID"));
    ASSERT_TRUE(state().previewTable);
    EXPECT_TRUE(state().canMerge());

    // ---- back to append and run into the temporary folder
    QTest::mouseClick(screen->modeTabs().at(0), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->appendSection()->isVisible(); }));
    // The join had put Pelanggan in the place of Januari. With Januari back as source 2, the
    // append again has three sales sheets and 10 rows.
    merge().selectSource2(SheetSourceConfig{sales, QStringLiteral("Penjualan.XLSX"), QStringLiteral("Januari"), 1});
    settle();
    QTest::mouseClick(screen->destinationCard()->card()->header(), Qt::LeftButton);
    EXPECT_TRUE(screen->destinationCard()->card()->isExpanded());
    // The answer is queued before the click, because the fake dialog has to find it when the
    // button asks for a folder.
    desktop.dialogs().folderAnswers.push_back(dir.file(QStringLiteral("out")));
    QTest::mouseClick(screen->destinationCard()->folderButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state().config.outputDirectory == dir.file(QStringLiteral("out")); }));
    screen->fileNameField()->selectAll();
    QTest::keyClicks(screen->fileNameField(), QStringLiteral("  Laporan Gabungan "));
    // The stored name is trimmed while the field keeps the spaces as typed. Writing the trimmed
    // text back would disturb someone still typing.
    EXPECT_EQ(state().config.outputFileName, QStringLiteral("Laporan Gabungan"));
    QTest::qWait(20);
    EXPECT_EQ(screen->fileNameField()->text(), QStringLiteral("  Laporan Gabungan ")) << "typing is never rewritten";
    EXPECT_EQ(screen->outputNameLabel()->text(), QStringLiteral("Laporan Gabungan.xlsx"));
    EXPECT_EQ(screen->destinationCard()->card()->subtitleText(),
              QStringLiteral("Excel (.xlsx) • Sheet: Merged_Result • Laporan Gabungan.xlsx"));

    ASSERT_TRUE(screen->mergeButton()->isEnabled());
    // The user scrolled down to the button; the result card appears at the
    // top and is brought into view.
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("mergeScroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Guards the scroll check below: on a page that fits its viewport, the card would be in view
    // without any scrolling.
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
    QTest::mouseClick(screen->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state().lastResult.has_value(); }, 10000));
    QTest::qWait(30);
    ASSERT_TRUE(state().lastResult->success) << state().lastResult->message.toStdString();
    ASSERT_TRUE(screen->resultCard()->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        // Maps the card into viewport coordinates. It is enough that its top left corner is in
        // view, since the card may reach below the edge.
        const QRect card(screen->resultCard()->mapTo(scroll->viewport(), QPoint()), screen->resultCard()->size());
        return scroll->viewport()->rect().contains(card.topLeft());
    }));
    const QString output = dir.file(QStringLiteral("out/Laporan Gabungan.xlsx"));
    EXPECT_EQ(screen->resultCard()->messageText(),
              QStringLiteral("Berhasil menggabungkan 3 sheet (diekspor ke \"Laporan Gabungan.xlsx\", 10 baris data)."));
    EXPECT_TRUE(screen->openResultButton()->isVisible());
    QTest::mouseClick(screen->resultCard()->openFolderButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.shell().shownFolders, QStringList{dir.file(QStringLiteral("out"))});

    // read back by an independent reader
    if (test::probeAvailable()) {
        const nlohmann::json book = test::probe(QStringLiteral("xlsx"), output);
        ASSERT_TRUE(book.is_array()) << book.dump();
        const auto& sheet = book.at(0);
        EXPECT_EQ(sheet["name"], "Merged_Result");
        const auto& rows = sheet["rows"];
        // One header row and 10 data rows.
        ASSERT_EQ(rows.size(), 11u);
        EXPECT_EQ(rows[0], nlohmann::json({"Source_File", "Source_Sheet", "ID", "Nama", "Kota"}));
        // The 8 is a number, not a text, because sheetXml() writes digits as number cells and the
        // merge has to keep that type.
        EXPECT_EQ(rows[1], nlohmann::json({"Penjualan.XLSX", "Laporan", 8, "Hana", "Medan"}));
        // Laporan fills rows 1 to 3, so Januari starts at row 4 and Februari at row 8; the fill
        // checks use the same borders.
        EXPECT_EQ(rows[4], nlohmann::json({"Penjualan.XLSX", "Januari", 1, "Ani", "Bandung"}));
        EXPECT_EQ(rows[10], nlohmann::json({"Penjualan.XLSX", "Februari", 7, "Gita", "Bandung"}));
        // one colour per source
        EXPECT_EQ(sheet["fills"][1][0], sheet["fills"][3][0]);
        EXPECT_NE(sheet["fills"][1][0], sheet["fills"][4][0]);
        EXPECT_NE(sheet["fills"][4][0], sheet["fills"][8][0]);
    } else {
        // A missing reader fails the test rather than skipping it, so the written workbook cannot
        // go unchecked unnoticed.
        ADD_FAILURE() << "python3-openpyxl is missing (scripts/setup installs it)";
    }

    // the result opens in the editor at its first sheet
    QTest::mouseClick(screen->openResultButton(), Qt::LeftButton);
    ExcelEditorDialog* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = test::openDialog<ExcelEditorDialog>("excelEditorDialog")) != nullptr; }));
    EXPECT_EQ(editor->file().filePath, output);
    EXPECT_EQ(editor->sheetIndex(), 0);
    editor->close();
    QTest::qWait(20);

    // closing the card clears the result
    QTest::mouseClick(screen->resultCard()->closeButton(), Qt::LeftButton);
    // isVisibleTo() asks about the card itself within the screen, whatever the state of the window
    // around it.
    ASSERT_TRUE(waitUntil([&] { return !screen->resultCard()->isVisibleTo(screen); }));
    EXPECT_FALSE(state().lastResult);

    // ---- a restart brings back the saved names and sources
    start();
    ASSERT_TRUE(waitUntil([&] { return workspaceFilesProvider(*scope).state().fileCount() == 2; }));
    settle();
    EXPECT_EQ(screen->fileNameField()->text(), QStringLiteral("Laporan Gabungan"));
    EXPECT_EQ(screen->outputNameLabel()->text(), QStringLiteral("Laporan Gabungan.xlsx"));
    EXPECT_EQ(screen->destinationCard()->card()->subtitleText(),
              QStringLiteral("Excel (.xlsx) • Sheet: Merged_Result • Laporan Gabungan.xlsx"));
    // The stored config holds only the choice of sheets; their data is read again from the
    // workbooks.
    EXPECT_EQ(state().loadedSheetsData.size(), 3);
    EXPECT_EQ(screen->appendSection()->removeButtons().size(), 3);
}

// Gives an empty array for a file that cannot be opened, the same as for an empty one, so the
// caller first waits until the file exists.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(MergePageTest, AWheelOverTheUnfocusedKeyDropDownChangesNeitherTheKeyNorTheStoredSettings)
{
    loadBothWorkbooks();
    QTest::mouseClick(screen->modeTabs().at(1), Qt::LeftButton);
    // Awaited one after the other, so that source 1 is in place before source 2 is set.
    test::await(merge().selectSource1(SheetSourceConfig{sales, QStringLiteral("Penjualan.XLSX"), QStringLiteral("Januari"), 1}));
    test::await(merge().selectSource2(SheetSourceConfig{customers, QStringLiteral("pelanggan.xlsx"), QStringLiteral("Pelanggan"), 1}));
    settle();
    // The panel picks the keys by itself once both sheets are loaded. That changes the config
    // again, hence the second settle().
    ASSERT_TRUE(waitUntil([&] { return !state().config.joinConfig.primaryKey2.isEmpty(); }));
    settle();
    QComboBox* key = screen->joinSection()->sheet2Card()->keyBox();
    ASSERT_TRUE(waitUntil([&] { return key->isVisible() && key->count() == 3; }));
    const QString stored = StorageService(dir.path())._getFile(MergeTwoSheetsNotifier::configFileName);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(stored); }));
    // Gives a save that is still under way time to reach the disk; landing later, it would look
    // like a change made by the wheel.
    QTest::qWait(100);
    const QByteArray storedBefore = bytesOf(stored);
    const QString keyBefore = state().config.joinConfig.primaryKey2;
    const int indexBefore = key->currentIndex();

    // Turns in both directions, and one more one way than the other, so that the steps do not
    // simply cancel out.
    for (int notches : {-1, 1, 1})
        test::wheelOver(key, notches);
    // An unwanted change could come late, so the test waits before comparing.
    QTest::qWait(100);
    EXPECT_EQ(key->currentIndex(), indexBefore);
    EXPECT_EQ(state().config.joinConfig.primaryKey2, keyBefore);
    EXPECT_EQ(bytesOf(stored), storedBefore);
}

TEST_F(MergePageTest, TheBatchEditButtonOpensTheNewestSavedContentAndItsSaveKeepsIt)
{
    loadBothWorkbooks();
    QTest::mouseClick(screen->modeTabs().at(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->batchSection()->isVisible(); }));
    auto& workspace = workspaceFilesProvider(*scope);
    // EXPECT is used because ASSERT cannot return from a lambda that yields a value. On a time-out
    // the result is nullptr and the caller's ASSERT_NE stops the test.
    const auto waitForEditor = [] {
        ExcelEditorDialog* editor = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (editor = test::openDialog<ExcelEditorDialog>("excelEditorDialog")) != nullptr; }));
        return editor;
    };
    // Waits until the dialog is really gone; otherwise the next waitForEditor() could find the old
    // one.
    const auto closeEditor = [](ExcelEditorDialog* editor) {
        editor->close();
        EXPECT_TRUE(waitUntil([] { return test::openDialog<ExcelEditorDialog>("excelEditorDialog") == nullptr; }));
    };
    // Two saves of the file, each opened from the workspace as the file manager opens it.
    for (const auto& [rowIndex, text] : {std::pair{0, "Ana"}, std::pair{1, "Bude"}}) {
        // The file is taken from the workspace state anew on each pass, so the second editor
        // starts from what the first one saved. An outdated copy would write "Ani" back over
        // "Ana".
        ExcelEditorDialog::show(window.get(), *scope, workspace.state().files.at(0), 0);
        ExcelEditorDialog* editor = waitForEditor();
        ASSERT_NE(editor, nullptr);
        // Row 0 is the first row below the header and column 1 is "Nama", so the first pass turns
        // "Ani" into "Ana".
        editor->notifier().updateCell(rowIndex, 1, QString::fromUtf8(text));
        ASSERT_TRUE(test::await(editor->notifier().saveChanges(*scope)));
        closeEditor(editor);
    }
    QTest::qWait(30);

    ASSERT_FALSE(screen->batchSection()->fileEditButtons().isEmpty());
    // The batch section has its own way to the editor, so it is checked separately that it hands
    // over the newest content.
    QTest::mouseClick(screen->batchSection()->fileEditButtons().at(0), Qt::LeftButton);
    ExcelEditorDialog* editor = waitForEditor();
    ASSERT_NE(editor, nullptr);
    const TableData& shown = editor->state().file.sheets.at(0);
    EXPECT_EQ(shown.rows.at(0).at(1).toText(), QStringLiteral("Ana"));
    EXPECT_EQ(shown.rows.at(1).at(1).toText(), QStringLiteral("Bude"));
    // A third edit through this editor shows whether its save keeps the two earlier ones.
    editor->notifier().updateCell(2, 1, QStringLiteral("Cita"));
    ASSERT_TRUE(test::await(editor->notifier().saveChanges(*scope)));
    closeEditor(editor);

    // Read from disk by a new service, so the check does not lean on what the workspace or the
    // editor holds in memory.
    const ParsedFileModel onDisk = test::await(ExcelService().readFile(sales));
    const TableData& januari = onDisk.sheets.at(0);
    EXPECT_EQ(januari.rows.at(0).at(1).toText(), QStringLiteral("Ana"));
    EXPECT_EQ(januari.rows.at(1).at(1).toText(), QStringLiteral("Bude"));
    EXPECT_EQ(januari.rows.at(2).at(1).toText(), QStringLiteral("Cita"));
}

// The same unreadable source is met in three ways: with too few readable sheets the button is off,
// an append fails as a whole, and a batch run skips the source and reports it.
TEST_F(MergePageTest, AVanishedSourceIsNamedByTheDisabledButtonTheFailedRunAndTheBatchResult)
{
    const QString gone = dir.file(QStringLiteral("Hapus.xlsx"));
    ASSERT_TRUE(QFile::copy(sales, gone));
    test::dragFilesOnto(screen->emptyPage(), {sales, gone});
    ASSERT_TRUE(waitUntil([&] { return workspaceFilesProvider(*scope).state().fileCount() == 2; }));
    merge().updateConfig(state().config.copyWith({.outputDirectory = dir.file(QStringLiteral("out"))}));
    test::await(merge().addSourceSheet(SheetSourceConfig{gone, QStringLiteral("Hapus.xlsx"), QStringLiteral("Januari"), 1}));
    test::await(merge().addSourceSheet(SheetSourceConfig{sales, QStringLiteral("Penjualan.XLSX"), QStringLiteral("Januari"), 1}));
    // The file is removed only after it was added as a source. The reload then makes the notifier
    // find out that it is gone.
    ASSERT_TRUE(QFile::remove(gone));
    test::await(merge().reloadAllSheets());
    settle();

    // Two sources, one gone: the button is off and says why.
    EXPECT_FALSE(screen->mergeButton()->isEnabled());
    EXPECT_TRUE(screen->mergeButton()->toolTip().contains(QStringLiteral("Hapus.xlsx ➔ Januari")))
        << screen->mergeButton()->toolTip().toStdString();
    // Two sources are listed but one can be read, and the minimum of 2 counts readable sheets.
    EXPECT_TRUE(screen->mergeButton()->toolTip().contains(QStringLiteral("Pilih minimal 2 sheet yang dapat dibaca")));

    // With a third source the append runs only to say which source it could not read.
    test::await(merge().addSourceSheet(SheetSourceConfig{sales, QStringLiteral("Penjualan.XLSX"), QStringLiteral("Februari"), 1}));
    settle();
    // Januari and Februari of the sales workbook are readable now, which meets the minimum
    // although the vanished source is still listed.
    ASSERT_TRUE(screen->mergeButton()->isEnabled());
    QTest::mouseClick(screen->mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state().lastResult.has_value(); }, 10000));
    QTest::qWait(30);
    EXPECT_FALSE(state().lastResult->success);
    EXPECT_TRUE(screen->resultCard()->isVisible());
    EXPECT_TRUE(screen->resultCard()->messageText().contains(QStringLiteral("Hapus.xlsx ➔ Januari (berkas tidak ditemukan: ") + gone))
        << screen->resultCard()->messageText().toStdString();
    // No file name was set in this test, so the default name is the one to look for. A failed
    // append must leave no partial output behind.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("out/Merged_Master_Data.xlsx"))));

    // A batch consolidation goes on with the rest and names what it skipped.
    QTest::mouseClick(screen->modeTabs().at(2), Qt::LeftButton);
    settle();
    QTest::mouseClick(screen->mergeButton(), Qt::LeftButton);
    // The failed append result may still be there, so waiting for any result could end at once;
    // the condition asks for a successful one.
    ASSERT_TRUE(waitUntil([&] { return state().lastResult && state().lastResult->success; }, 10000));
    // Three sources less the vanished one leave 2.
    EXPECT_TRUE(state().lastResult->message.startsWith(QStringLiteral("Berhasil menggabungkan 2 sheet")))
        << state().lastResult->message.toStdString();
    EXPECT_TRUE(state().lastResult->message.contains(QStringLiteral("Dilewati (tidak dapat dibaca): Hapus.xlsx ➔ Januari")));
}

} // namespace
