/*
 * Drives the dialog that adds sheets to a merge through its real widgets and checks what reaches
 * the merge notifier. The fixture opens the dialog over a plain window with file models made in
 * memory. Header row detection runs in the background, so the tests wait for its visible outcome
 * before they look at the field. They cover the tick order, the header row typed by the user
 * against the detected one, and closing without adding.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/providers/provider_scope.h"
#include "features/merge/presentation/add_sheet_dialog.h"
#include "features/merge/presentation/merge_screen.h"
#include "features/merge/providers/merge_two_sheets_provider.h"
#include "features/page_test_support.h"
#include "../merge/merge_notifier_support.h"
#include "merge_page_support.h"

using namespace vorda;
using vorda::test::H;
using vorda::test::row;
using vorda::test::waitUntil;

namespace {

// Owns the scope, the notifier and the window. Members are destroyed in reverse order, so the
// window and a dialog still open in it go before the scope that holds the notifier.
class AddSheetDialogTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::FakeSheets sheets{dir};
    std::unique_ptr<ProviderScope> scope;
    // Points into the scope, which keeps the notifier alive.
    MergeTwoSheetsNotifier* merge = nullptr;
    QWidget window;
    QString banner;

    void SetUp() override
    {
        scope = std::make_unique<ProviderScope>(test::scopeIn(dir));
        merge = &scope->install(std::make_shared<MergeTwoSheetsNotifier>(*scope, sheets.reader()));
        // The notifier must finish its own start-up work first, or that could mix with the changes
        // a test makes.
        ASSERT_TRUE(waitUntil([&] { return test::settled(*merge); }));
        // A title and two empty rows stand above the header, which puts the header in row 4.
        // Detection is expected to find that row.
        banner = dir.write(QStringLiteral("laporan.xlsx"),
                           test::makeWorkbook({{QStringLiteral("Maret"),
                                                test::sheetXml({row({"LAPORAN BULANAN"}), row({}), row({}),
                                                                row({"ID", "Nama", "Kota"}), row({"1", "Ani", "Solo"}),
                                                                row({"2", "Budi", "Medan"})})}}));
        window.resize(1000, 800);
        window.show();
    }

    AddSheetDialog* open(QList<ParsedFileModel> files)
    {
        // The language is fixed to Indonesian because the tests compare the literal button and
        // label texts.
        return MergeScreen::_promptAddSheetDialog(&window, *merge, std::move(files), AppStrings(AppLanguage::id));
    }
    // Gives every sheet a single column and four rows. The tables live in memory, so the path need
    // not exist unless a test wants the file itself to be read.
    static ParsedFileModel model(const QString& path, const QString& name, std::initializer_list<const char*> names)
    {
        QList<TableData> tables;
        for (const char* n : names)
            tables.append(TableData(QString::fromUtf8(n), H({"A"}), test::numberedRows(4, n), path));
        return ParsedFileModel(path, name, 10, tables);
    }
};

TEST_F(AddSheetDialogTest, EmptyWorkspaceChoosesNothing)
{
    AddSheetDialog* d = open({});
    EXPECT_EQ(d->fileBox()->currentIndex(), -1);
    EXPECT_TRUE(d->emptySheetsLabel()->isVisible());
    EXPECT_EQ(d->emptySheetsLabel()->text(), QStringLiteral("Tidak ada sheet ditemukan"));
    EXPECT_FALSE(d->addButton()->isEnabled());
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    // The dialog is destroyed some time after the click, so its disappearance is waited for.
    EXPECT_TRUE(waitUntil([&] { return window.findChild<AddSheetDialog*>() == nullptr; }));
}

TEST_F(AddSheetDialogTest, ThreeTickedSheetsAreAddedInTickOrderWithOneHeaderRow)
{
    const QString csvPath = dir.file(QStringLiteral("kontak.CSV"));
    const QString bookPath = dir.file(QStringLiteral("buku.xlsx"));
    AddSheetDialog* d = open({model(csvPath, QStringLiteral("kontak.CSV"), {"kontak"}),
                              model(bookPath, QStringLiteral("buku.xlsx"), {"Jan", "Feb", "Mar"})});
    EXPECT_EQ(d->fileBox()->itemText(0), QStringLiteral("kontak.CSV  (1 sheet)"));
    EXPECT_FALSE(d->selectAllButton()->isVisible()) << "one sheet: no select-all";
    EXPECT_EQ(d->addButton()->text(), QStringLiteral("Tambahkan"));

    // Emits the signal of a user's choice; setting the index from code would not emit activated.
    // The first sheet of the newly chosen file is ticked without a click.
    emit d->fileBox()->activated(1);
    EXPECT_EQ(d->tickedSheets(), H({"Jan"}));
    EXPECT_TRUE(d->selectAllButton()->isVisible());
    EXPECT_EQ(d->selectAllButton()->text(), QStringLiteral("Pilih Semua Sheet"));
    d->sheetBoxes().at(2)->click(); // Mar
    d->sheetBoxes().at(1)->click(); // Feb
    // Mar was ticked before Feb, so the list follows the clicks and not the order of the sheets in
    // the file.
    EXPECT_EQ(d->tickedSheets(), H({"Jan", "Mar", "Feb"}));
    EXPECT_EQ(d->selectAllButton()->text(), QStringLiteral("Batal Pilih Semua"));
    EXPECT_EQ(d->addButton()->text(), QStringLiteral("Tambahkan 3 Sheet"));
    // With every sheet ticked the same button clears the ticks, which also disables adding.
    QTest::mouseClick(d->selectAllButton(), Qt::LeftButton);
    EXPECT_TRUE(d->tickedSheets().isEmpty());
    EXPECT_FALSE(d->addButton()->isEnabled());
    for (int i : {0, 2, 1})
        d->sheetBoxes().at(i)->click();
    // Not a number, so the sources are expected to fall back to header row 1.
    d->headerRowField()->setText(QStringLiteral("tiga"));
    QTest::mouseClick(d->addButton(), Qt::LeftButton);
    // Sheets are added asynchronously, so both the count and a settled notifier are needed before
    // the order is read.
    ASSERT_TRUE(waitUntil([&] { return test::settled(*merge) && merge->state().config.sources.size() == 3; }));
    QStringList added;
    for (const auto& s : merge->state().config.sources)
        added.append(s.sheetName + QLatin1Char('@') + QString::number(s.headerRow));
    EXPECT_EQ(added, H({"Jan@1", "Mar@1", "Feb@1"}));
}

TEST_F(AddSheetDialogTest, TypedRowSurvivesALateDetectionThatStillOffersItsRow)
{
    AddSheetDialog* d = open({model(banner, QStringLiteral("laporan.xlsx"), {"Maret"})});
    // Selecting the content first makes the typed digit replace it instead of being appended.
    d->headerRowField()->selectAll();
    QTest::keyClicks(d->headerRowField(), QStringLiteral("2"));
    ASSERT_TRUE(waitUntil([&] { return d->bannerNotice()->isVisible(); }));
    // Detection finds row 4 after the user typed 2. It may offer its row through the button but
    // must not overwrite the field.
    EXPECT_EQ(d->headerRowField()->text(), QStringLiteral("2"));
    EXPECT_EQ(d->useRowButton()->text(), QStringLiteral("Gunakan Baris 4"));
    QTest::mouseClick(d->useRowButton(), Qt::LeftButton);
    EXPECT_EQ(d->headerRowField()->text(), QStringLiteral("4"));
    // a press on the scrim closes without adding
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return window.findChild<AddSheetDialog*>() == nullptr; }));
    // Nothing may be added, although the header row had already been accepted.
    EXPECT_TRUE(merge->state().config.sources.isEmpty());
}

TEST_F(AddSheetDialogTest, AnotherFileGetsItsOwnDetectedRowAndTheNoticeSpeaksOfTheField)
{
    const QString plain = dir.write(QStringLiteral("kontak.xlsx"),
                                    test::makeWorkbook({{QStringLiteral("Data"),
                                                         test::sheetXml({row({"ID", "Nama"}), row({"1", "Ani"}),
                                                                         row({"2", "Budi"})})}}));
    AddSheetDialog* d = open({model(banner, QStringLiteral("laporan.xlsx"), {"Maret"}),
                              model(plain, QStringLiteral("kontak.xlsx"), {"Data"})});
    // Both conditions matter: the field must show the detected row, and no detection may still be
    // running that could change it later.
    ASSERT_TRUE(waitUntil([&] { return !d->isDetecting() && d->headerRowField()->text() == QStringLiteral("4"); }));
    EXPECT_TRUE(d->bannerNotice()->isVisible());
    EXPECT_FALSE(d->validMark()->isVisible());

    // Another file: its own detection sets the field, and the check mark is about that row.
    emit d->fileBox()->activated(1);
    ASSERT_TRUE(waitUntil([&] { return !d->isDetecting() && d->validMark()->isVisible(); }));
    // The 4 found for the first file must not carry over to this one, whose header is in row 1.
    EXPECT_EQ(d->headerRowField()->text(), QStringLiteral("1"));
    EXPECT_FALSE(d->bannerNotice()->isVisible());

    // A row the user types for it stays, and no check mark vouches for it.
    d->headerRowField()->selectAll();
    QTest::keyClicks(d->headerRowField(), QStringLiteral("3"));
    EXPECT_FALSE(d->validMark()->isVisible());
    ASSERT_TRUE(d->bannerNotice()->isVisible());
    // The notice names the row in the field and the detected one, here 3 against 1.
    EXPECT_EQ(d->bannerText()->text(),
              QStringLiteral("Header diisi Baris 3, sedangkan deteksi menemukan header tabel di Baris 1."));
    EXPECT_EQ(d->useRowButton()->text(), QStringLiteral("Gunakan Baris 1"));

    // Back to the first file: the typed row goes with the source it was typed for.
    emit d->fileBox()->activated(0);
    ASSERT_TRUE(waitUntil([&] { return !d->isDetecting() && d->headerRowField()->text() == QStringLiteral("4"); }));
    QTest::mouseClick(d->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return test::settled(*merge) && merge->state().config.sources.size() == 1; }));
    // The 3 typed for the other file is gone; the source is added with the row detected for this
    // one.
    EXPECT_EQ(merge->state().config.sources.first().headerRow, 4);
}

} // namespace
