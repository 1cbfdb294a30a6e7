/*
 * Exercises the file page on its own, with a fake reader in place of workbook parsing. The fixture
 * installs a notifier around that reader, waits for its restore to end and then shows the screen.
 * Tests add files through the notifier, a simulated drop or the faked file picker, and read the
 * outcome from the widgets. Which model or error comes back depends on the file name alone, so
 * most paths never exist on disk. Page changes asked for by the screen are collected in a list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <QCoroTimer>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/utils/vorda_error.h"
#include "core/widgets/data_table_preview_widget.h"
#include "core/widgets/drop_zone_widget.h"
#include "core/widgets/spinner_widget.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/file_manager/presentation/file_card.h"
#include "features/file_manager/presentation/file_manager_screen.h"
#include "features/page_test_support.h"
#include "support/await.h"
#include "support/temp_dir.h"

using namespace vorda;
using vorda::test::waitUntil;

namespace {

// Each row holds two cells whatever the column count, so the width a test expects comes from the
// headers. For example, 12 rows and 4 columns give headers H1 to H4 and rows from (0, v0) to (11,
// v11).
TableData sheet(const QString& name, int rows, int columns)
{
    QStringList headers;
    for (int c = 0; c < columns; ++c)
        headers.append(QStringLiteral("H%1").arg(c + 1));
    QList<Row> body;
    for (int r = 0; r < rows; ++r)
        body.append(Row{CellValue::integer(r), CellValue::text(QStringLiteral("v%1").arg(r))});
    return TableData(name, headers, body);
}

// Stands in for the workbook reader: knows a few file names, fails on the rest.
struct FakeReader {
    // Paths in the order they were asked for, recorded before any delay or failure, so a failed
    // read is listed too.
    QStringList requested;
    // With 0 the reader finishes without suspending. A test that wants to observe the loading
    // state must set this before it adds files.
    int delayMs = 0;

    // The checks run in order and the report prefix wins, so report.csv would get the two-sheet
    // model. The report and three prefixes are case-sensitive, while the .csv ending is not. A CSV
    // gets one sheet named after the file: chopping four characters turns kontak.csv into kontak.
    static ParsedFileModel modelFor(const QString& path)
    {
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(QStringLiteral("report")))
            return ParsedFileModel(path, name, 20480,
                                   {sheet(QStringLiteral("Penjualan"), 12, 4), sheet(QStringLiteral("Stok <b>"), 3, 2)});
        if (name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
            return ParsedFileModel(path, name, 1536, {sheet(name.chopped(4), 3, 5)});
        if (name.startsWith(QStringLiteral("three")))
            return ParsedFileModel(path, name, 3 * 1024 * 1024,
                                   {sheet(QStringLiteral("Jan"), 250, 6), sheet(QStringLiteral("Feb"), 180, 6),
                                    sheet(QStringLiteral("Mar"), 90, 6)});
        // Thrown inside the reader's coroutine, so it reaches the notifier when the task is
        // awaited. CsvCardAndErrorLines expects this text in the error box.
        throw VordaError(QStringLiteral("File tidak ditemukan: ") + path);
    }

    // The returned function keeps a pointer to this object, so the FakeReader must outlive the
    // notifier that holds it. The path is taken by value and therefore lives in the coroutine
    // frame across the wait.
    WorkspaceFilesNotifier::FileReader reader()
    {
        return [this](QString path) -> QCoro::Task<ParsedFileModel> {
            requested.append(path);
            if (delayMs > 0) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(delayMs);
                // Suspends until the timer fires, which needs a running event loop; waitUntil has
                // to keep events moving meanwhile.
                co_await timer;
            }
            co_return modelFor(path);
        };
    }
};

// Owns everything a test needs, in an order that matters: members are destroyed in reverse, so the
// screen goes before the scope, and the scope before the fake reader and the temporary directory
// it relies on.
class FileManagerScreenTest : public ::testing::Test {
protected:
    // The notifier is installed before the screen is built so that both share it. Waiting for the
    // restore keeps its state changes from mixing with those of the test.
    FileManagerScreenTest()
        : scope(ScopeOptions{.dataDirectory = dir.path()})
    {
        workspace = &scope.install(std::make_shared<WorkspaceFilesNotifier>(scope, fake.reader()));
        waitUntil([&] { return !workspace->isRestoring(); });
        screen = std::make_unique<FileManagerScreen>(scope, [this](int page) { navigations.append(page); });
        screen->resize(1100, 900);
        screen->show();
    }
    // Some tests end with an editor still open, such as the one that clicks the card button. This
    // body runs before any member is destroyed, so the dialog closes while the scope and screen
    // still exist.
    ~FileManagerScreenTest() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("excelEditorDialog"))
                w->close();
    }

    // Gives null when no child has that name and type. The text and shown helpers dereference the
    // result unchecked, so they need a name that exists.
    template <class T>
    T* find(const char* name) const
    {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
    QString text(const char* labelName) const { return find<QLabel>(labelName)->text(); }
    // Visibility is judged relative to the screen, so the answer does not depend on whether the
    // screen itself is showing.
    bool shown(const char* name) const { return find<QWidget>(name)->isVisibleTo(screen.get()); }

    // Hidden cards are still children of the screen and are filtered out here. Call it again after
    // each change, since the list is a snapshot.
    QList<FileCard*> cards() const
    {
        QList<FileCard*> visible;
        for (FileCard* card : screen->findChildren<FileCard*>())
            if (card->isVisibleTo(screen.get()))
                visible.append(card);
        return visible;
    }

    // Returns once the notifier's task has finished, so callers can check widgets directly. It
    // skips the drop zone, and with it any choice made there about which files to pass on.
    void load(const QStringList& paths)
    {
        test::await(workspace->addFiles(paths));
    }

    // Both events are delivered synchronously, so the local mime data outlives their handling.
    // Loading may still be going on at return, so callers poll for the result.
    void drop(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.append(QUrl::fromLocalFile(p));
        QMimeData mime;
        mime.setUrls(urls);
        auto* zone = screen->findChild<DropZoneWidget*>();
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent dropEvent(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropEvent);
    }

    test::TempDir dir;
    test::FakeDesktop desktop;
    FakeReader fake;
    ProviderScope scope;
    // Non-owning; the scope was handed the shared pointer.
    WorkspaceFilesNotifier* workspace = nullptr;
    QList<int> navigations;
    std::unique_ptr<FileManagerScreen> screen;
};

TEST_F(FileManagerScreenTest, EmptyWorkspaceShowsOnlyHeaderAndDropZone)
{
    EXPECT_EQ(text("fileCountBadge"), QStringLiteral("0 Berkas Dimuat"));
    EXPECT_FALSE(shown("addFileButton"));
    EXPECT_FALSE(shown("clearAllButton"));
    EXPECT_FALSE(shown("errorBox"));
    EXPECT_FALSE(shown("loadedFiles"));
    EXPECT_EQ(screen->findChild<DropZoneWidget*>()->title(),
              QStringLiteral("Tarik & Letakkan berkas Excel (.xlsx, .xls, .csv) ke sini"));
}

TEST_F(FileManagerScreenTest, DropAddsOnlyTheWorkbookWithItsSheetChips)
{
    drop({dir.file(QStringLiteral("report.XLSX")), dir.file(QStringLiteral("notes.txt"))});
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 1 && !workspace->state().isLoading; }));
    // The text file never reaches the reader, so it is left out before reading and not as a failed
    // read.
    EXPECT_EQ(fake.requested, QStringList{dir.file(QStringLiteral("report.XLSX"))});

    FileCard* card = cards().front();
    EXPECT_EQ(card->nameText(), QStringLiteral("report.XLSX"));
    EXPECT_FALSE(card->isCsv());
    // 20480 bytes / 1024 = 20.0 KB, and the sheets' 12 + 3 rows make 15.
    EXPECT_EQ(card->detailsText(), QStringLiteral("20.0 KB \u2022 2 Sheet \u2022 Total 15 baris data"));
    const QList<SheetChip*> chips = card->visibleChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->nameText(), QStringLiteral("Penjualan"));
    EXPECT_EQ(chips[0]->dimensionsText(), QStringLiteral("(12 baris, 4 kolom)"));
    EXPECT_EQ(chips[1]->nameText(), QStringLiteral("Stok <b>"));

    EXPECT_EQ(text("fileCountBadge"), QStringLiteral("1 Berkas Dimuat"));
    EXPECT_EQ(text("loadedFilesHeader"), QStringLiteral("Daftar Berkas yang Dimuat (1)"));
    EXPECT_EQ(text("sheetsDetected"), QStringLiteral("Total 2 Sheet Terdeteksi"));
    EXPECT_TRUE(shown("addFileButton"));
    EXPECT_TRUE(shown("clearAllButton"));
    EXPECT_TRUE(shown("readyCallout"));
    EXPECT_EQ(screen->findChild<DropZoneWidget*>()->title(),
              QStringLiteral("Tarik & Letakkan berkas Excel tambahan ke sini"));
}

TEST_F(FileManagerScreenTest, OutsideTextIsShownAsPlainText)
{
    // The second name matches no known file, so its markup ends up in the error text, while the
    // first file brings a sheet name with markup. Both kinds of outside text are then among the
    // labels checked.
    load({dir.file(QStringLiteral("report.xlsx")), dir.file(QStringLiteral("<i>missing</i>.xlsx"))});
    for (const QLabel* label : screen->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    const SheetChip* chip = cards().front()->visibleChips()[1];
    // The tooltip shows the sheet name literally, markup and all.
    QTextDocument shownTip;
    // Parsing the tooltip as HTML mimics a rich-text tooltip: an unescaped <b> would be taken as a
    // tag and vanish from the plain text.
    shownTip.setHtml(chip->toolTip());
    EXPECT_EQ(shownTip.toPlainText(), QStringLiteral("Klik untuk melihat & mengedit Stok <b>"));
}

TEST_F(FileManagerScreenTest, CsvCardAndErrorLines)
{
    // One success between two kinds of outcome: the failures do not stop the CSV from loading, and
    // their messages are joined by a newline in the order the files were given.
    load({dir.file(QStringLiteral("kontak.csv")), dir.file(QStringLiteral("gone.xlsx")),
          dir.file(QStringLiteral("lost.xlsx"))});
    ASSERT_EQ(cards().size(), 1);
    EXPECT_TRUE(cards().front()->isCsv());
    EXPECT_EQ(cards().front()->detailsText(), QStringLiteral("1.5 KB \u2022 1 Sheet \u2022 Total 3 baris data"));
    ASSERT_TRUE(shown("errorBox"));
    EXPECT_EQ(text("errorText"),
              QStringLiteral("Gagal membaca gone.xlsx: Exception: File tidak ditemukan: ") + dir.file(QStringLiteral("gone.xlsx"))
                  + QStringLiteral("\nGagal membaca lost.xlsx: Exception: File tidak ditemukan: ")
                  + dir.file(QStringLiteral("lost.xlsx")));
    // Removing a file also clears the errors left by the earlier load.
    workspace->removeFile(0);
    EXPECT_FALSE(shown("errorBox"));
}

TEST_F(FileManagerScreenTest, ChipsOpenTheViewerAtTheirSheetAndTheCardButtonAtTheFirst)
{
    load({dir.file(QStringLiteral("report.xlsx"))});
    FileCard* card = cards().front();
    QTest::mouseClick(card->visibleChips()[1], Qt::LeftButton);
    auto* dialog = test::openDialog<ExcelEditorDialog>("excelEditorDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sheetIndex(), 1);
    EXPECT_EQ(dialog->state().activeSheet()->name, QStringLiteral("Stok <b>"));
    dialog->close();
    // Both dialogs carry the same object name, so the first must be gone before the next lookup or
    // it could be found again.
    ASSERT_TRUE(waitUntil([] { return test::openDialog("excelEditorDialog") == nullptr; }));

    QTest::mouseClick(card->editorButton(), Qt::LeftButton);
    dialog = test::openDialog<ExcelEditorDialog>("excelEditorDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->sheetIndex(), 0);
    EXPECT_EQ(dialog->chipText(), QStringLiteral("12 baris \u2022 4 kolom"));
}

TEST_F(FileManagerScreenTest, RemoveAndClearNeedNoConfirmation)
{
    load({dir.file(QStringLiteral("report.xlsx")), dir.file(QStringLiteral("a.csv"))});
    ASSERT_EQ(cards().size(), 2);
    // Cards are fetched anew for each click because the indexes shift: once report.xlsx is
    // removed, a.csv sits at index 0.
    QTest::mouseClick(cards()[0]->removeButton(), Qt::LeftButton);
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0]->nameText(), QStringLiteral("a.csv"));
    QTest::mouseClick(cards()[0]->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_FALSE(shown("clearAllButton"));

    load({dir.file(QStringLiteral("report.xlsx")), dir.file(QStringLiteral("a.csv"))});
    QTest::mouseClick(find<QPushButton>("clearAllButton"), Qt::LeftButton);
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_TRUE(workspace->state().files.isEmpty());
    EXPECT_EQ(test::openDialog("clearHistoryDialog"), nullptr);
}

TEST_F(FileManagerScreenTest, PickerAddsTheChosenFilesAndACancelChangesNothing)
{
    // An empty selection stands for a cancelled picker.
    desktop.dialogs->nextFiles = {};
    QTest::mouseClick(screen->findChild<DropZoneWidget*>()->browseButton(), Qt::LeftButton);
    // There is no change to poll for when nothing should happen, so a fixed wait gives a wrong
    // reaction time to appear.
    QTest::qWait(50);
    EXPECT_TRUE(fake.requested.isEmpty());
    EXPECT_FALSE(shown("errorBox"));

    desktop.dialogs->nextFiles = {dir.file(QStringLiteral("report.xlsx"))};
    QTest::mouseClick(screen->findChild<DropZoneWidget*>()->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 1; }));
    // Index 0 is the first title recorded. value() yields an empty string if there is none, so the
    // check fails without an out-of-range access.
    EXPECT_EQ(desktop.dialogs->titles.value(0), QStringLiteral("Pilih Berkas Excel / CSV"));

    desktop.dialogs->nextFiles = {dir.file(QStringLiteral("b.csv"))};
    QTest::mouseClick(find<QPushButton>("addFileButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 2; }));
}

TEST_F(FileManagerScreenTest, SpinnerShowsWhileFilesLoad)
{
    fake.delayMs = 150;
    // The task is deliberately not awaited. A QCoro task starts at once and runs to its first
    // suspension, here the reader's delay, so the spinner can be checked on the next line.
    workspace->addFiles({dir.file(QStringLiteral("report.xlsx"))});
    EXPECT_TRUE(screen->findChild<SpinnerWidget*>()->isVisibleTo(screen.get()));
    // Controls stay usable during a load.
    EXPECT_TRUE(screen->findChild<DropZoneWidget*>()->browseButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !workspace->state().isLoading; }));
    EXPECT_FALSE(screen->findChild<SpinnerWidget*>()->isVisibleTo(screen.get()));
}

TEST_F(FileManagerScreenTest, CalloutButtonsNavigateToTheirPages)
{
    load({dir.file(QStringLiteral("report.xlsx"))});
    for (const char* name : {"navMergeButton", "navSplitButton", "navCertificateButton", "navEmailButton"})
        QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton);
    // The clicks arrive in button order, each passing its page index to the callback given to the
    // screen.
    EXPECT_EQ(navigations, (QList<int>{1, 2, 3, 4}));
}

TEST_F(FileManagerScreenTest, SecondLanguageChangesEveryTextOfThePage)
{
    load({dir.file(QStringLiteral("report.xlsx")), dir.file(QStringLiteral("gone.xlsx"))});
    // Outside texts (file and sheet names, the error's file part) stay as they are.
    const QStringList outside{QStringLiteral("report.xlsx"), QStringLiteral("Penjualan"), QStringLiteral("Stok <b>")};
    const QStringList before = test::visibleTexts(screen.get());
    test::await(languageProvider(scope).setLanguage(AppLanguage::en));
    const QStringList after = test::visibleTexts(screen.get());
    // Texts are compared position by position, so the switch must neither add nor remove a visible
    // text.
    ASSERT_EQ(before.size(), after.size());
    for (int i = 0; i < before.size(); ++i) {
        // An error line mixes fixed wording with a file name and message, so the whole line is
        // exempt from the comparison.
        if (outside.contains(before[i]) || before[i].startsWith(QStringLiteral("Gagal membaca")))
            continue;
        EXPECT_NE(before[i], after[i]) << "unchanged: " << before[i].toStdString();
    }
    // A changed text could still be wrong, so some expected English wordings are checked as well.
    for (const QString& english : {QStringLiteral("Files"), QStringLiteral("1 Files Loaded"), QStringLiteral("Add File"),
                                   QStringLiteral("Clear All"), QStringLiteral("Open Editor"),
                                   QStringLiteral("Certificate"), QStringLiteral("Send Email"),
                                   QStringLiteral("Loaded Files List (1)"), QStringLiteral("Total 2 Sheets Detected"),
                                   QStringLiteral("(12 rows, 4 cols)"), QStringLiteral("Browse Files")})
        EXPECT_TRUE(after.contains(english)) << english.toStdString();
}

TEST_F(FileManagerScreenTest, ACardSaysWhenItsFileNoLongerExists)
{
    // Here the files must exist, because the card's missing state follows the disk. Their content
    // is irrelevant, as the fake reader looks at names alone.
    const QString kept = dir.write(QStringLiteral("report.xlsx"), "x");
    const QString gone = dir.write(QStringLiteral("three.xlsx"), "x");
    load({kept, gone});
    ASSERT_EQ(cards().size(), 2);
    // Searches the visible cards on each call, so no pointer is kept across a refresh of the list.
    const auto cardFor = [&](const char* name) -> FileCard* {
        for (FileCard* card : cards())
            if (card->nameText() == QString::fromLatin1(name))
                return card;
        return nullptr;
    };
    // Guards the dereferences that follow, since the lookup returns null for an unknown name.
    ASSERT_TRUE(cardFor("report.xlsx") && cardFor("three.xlsx"));
    EXPECT_FALSE(cardFor("three.xlsx")->isMissing());

    // Deleted outside Vorda while the user was on another page.
    ASSERT_TRUE(QFile::remove(gone));
    // Hiding and showing again stands in for leaving the page and coming back. The result is
    // polled because the notice need not appear within the show call.
    screen->hide();
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return cardFor("three.xlsx")->isMissing(); }));
    EXPECT_FALSE(cardFor("report.xlsx")->isMissing());
    auto* notice = cardFor("three.xlsx")->findChild<QLabel*>(QStringLiteral("fileMissingNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(screen.get()));
    EXPECT_EQ(notice->text(), QStringLiteral("⚠ Berkas ini sudah tidak ada di disk. Hapus dari daftar atau muat ulang."));
}

} // namespace
