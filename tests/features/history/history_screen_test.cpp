/*
 * Drives the History page with clicks and typing and checks it against a history file of five
 * known entries. The fixture writes that file before it makes the scope, waits for the notifier to
 * load it, and only then builds the page, so a test can read the cards at once. Changes go from a
 * button or a separate store instance to the file and reach the page through the notifier,
 * possibly some event loop turns later, so tests wait for a card count before they look further. A
 * fake desktop records which files and folders are opened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/data_table_preview_widget.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/history/presentation/history_card.h"
#include "features/history/presentation/history_screen.h"
#include "features/history/providers/history_provider.h"
#include "features/history/services/history_service.h"
#include "features/page_test_support.h"
#include "support/await.h"
#include "support/temp_dir.h"

using namespace vorda;
using vorda::test::waitUntil;

namespace {

// Makes the two path fields of an entry. An empty file becomes an unquoted null: outputs({}, "/x")
// gives "outputFilePath":null,"outputDirectory":"/x". Paths go in unescaped, so they must hold no
// quotes or backslashes.
QByteArray outputs(const QString& file, const QString& folder)
{
    const QString fileJson = file.isEmpty() ? QStringLiteral("null") : QStringLiteral("\"%1\"").arg(file);
    // Both places are filled in one call, so a percent sign with a digit inside a path is not
    // taken for a place to fill.
    return QStringLiteral("\"outputFilePath\":%1,\"outputDirectory\":\"%2\"").arg(fileJson, folder).toUtf8();
}

// Joins one stored entry by hand, so the page is tested against the file's text rather than
// against the app's own writer. The argument extra must hold both path fields, without a trailing
// comma.
QByteArray entry(const char* id, const char* type, const char* title, const char* description, const char* time,
                 const QByteArray& extra = "\"outputFilePath\":null,\"outputDirectory\":null", bool ok = true)
{
    return QByteArray("{\"id\":\"") + id + "\",\"activityType\":\"" + type + "\",\"title\":\"" + title
        + "\",\"description\":\"" + description + "\",\"timestamp\":\"" + time + "\",\"isSuccess\":"
        + (ok ? "true" : "false") + "," + extra + ",\"metadata\":{}}";
}

class HistoryScreenTest : public ::testing::Test {
protected:
    HistoryScreenTest()
    {
        // The upper-case extension checks that the editor button does not depend on letter case.
        report = dir.write(QStringLiteral("out/Hasil_Merge.CSV"), "a,b\n1,2\n");
        pdf = dir.write(QStringLiteral("out/sertifikat.pdf"), "%PDF-1.4\n");
        folder = dir.file(QStringLiteral("out"));
        // Listed newest first, the order in which the page shows them: cards()[0] is entry 5 and
        // cards()[4] is entry 1.
        const QByteArray items = "["
            + entry("5", "merge", "Gabung 3 sheet", "Sumber: penjualan.xlsx", "2025-03-05T14:07:09.000",
                    outputs(report, folder))
            + "," + entry("4", "split", "Bagi per Wilayah", "12 file dibuat", "2025-03-04T09:30:00.000",
                          outputs({}, folder))
            + "," + entry("3", "sendEmail", "Kirim Email: Undangan", "40 terkirim, 2 gagal", "2025-03-03T08:00:00.000",
                          "\"outputFilePath\":null,\"outputDirectory\":null", false)
            + "," + entry("2", "certificate", "Sertifikat Pelatihan", "25 sertifikat", "2025-03-02T16:45:30.000",
                          outputs(pdf, folder))
            + "," + entry("1", "merge", "Gabung data SUMBER lama", "Tanpa keluaran", "2025-03-01T10:00:00.000")
            + "]";
        dir.write(QStringLiteral("activity_history.json"), items);
        scope = std::make_unique<ProviderScope>(ScopeOptions{.dataDirectory = dir.path()});
        history = &historyProvider(*scope);
        waitUntil([&] { return history->state().items.size() == 5; });
        screen = std::make_unique<HistoryScreen>(*scope);
        screen->resize(1100, 900);
        screen->show();
    }

    template <class T>
    T* find(const char* name) const
    {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
    QList<HistoryCard*> cards() const { return screen->visibleCards(); }
    QStringList titles() const
    {
        QStringList t;
        for (HistoryCard* card : cards())
            t.append(card->titleText());
        return t;
    }
    // Chips are told apart by position: 0 is all, 1 merge, 2 split, 3 send email. The index is not
    // checked against the number found.
    QPushButton* chip(int index) const { return screen->findChildren<QPushButton*>(QStringLiteral("historyFilterChip"))[index]; }
    // Asks whether the widget would show if the page did, so the answer does not hang on the
    // window itself being on screen.
    bool emptyShown() const { return find<QWidget>("historyEmpty")->isVisibleTo(screen.get()); }

    // Members are destroyed in reverse order: the page first, then the scope it was built on, and
    // the folder with the history file last.
    test::TempDir dir;
    test::FakeDesktop desktop;
    QString report, pdf, folder;
    std::unique_ptr<ProviderScope> scope;
    HistoryNotifier* history = nullptr;
    std::unique_ptr<HistoryScreen> screen;
};

TEST_F(HistoryScreenTest, CardsShowKindDateStatusAndTexts)
{
    // A wrong count ends the test here, before the indexing below could run past the list.
    ASSERT_EQ(cards().size(), 5);
    const HistoryCard* merge = cards()[0];
    EXPECT_EQ(merge->kindText(), QStringLiteral("Gabung Sheet"));
    EXPECT_EQ(merge->dateText(), QStringLiteral("05 Mar 2025, 14:07:09"));
    EXPECT_EQ(merge->statusText(), QStringLiteral("Sukses"));
    EXPECT_EQ(merge->titleText(), QStringLiteral("Gabung 3 sheet"));
    EXPECT_EQ(merge->descriptionText(), QStringLiteral("Sumber: penjualan.xlsx"));
    EXPECT_EQ(cards()[1]->kindText(), QStringLiteral("Bagi Data"));
    EXPECT_EQ(cards()[2]->kindText(), QStringLiteral("Kirim Email"));
    EXPECT_EQ(cards()[2]->statusText(), QStringLiteral("Gagal"));
    EXPECT_EQ(cards()[3]->kindText(), QStringLiteral("Sertifikat"));

    // The counts cover the whole history: five in all, two of them merges and one a mail run.
    EXPECT_EQ(chip(0)->text(), QStringLiteral("Semua (5)"));
    EXPECT_EQ(chip(1)->text(), QStringLiteral("Merge (2)"));
    EXPECT_EQ(chip(3)->text(), QStringLiteral("Kirim Email (1)"));
    EXPECT_TRUE(chip(0)->isChecked());
    EXPECT_TRUE(find<QPushButton>("clearHistoryButton")->isVisibleTo(screen.get()));
}

TEST_F(HistoryScreenTest, ActionRowFollowsTheOutputs)
{
    const QList<HistoryCard*> c = cards();
    const auto shownIn = [this](QWidget* w) { return w->isVisibleTo(screen.get()); };
    // .CSV output with a folder: editor, file and folder buttons.
    EXPECT_TRUE(shownIn(c[0]->editorButton()));
    EXPECT_TRUE(shownIn(c[0]->openFileButton()));
    EXPECT_TRUE(shownIn(c[0]->openFolderButton()));
    // Only a folder.
    EXPECT_FALSE(shownIn(c[1]->editorButton()));
    EXPECT_FALSE(shownIn(c[1]->openFileButton()));
    EXPECT_TRUE(shownIn(c[1]->openFolderButton()));
    // Neither.
    EXPECT_FALSE(c[2]->hasActionRow());
    // A PDF: no editor.
    EXPECT_FALSE(shownIn(c[3]->editorButton()));
    EXPECT_TRUE(shownIn(c[3]->openFileButton()));
}

TEST_F(HistoryScreenTest, OpenButtonsReachTheShellWithTheirPaths)
{
    // Card 3 has the PDF and card 1 has only a folder, so each recorded list must end up with
    // exactly one path.
    QTest::mouseClick(cards()[3]->openFileButton(), Qt::LeftButton);
    QTest::mouseClick(cards()[1]->openFolderButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.shell->openedFiles, QStringList{pdf});
    EXPECT_EQ(desktop.shell->shownFolders, QStringList{folder});
}

TEST_F(HistoryScreenTest, FilterAndSearchNarrowTheList)
{
    QTest::mouseClick(chip(1), Qt::LeftButton);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Gabung 3 sheet"), QStringLiteral("Gabung data SUMBER lama")}));
    QTest::mouseClick(chip(1), Qt::LeftButton); // choosing it again keeps it
    EXPECT_TRUE(chip(1)->isChecked());
    EXPECT_FALSE(chip(0)->isChecked());

    // Typed key by key, as a user would. Entry 5 matches by its description and entry 1 by its
    // upper-case title, so the search ignores case and reads both texts.
    QTest::keyClicks(find<QLineEdit>("historySearch"), QStringLiteral("sumber"));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Gabung 3 sheet"), QStringLiteral("Gabung data SUMBER lama")}));
    find<QLineEdit>("historySearch")->setText(QStringLiteral("lama"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Gabung data SUMBER lama")});
    // A search of blanks alone counts as none, but the merge filter still holds, so two cards
    // remain rather than five.
    find<QLineEdit>("historySearch")->setText(QStringLiteral("   "));
    EXPECT_EQ(cards().size(), 2);

    find<QLineEdit>("historySearch")->setText(QStringLiteral("tidak ada"));
    EXPECT_TRUE(emptyShown());
    EXPECT_EQ(find<QLabel>("historyEmptyText")->text(),
              QStringLiteral("Tidak ada riwayat yang cocok dengan filter atau kata kunci pencarian."));
    // The history itself still has entries, so clearing stays on offer although no card shows.
    EXPECT_TRUE(find<QPushButton>("clearHistoryButton")->isVisibleTo(screen.get()));

    // Both the search and the filter have to go before all five cards return.
    find<QLineEdit>("historySearch")->clear();
    QTest::mouseClick(chip(0), Qt::LeftButton);
    EXPECT_EQ(cards().size(), 5);
}

TEST_F(HistoryScreenTest, DeleteRemovesOneCardWithoutAsking)
{
    QTest::mouseClick(cards()[1]->deleteButton(), Qt::LeftButton);
    // The deletion may end after the click returns, so the count is polled.
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 4; }));
    EXPECT_FALSE(titles().contains(QStringLiteral("Bagi per Wilayah")));
    EXPECT_EQ(test::openDialog("clearHistoryDialog"), nullptr);
    // The file is read as well, since a page that only dropped the card would pass the checks
    // above.
    EXPECT_FALSE(test::readAll(dir.file(QStringLiteral("activity_history.json"))).contains("Bagi per Wilayah"));
}

TEST_F(HistoryScreenTest, ARunRecordedByAnotherFeatureShowsAtOnceAndSoDoesItsDeletion)
{
    // Merge, split and mail merge record through their own store instance, as here.
    HistoryService featureStore(*scope);
    // The current time is later than that of the stored entries, so this run belongs at the top.
    HistoryItem run(QStringLiteral("9"), ActivityType::split, QStringLiteral("Split (Kategori [Kota]): Data"),
                    QStringLiteral("3 file dibuat"), QDateTime::currentDateTime(), true);
    test::await(featureStore.addHistoryItem(run));
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 6; }));
    EXPECT_EQ(titles().first(), QStringLiteral("Split (Kategori [Kota]): Data"));
    // One split from the file plus this run.
    EXPECT_EQ(chip(2)->text(), QStringLiteral("Split (2)"));

    test::await(featureStore.deleteHistoryItem(QStringLiteral("9")));
    ASSERT_TRUE(waitUntil([&] { return cards().size() == 5; }));
    EXPECT_FALSE(titles().contains(QStringLiteral("Split (Kategori [Kota]): Data")));
}

TEST_F(HistoryScreenTest, ClearingAsksFirst)
{
    QTest::mouseClick(find<QPushButton>("clearHistoryButton"), Qt::LeftButton);
    QDialog* dialog = test::openDialog("clearHistoryDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("clearHistoryCancel")), Qt::LeftButton);
    // Waiting here also keeps the second openDialog below from returning this first dialog.
    ASSERT_TRUE(waitUntil([] { return test::openDialog("clearHistoryDialog") == nullptr; }));
    EXPECT_EQ(cards().size(), 5);

    QTest::mouseClick(find<QPushButton>("clearHistoryButton"), Qt::LeftButton);
    dialog = test::openDialog("clearHistoryDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("clearHistoryDialogTitle"))->text(),
              QStringLiteral("Bersihkan Riwayat"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("clearHistoryConfirm")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cards().isEmpty(); }));
    EXPECT_TRUE(emptyShown());
    // An empty history has its own text, different from the one for a search without matches.
    EXPECT_EQ(find<QLabel>("historyEmptyText")->text(),
              QStringLiteral("Riwayat akan otomatis tercatat setiap kali Anda menjalankan proses Merge, Split, atau "
                             "Send Email."));
    EXPECT_FALSE(find<QPushButton>("clearHistoryButton")->isVisibleTo(screen.get()));
    EXPECT_EQ(chip(0)->text(), QStringLiteral("Semua (0)"));
}

TEST_F(HistoryScreenTest, EditorButtonOpensTheOutputFileInTheViewer)
{
    QTest::mouseClick(cards()[0]->editorButton(), Qt::LeftButton);
    ExcelEditorDialog* dialog = nullptr;
    // The condition stores the dialog while it tests for it, so the pointer is set once the wait
    // succeeds.
    ASSERT_TRUE(waitUntil([&] { return (dialog = test::openDialog<ExcelEditorDialog>("excelEditorDialog")) != nullptr; }));
    EXPECT_EQ(dialog->file().filePath, report);
    // The file holds "a,b" and "1,2". The first line is taken as the header, which leaves one row
    // and two columns.
    EXPECT_EQ(dialog->chipText(), QStringLiteral("1 baris \u2022 2 kolom"));
    dialog->close();
}

TEST_F(HistoryScreenTest, EditorButtonOfAMissingFileShowsTheNotice)
{
    // Removed after the cards are built, so the button is still there and the failure comes from
    // opening the file.
    QFile::remove(report);
    QTest::mouseClick(cards()[0]->editorButton(), Qt::LeftButton);
    // The label is looked up on each try because it may not exist yet. Only the start of the text
    // is compared; what follows is left open.
    ASSERT_TRUE(waitUntil([&] {
        auto* notice = screen->window()->findChild<QLabel*>(QStringLiteral("noticeText"));
        return notice && notice->text().startsWith(QStringLiteral("Gagal membuka file di editor: "));
    }));
    EXPECT_EQ(test::openDialog("excelEditorDialog"), nullptr);
}

TEST_F(HistoryScreenTest, SecondLanguageChangesEveryTextOfThePage)
{
    // Texts that read the same in both languages: titles and descriptions from the history file,
    // and two chip labels.
    const QStringList outside{QStringLiteral("Gabung 3 sheet"), QStringLiteral("Sumber: penjualan.xlsx"),
                              QStringLiteral("Bagi per Wilayah"), QStringLiteral("12 file dibuat"),
                              QStringLiteral("Kirim Email: Undangan"), QStringLiteral("40 terkirim, 2 gagal"),
                              QStringLiteral("Sertifikat Pelatihan"), QStringLiteral("25 sertifikat"),
                              QStringLiteral("Gabung data SUMBER lama"), QStringLiteral("Tanpa keluaran"),
                              QStringLiteral("Merge (2)"), QStringLiteral("Split (1)")};
    const QStringList before = test::visibleTexts(screen.get());
    // The same page object is read before and after, so its widgets must take on the new language
    // in place.
    test::await(languageProvider(*scope).setLanguage(AppLanguage::en));
    const QStringList after = test::visibleTexts(screen.get());
    // The texts are compared pair by pair. With lists of unequal length an index could run past
    // the end or pair texts of different widgets.
    ASSERT_EQ(before.size(), after.size());
    for (int i = 0; i < before.size(); ++i) {
        // Card dates are passed over by their year and comma, as in "05 Mar 2025, 14:07:09".
        if (outside.contains(before[i]) || before[i].contains(QStringLiteral(" 2025, ")))
            continue;
        EXPECT_NE(before[i], after[i]) << "unchanged: " << before[i].toStdString();
    }
    // The loop above shows only that texts changed; this one checks that the expected English is
    // among them.
    for (const QString& english :
         {QStringLiteral("Activity History"), QStringLiteral("All (5)"), QStringLiteral("Send Email (1)"),
          QStringLiteral("Certificate (1)"), QStringLiteral("Merge Sheet"), QStringLiteral("Split Data"),
          QStringLiteral("Success"), QStringLiteral("Failed"), QStringLiteral("Open Editor"),
          QStringLiteral("Open Output File"), QStringLiteral("Open Folder in Explorer"),
          QStringLiteral("Clear All History"), QStringLiteral("Search history..."),
          QStringLiteral("Delete from History")})
        EXPECT_TRUE(after.contains(english)) << english.toStdString();
}

} // namespace
