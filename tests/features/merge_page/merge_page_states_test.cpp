/*
 * Runs the merge page on a scope whose file reader, sheet reader and merge run are replaced by
 * functions of the fixture. Tests click the page's widgets or change the notifier directly, then
 * compare the notifier's state with what the page shows, in both directions. Sources are added
 * asynchronously, so a test has to settle before it reads the state. A merge run stays pending
 * until the test starts a timer, which makes the busy state observable.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/workspace_files_provider.h"
#include "core/widgets/result_card.h"
#include "core/widgets/spinner_widget.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/merge/presentation/merge_output_cards.h"
#include "features/merge/presentation/merge_page_widgets.h"
#include "features/merge/presentation/merge_screen.h"
#include "features/merge/presentation/merge_source_sections.h"
#include "features/page_test_support.h"
#include "../merge/merge_notifier_support.h"
#include "support/await.h"
#include "support/timer_wait.h"

using namespace vorda;
using vorda::test::H;
using vorda::test::waitUntil;

namespace {

// The page over fake readers: the workspace and the merge sources come from
// memory, and a run waits until the test lets it end.
class MergeStatesTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::FakeSheets sheets{dir};
    // What the workspace reader returns, keyed by path. It is filled before the scope exists,
    // because adding files reads from it.
    QHash<QString, ParsedFileModel> models;
    std::unique_ptr<ProviderScope> scope;
    // Declared after the scope and so destroyed before it, which means the page goes while the
    // notifiers it uses still exist.
    std::unique_ptr<QWidget> window;
    MergeScreen* screen = nullptr;
    // The merge function waits for this timer's next timeout, so a run ends when the test starts
    // it.
    QTimer runGate;
    // Runs fail by default, with a text the result card has to show unchanged.
    ProcessResult runAnswer = ProcessResult::failure(QStringLiteral("Gagal melakukan merge: disk penuh"),
                                                     std::chrono::microseconds(1200));
    MergeTwoSheetsNotifier* merge = nullptr;

    // Registers each sheet twice under one path: with the fake sheet reader for the merge sources
    // and in the file model for the workspace. Both sides must agree, or a source picked on the
    // page could not be read.
    QString file(const char* name, std::initializer_list<const char*> sheetNames)
    {
        const QString fileName = QString::fromUtf8(name);
        QString path;
        QList<TableData> tables;
        for (const char* s : sheetNames) {
            path = sheets.put(fileName, QString::fromUtf8(s), H({"ID", "Nama"}), test::numberedRows(6, s));
            tables.append(TableData(QString::fromUtf8(s), H({"ID", "Nama"}), test::numberedRows(6, s), path));
        }
        models.insert(path, ParsedFileModel(path, fileName, 1000, tables));
        return path;
    }

    void SetUp() override
    {
        runGate.setSingleShot(true);
        const QString book = file("laporan.xlsx", {"Jan", "Feb", "Mar"});
        const QString caps = file("REKAP.XLSX", {"Total"});
        const QString old = file("lama.xls", {"Data"});
        const QString csv = file("kontak.csv", {"kontak"});
        scope = std::make_unique<ProviderScope>(test::scopeIn(dir));
        // Looks the model up in memory; an unknown path gives a default-made model and not an
        // error.
        scope->install(std::make_shared<WorkspaceFilesNotifier>(*scope, [this](QString path) -> QCoro::Task<ParsedFileModel> {
            co_return models.value(path);
        }));
        merge = &scope->install(std::make_shared<MergeTwoSheetsNotifier>(
            *scope, sheets.reader(), [this](MergeConfig, QList<TableData>) -> QCoro::Task<ProcessResult> {
                // held until the test starts the gate
                co_await test::nextTimeout(runGate);
                co_return runAnswer;
            }));
        auto& workspace = workspaceFilesProvider(*scope);
        // Waits until restoring is over, so that it cannot mix with the files added next.
        ASSERT_TRUE(waitUntil([&] { return !workspace.isRestoring() && test::settled(*merge); }));
        test::await(workspace.addFiles({book, caps, old, csv}));
        window = std::make_unique<QWidget>();
        window->resize(1200, 1000);
        auto* layout = new QVBoxLayout(window.get());
        screen = new MergeScreen(*scope, [](int) {}, window.get());
        layout->addWidget(screen);
        window->show();
        QTest::qWait(20);
    }

    // Names a sheet of laporan.xlsx with its header in row 1. The sheet has to be one that SetUp
    // registered for that file.
    SheetSourceConfig src(const char* sheet)
    {
        const QString path = dir.file(QStringLiteral("laporan.xlsx"));
        return SheetSourceConfig{path, QStringLiteral("laporan.xlsx"), QString::fromUtf8(sheet), 1};
    }
    // The short extra wait gives the page time to take over the new state. A failed assertion in
    // here leaves this helper but not the calling test.
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return test::settled(*merge); }));
        QTest::qWait(20);
    }
};

TEST_F(MergeStatesTest, MergeButtonFollowsTablesKeysAndTheRun)
{
    test::await(merge->addSourceSheet(src("Jan")));
    settle();
    // One table is not enough in any of the three modes.
    for (int tab = 0; tab < 3; ++tab) {
        QTest::mouseClick(screen->modeTabs().at(tab), Qt::LeftButton);
        QTest::qWait(20);
        EXPECT_FALSE(screen->mergeButton()->isEnabled()) << "one table, tab " << tab;
        EXPECT_EQ(screen->formatChip()->property("ready").toBool(), false);
    }
    // join with two tables but an empty key
    test::await(merge->addSourceSheet(src("Feb")));
    settle();
    QTest::mouseClick(screen->modeTabs().at(1), Qt::LeftButton);
    QTest::qWait(20);
    merge->updateJoinConfig(merge->state().config.joinConfig.copyWith({.primaryKey1 = QString()}));
    // Must be checked right after the update, before the event loop runs again, because the join
    // panel then fills the empty key by itself.
    EXPECT_FALSE(merge->state().canMerge());
    ASSERT_TRUE(waitUntil([&] { return !merge->state().config.joinConfig.primaryKey1.isEmpty(); }))
        << "the join panel picks a key by itself";
    QTest::qWait(20);
    EXPECT_TRUE(screen->mergeButton()->isEnabled());

    // a run under way: busy button that cannot be pressed
    QTest::mouseClick(screen->modeTabs().at(0), Qt::LeftButton);
    QTest::qWait(20);
    // The task starts at once and stops at the gate. Keeping it in a variable lets the test look
    // at the page in the middle of the run.
    auto running = merge->executeMerge();
    QTest::qWait(20);
    EXPECT_FALSE(screen->mergeButton()->isEnabled());
    EXPECT_TRUE(screen->mergeSpinner()->isVisible());
    EXPECT_TRUE(screen->mergeButton()->text().endsWith(QStringLiteral("Sedang Memproses Penggabungan...")));
    // Started after the run has reached its wait; a timeout fired earlier would be missed and the
    // run would hang.
    runGate.start(0);
    // The task can be moved but not copied, so it is handed over to the waiting helper.
    ProcessResult result = test::await(std::move(running));
    QTest::qWait(20);
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(screen->mergeSpinner()->isVisible());
    // A failed run must leave the button usable for another try.
    EXPECT_TRUE(screen->mergeButton()->isEnabled());
    ASSERT_TRUE(screen->resultCard()->isVisibleTo(screen));
    EXPECT_EQ(screen->resultCard()->messageText(), QStringLiteral("Gagal melakukan merge: disk penuh"));
    EXPECT_FALSE(screen->openResultButton()->isVisibleTo(screen)) << "no editor for a failed run";
    QTest::mouseClick(screen->resultCard()->closeButton(), Qt::LeftButton);
    // Closing the card clears the result in the notifier too, not just on the page.
    EXPECT_FALSE(merge->state().lastResult);
}

TEST_F(MergeStatesTest, DestinationCardOffersWorkspaceWorkbooksAndHidesWhatDoesNotApply)
{
    DestinationCard* card = screen->destinationCard();
    QTest::mouseClick(card->card()->header(), Qt::LeftButton);
    QStringList items;
    for (int i = 0; i < card->targetBox()->count(); ++i)
        items.append(card->targetBox()->itemText(i));
    // Of the four workspace files two are offered as targets. The suffix check ignores case, so
    // REKAP.XLSX counts, while lama.xls and kontak.csv are left out.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Buat Berkas Excel Baru (.xlsx)"), QStringLiteral("Buat Berkas CSV Baru (.csv)"),
                                  QStringLiteral("Sisipkan Sheet Baru ke: laporan.xlsx"),
                                  QStringLiteral("Sisipkan Sheet Baru ke: REKAP.XLSX")}));

    // Index 3 is REKAP.XLSX, after the two entries for new files and laporan.xlsx.
    emit card->targetBox()->activated(3);
    ASSERT_TRUE(waitUntil([&] { return merge->state().config.destinationType == MergeDestinationType::existingExcelFile; }));
    QTest::qWait(20);
    EXPECT_EQ(merge->state().config.targetExistingFilePath, dir.file(QStringLiteral("REKAP.XLSX")));
    // File name and folder do not apply when a sheet goes into an existing workbook.
    EXPECT_FALSE(card->fileNameRow()->isVisibleTo(card));
    EXPECT_FALSE(card->folderRow()->isVisibleTo(card));
    EXPECT_EQ(card->card()->subtitleText(), QStringLiteral("Sisipkan Sheet Baru ke: REKAP.XLSX"));
    EXPECT_EQ(screen->formatChip()->text(), QStringLiteral("XLSX"));
    EXPECT_EQ(screen->outputNameLabel()->text(), QStringLiteral("Merged_Master_Data.xlsx"));

    emit card->targetBox()->activated(1);
    ASSERT_TRUE(waitUntil([&] { return merge->state().config.destinationType == MergeDestinationType::csvFile; }));
    QTest::qWait(20);
    // The earlier target must be cleared, or the settings would still point at REKAP.XLSX while a
    // CSV file is chosen.
    EXPECT_TRUE(merge->state().config.targetExistingFilePath.isEmpty());
    EXPECT_TRUE(card->fileNameRow()->isVisibleTo(card));
    EXPECT_EQ(screen->formatChip()->text(), QStringLiteral("CSV"));

    // a cleared name stores the default; the field stays as typed
    screen->fileNameField()->selectAll();
    QTest::keyClick(screen->fileNameField(), Qt::Key_Backspace);
    QTest::qWait(20);
    EXPECT_EQ(merge->state().config.outputFileName, QStringLiteral("Merged_Master_Data"));
    // Writing the default back into the field would get in the way of a user who clears it to type
    // a new name.
    EXPECT_EQ(screen->fileNameField()->text(), QString());
    EXPECT_EQ(card->card()->subtitleText(), QStringLiteral("CSV (Merged_Master_Data.csv)"));
    EXPECT_EQ(screen->outputNameLabel()->text(), QStringLiteral("Merged_Master_Data.csv"));

    // a cancelled folder choice changes nothing
    const QString before = merge->state().config.outputDirectory;
    test::FakeDesktop desktop;
    QTest::mouseClick(card->folderButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(merge->state().config.outputDirectory, before);
}

// Answers the folder picker only when the test says so.
class SlowFolderDialog final : public DialogBackend {
public:
    // Started by the test to let the pending folder choice return.
    QTimer answer;
    QCoro::Task<QStringList> openFiles(QString, QStringList) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> chooseFolder(QString, std::optional<QString>) override
    {
        co_await test::nextTimeout(answer);
        // Read after the wait, so the choice is whatever the test has set by the time the picker
        // answers.
        co_return folder;
    }
    QString folder;
};

TEST_F(MergeStatesTest, TheChosenFolderJoinsTheSettingsOfWhenThePickerReturns)
{
    // The test keeps its own pointer to the backend, because it needs the timer after handing the
    // backend over.
    auto slow = std::make_shared<SlowFolderDialog>();
    slow->folder = dir.file(QStringLiteral("hasil"));
    slow->answer.setSingleShot(true);
    FileDialogs::setDialogBackend(slow);
    DestinationCard* card = screen->destinationCard();
    QTest::mouseClick(card->card()->header(), Qt::LeftButton);
    QTest::mouseClick(card->folderButton(), Qt::LeftButton);
    // meanwhile the settings change elsewhere
    merge->updateConfig(merge->state().config.copyWith({.skipEmptyRows = false,
                                                        .outputFileName = QStringLiteral("Diubah_Saat_Memilih")}));
    // The picker answers after the settings have changed. Had the page saved a copy taken when the
    // picker opened, the new file name and the blank-row setting would be undone.
    slow->answer.start(0);
    ASSERT_TRUE(waitUntil([&] { return merge->state().config.outputDirectory == dir.file(QStringLiteral("hasil")); }));
    EXPECT_EQ(merge->state().config.outputFileName, QStringLiteral("Diubah_Saat_Memilih"));
    EXPECT_FALSE(merge->state().config.skipEmptyRows);
    // The backend is set outside the fixture, so it is taken back before other tests run.
    FileDialogs::setDialogBackend(nullptr);
    QTest::qWait(20);
    EXPECT_EQ(card->folderField()->text(), dir.file(QStringLiteral("hasil")));
    // a field the user typed in is not rewritten by later settings
    screen->sheetNameField()->selectAll();
    QTest::keyClicks(screen->sheetNameField(), QStringLiteral("Gabungan "));
    merge->updateConfig(merge->state().config.copyWith({.targetSheetName = QStringLiteral("Lain")}));
    QTest::qWait(20);
    // The trailing space must survive as well: the field keeps exactly what was typed.
    EXPECT_EQ(screen->sheetNameField()->text(), QStringLiteral("Gabungan "));
    EXPECT_EQ(screen->fileNameField()->text(), QStringLiteral("Diubah_Saat_Memilih")) << "an untouched field follows";
}

TEST_F(MergeStatesTest, AdditionalSettingsTicksAndRetentionChips)
{
    AdvancedSettingsCard* card = screen->advancedCard();
    QTest::mouseClick(card->card()->header(), Qt::LeftButton);
    // The choice between first and last has no meaning until duplicates are removed.
    EXPECT_FALSE(card->ruleRow()->isVisibleTo(card));
    card->sourceFileBox()->click();
    card->duplicatesBox()->click();
    ASSERT_TRUE(waitUntil([&] { return card->ruleRow()->isVisibleTo(card); }));
    // The source file column is on by default, so one click turns it off.
    EXPECT_FALSE(merge->state().config.addSourceFileColumn);
    EXPECT_TRUE(merge->state().config.removeDuplicates);
    EXPECT_TRUE(card->keepFirstChip()->isChecked());
    card->keepLastChip()->click();
    ASSERT_TRUE(waitUntil([&] { return merge->state().config.keepDuplicateRule == QStringLiteral("last"); }));
    QTest::qWait(20);
    // The two chips exclude each other, so choosing one has to release the other.
    EXPECT_TRUE(card->keepLastChip()->isChecked());
    EXPECT_FALSE(card->keepFirstChip()->isChecked());
    card->blankRowsBox()->click();
    QTest::qWait(20);
    EXPECT_FALSE(merge->state().config.skipEmptyRows);
}

TEST_F(MergeStatesTest, SourcesReorderByDragAndAreRemovedAndCleared)
{
    AppendSection* section = screen->appendSection();
    EXPECT_FALSE(section->clearButton()->isEnabled());
    for (const char* s : {"Jan", "Feb", "Mar"})
        test::await(merge->addSourceSheet(src(s)));
    settle();
    // Asserted before the buttons are indexed below; the list is rebuilt from the sources.
    ASSERT_EQ(section->removeButtons().size(), 3);
    EXPECT_TRUE(section->clearButton()->isEnabled());
    QTest::mouseClick(section->editButtons().at(1), Qt::LeftButton);
    ExcelEditorDialog* editor = nullptr;
    // The condition also stores the dialog it finds, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (editor = test::openDialog<ExcelEditorDialog>("excelEditorDialog")) != nullptr; }));
    EXPECT_EQ(editor->file().fileName, QStringLiteral("laporan.xlsx"));
    // The second source is Feb, which is also sheet index 1 in laporan.xlsx, so the editor opens
    // at the right sheet.
    EXPECT_EQ(editor->sheetIndex(), 1);
    editor->close();
    QTest::qWait(20);

    // the first entry dropped below the last one
    SourceListWidget* list = section->sourceList();
    QMimeData mime;
    // The payload is the index of the dragged entry written as text, here the first one.
    mime.setData(SourceListWidget::mimeType, "0");
    const QPoint bottom(list->width() / 2, list->height() - 2);
    // Qt expects a drag to enter a widget before it is dropped there, so both events are sent, in
    // that order. The position just above the lower edge stands for a drop behind the last entry.
    QDragEnterEvent enter(bottom, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    QDropEvent drop(QPointF(bottom), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &drop);
    settle();
    QStringList order;
    for (const auto& s : merge->state().config.sources)
        order.append(s.sheetName);
    // Jan moves from the front to the end, and the other two keep their order.
    EXPECT_EQ(order, H({"Feb", "Mar", "Jan"}));

    QTest::mouseClick(section->removeButtons().at(1), Qt::LeftButton);
    settle();
    ASSERT_EQ(merge->state().config.sources.size(), 2);
    // Index 1 was Mar after the move, so Feb and Jan remain. Removing by the old order would have
    // taken Feb.
    EXPECT_EQ(merge->state().config.sources.at(1).sheetName, QStringLiteral("Jan"));
    EXPECT_TRUE(section->comparisonBox()->isVisible());
    // Both remaining sheets have the headers ID and Nama, so two columns are shared and there is
    // no extra one to report.
    EXPECT_EQ(section->commonChip()->text(), QStringLiteral("🟢 2 Kolom Sama (Semua Sheet)"));
    EXPECT_FALSE(section->extraChip()->isVisible());

    QTest::mouseClick(section->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(merge->state().config.sources.isEmpty());
    EXPECT_TRUE(section->emptyBox()->isVisible());
    EXPECT_FALSE(section->clearButton()->isEnabled());
}

TEST_F(MergeStatesTest, BatchSectionSelectsFilesAndTheWholeWorkspace)
{
    QTest::mouseClick(screen->modeTabs().at(2), Qt::LeftButton);
    QTest::qWait(20);
    BatchSection* batch = screen->batchSection();
    ASSERT_TRUE(batch->isVisible());
    EXPECT_FALSE(batch->resetButton()->isVisibleTo(batch));
    // One button for each workspace file, whatever its format.
    ASSERT_EQ(batch->fileButtons().size(), 4);
    EXPECT_EQ(batch->fileButtons().at(0)->text(), QStringLiteral("+ Semua Sheet di \"laporan.xlsx\" (3)"));
    QTest::mouseClick(batch->fileButtons().at(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(merge->state().config.sources.size(), 3);
    EXPECT_EQ(batch->infoText()->text(), QStringLiteral("Saat ini terpilih 3 sheet untuk dikonsolidasikan."));
    // Three sheets of laporan.xlsx and one in each of the other three files make 6.
    EXPECT_EQ(batch->workspaceButton()->text(), QStringLiteral("Pilih Semua Sheet di Seluruh Berkas (6 Sheet)"));
    QTest::mouseClick(batch->workspaceButton(), Qt::LeftButton);
    settle();
    // The three sheets chosen before are not added again, otherwise there would be 9.
    EXPECT_EQ(merge->state().config.sources.size(), 6);
    EXPECT_EQ(screen->mergeButton()->text(), QStringLiteral("Gabungkan (6 Sheet) Sekarang"));
    ASSERT_TRUE(batch->resetButton()->isVisibleTo(batch));
    QTest::mouseClick(batch->resetButton(), Qt::LeftButton);
    settle();
    // Reset empties the same source list that the append section works on.
    EXPECT_TRUE(merge->state().config.sources.isEmpty());
}

} // namespace
