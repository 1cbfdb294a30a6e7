/*
 * Drives the merge screen through append, join and batch mode and saves a picture of each mode in
 * two languages and two themes, twelve in all, then one of the add-sheet dialog. Two small
 * workbooks are written to a temporary folder and loaded through the providers of the scope the
 * screen is built on, so the pictures show previews of actual rows. Each of the twelve waits for
 * its preview to settle. Language, theme and mode carry over from one pass to the next, so the
 * dialog part has to set them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/theme/app_theme.h"
#include "features/merge/presentation/add_sheet_dialog.h"
#include "features/merge/presentation/merge_output_cards.h"
#include "features/merge/presentation/merge_page_widgets.h"
#include "features/merge/presentation/merge_screen.h"
#include "features/merge/providers/merge_two_sheets_provider.h"
#include "features/page_test_support.h"
#include "merge_page_support.h"
#include "support/await.h"
#include "support/temp_dir.h"

using namespace vorda;
using vorda::test::row;

namespace {

// Gives a header row and `count` data rows with fixed cycles, so the pictures show the same data
// on each run. branchRows("Medan", 101, 9) yields IDs 101 to 109; the ninth row wraps round to Ani
// and Kopi, with Qty 3 + 8 * 2 = 19.
QList<QStringList> branchRows(const char* city, int first, int count)
{
    QList<QStringList> rows{row({"ID", "Nama", "Kota", "Produk", "Qty"})};
    const char* names[] = {"Ani", "Budi", "Citra", "Dedi", "Eka", "Fajar", "Gita", "Hana"};
    const char* products[] = {"Kopi", "Teh", "Gula", "Susu"};
    for (int i = 0; i < count; ++i)
        rows.append({QString::number(first + i), QString::fromUtf8(names[i % 8]), QString::fromUtf8(city),
                     QString::fromUtf8(products[i % 4]), QString::number(3 + i * 2)});
    return rows;
}

// Writes the three modes with sources loaded, light and dark, Indonesian and
// English, into screenshots/ of the build folder.
TEST(MergeScreenshots, ThreeModesLightDarkIndonesianEnglish)
{
    test::TempDir dir;
    test::FakeDesktop desktop;
    const QString sales = dir.write(
        QStringLiteral("Penjualan_Cabang_2026.xlsx"),
        test::makeWorkbook({{QStringLiteral("Bandung"), test::sheetXml(branchRows("Bandung", 1, 12))},
                            {QStringLiteral("Medan"), test::sheetXml(branchRows("Medan", 101, 9))},
                            {QStringLiteral("Surabaya"), test::sheetXml(branchRows("Surabaya", 201, 7))}}));
    // IDs 1 and 2 occur in the Bandung sheet and 101 in the Medan sheet, so this list overlaps the
    // sales rows without covering them.
    const QString customers = dir.write(
        QStringLiteral("Data_Pelanggan.xlsx"),
        test::makeWorkbook({{QStringLiteral("Pelanggan"),
                             test::sheetXml({row({"Customer_ID", "Segmen", "Kota_Asal"}), row({"1", "Gold", "Bandung"}),
                                             row({"2", "Silver", "Bandung"}), row({"101", "Gold", "Medan"})})}}));
    ProviderScope scope(ScopeOptions{.dataDirectory = dir.path()});
    auto& workspace = workspaceFilesProvider(scope);
    auto& merge = mergeTwoSheetsProvider(scope);
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isRestoring() && !merge.isRestoring(); }));
    test::await(workspace.addFiles({sales, customers}));
    for (const char* sheet : {"Bandung", "Medan", "Surabaya"})
        test::await(merge.addSourceSheet(
            SheetSourceConfig{sales, QStringLiteral("Penjualan_Cabang_2026.xlsx"), QString::fromUtf8(sheet), 1}));

    // Relative to the working directory. Saving a pixmap does not create folders, so this has to
    // come before the first picture.
    QDir().mkpath(QStringLiteral("screenshots"));
    // Declared after `scope`, so the window and its child screen are destroyed first, while the
    // providers still exist.
    QWidget window;
    window.resize(1240, 1900);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new MergeScreen(scope, [](int) {}, &window);
    layout->addWidget(screen);
    window.show();
    QTest::mouseClick(screen->destinationCard()->card()->header(), Qt::LeftButton);

    const std::pair<MergeMode, const char*> modes[] = {
        {MergeMode::append, "append"}, {MergeMode::horizontalJoin, "join"}, {MergeMode::batchConsolidation, "batch"}};
    for (const AppLanguage language : {AppLanguage::id, AppLanguage::en}) {
        test::await(languageProvider(scope).setLanguage(language));
        for (const bool dark : {false, true}) {
            AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
            for (const auto& [mode, name] : modes) {
                merge.setMergeMode(mode);
                if (mode == MergeMode::horizontalJoin)
                    test::await(merge.selectSource2(
                        SheetSourceConfig{customers, QStringLiteral("Data_Pelanggan.xlsx"), QStringLiteral("Pelanggan"), 1}));
                ASSERT_TRUE(test::waitUntil([&] { return !merge.state().isLoadingPreview && !merge.isPreviewPending(); }));
                // Runs the event loop a little longer, so paints and timers still queued after the
                // preview get their turn before the grab.
                QTest::qWait(300);
                // Append mode in English and dark gives screenshots/merge_append_en_dark.png.
                const QString path = QStringLiteral("screenshots/merge_%1_%2_%3.png")
                                         .arg(QString::fromLatin1(name), language == AppLanguage::id ? u"id" : u"en",
                                              dark ? u"dark" : u"light");
                // nothing may need more width than the window gives
                EXPECT_LE(screen->minimumSizeHint().width(), window.width()) << qPrintable(path);
                EXPECT_TRUE(window.grab().save(path));
                std::printf("wrote %s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
                // Moves the second source off the customer list, so each of the four join passes
                // selects that list anew.
                if (mode == MergeMode::horizontalJoin)
                    test::await(merge.selectSource2(
                        SheetSourceConfig{sales, QStringLiteral("Penjualan_Cabang_2026.xlsx"), QStringLiteral("Medan"), 1}));
            }
        }
    }
    // the add-sheet dialog over the page
    AppTheme::apply(AppTheme::light());
    // The loops end in English, dark and batch mode; all three are set back to match the id_light
    // file name.
    test::await(languageProvider(scope).setLanguage(AppLanguage::id));
    merge.setMergeMode(MergeMode::append);
    QTest::qWait(50);
    window.resize(1240, 1000);
    AddSheetDialog* dialog = MergeScreen::_promptAddSheetDialog(screen, merge, workspace.state().files, stringsProvider(scope));
    QTest::qWait(300);
    // The dialog has to fill the window's own rectangle, so that it lies over the whole page in
    // the grab below.
    EXPECT_EQ(dialog->geometry(), window.rect());
    EXPECT_TRUE(window.grab().save(QStringLiteral("screenshots/merge_add_sheet_dialog_id_light.png")));
}

} // namespace
