// Writes pictures of the crowded places of the pages at the default window
// size (1280 × 800), light and dark, into the build folder, for looking at
// the layout: the designer toolbar, the join cards, the e-mail top bar, the
// add-sheet dialog, the drop-down lists, the SMTP dialog and the preview pill.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/excel_service.h"
#include "core/theme/system_color_scheme.h"
#include "core/widgets/elided_label.h"
#include "features/certificate/providers/certificate_provider.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/dashboard/presentation/vorda_app.h"
#include "features/email/presentation/email_screen.h"
#include "features/email/providers/email_provider.h"
#include "features/merge/presentation/add_sheet_dialog.h"
#include "features/merge/presentation/merge_screen.h"
#include "features/merge/providers/merge_two_sheets_provider.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vorda {
namespace {

// Builds a row of text cells from UTF-8 literals, one cell for each header in the same order.
Row texts(std::initializer_list<const char*> cells)
{
    Row row;
    for (const char* c : cells)
        row.append(CellValue::text(QString::fromUtf8(c)));
    return row;
}

// Runs the real shell over a workbook written to a temporary folder. The bool parameter is the
// theme, true for dark; it decides the toggle in SetUp and the suffix of the file names in save().
class LayoutShots : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        out = QStringLiteral(VORDA_SCREENSHOT_DIR) + QStringLiteral("/layout");
        ASSERT_TRUE(QDir().mkpath(out));
        book = data.file(QStringLiteral("Data Peserta Pelatihan Nasional.xlsx"));
        const QStringList headers{QStringLiteral("Nama"), QStringLiteral("Email"), QStringLiteral("Kota"),
                                  QStringLiteral("Predikat")};
        // The second person has a very long name on purpose: going from row 1 to row 2 in the
        // generator shows whether the preview pill copes with it.
        const QList<Row> people{texts({"Ani", "ani@x.id", "Bandung", "A"}),
                                texts({"Bartholomeus Kristianto Wicaksono Adiputra", "b@x.id", "Medan", "B"}),
                                texts({"Citra", "c@x.id", "Surabaya", "A"})};
        // The workspace here reads from disk, with no fake reader installed, so a real file has to
        // exist before addFiles is called. Its three sheets are what the add-sheet dialog later
        // lists.
        test::await(ExcelService().exportToExcelFile(
            book, {TableData(QStringLiteral("Peserta Angkatan Pertama"), headers, people),
                   TableData(QStringLiteral("Peserta Angkatan Kedua"), headers, people),
                   TableData(QStringLiteral("Rekap"), headers, people)}));
        scope = std::make_unique<ProviderScope>(ScopeOptions{.dataDirectory = data.file(QStringLiteral("data"))});
        // Pretends the system is light, so the theme depends on the test parameter alone and not
        // on the desktop the test runs on.
        SystemColorScheme::setProbe([] { return false; });
        app = std::make_unique<VordaApp>(*scope);
        app->resize(1280, 800);
        app->show();
        ASSERT_TRUE(test::waitUntil([&] { return app->dashboard()->settingsLoaded(); }));
        if (GetParam())
            app->_toggleTheme();
        test::await(workspaceFilesProvider(*scope).addFiles({book}));
        // sheet() and the test body take the first file without looking, so a file that failed to
        // load has to stop the test here.
        ASSERT_EQ(workspaceFilesProvider(*scope).state().fileCount(), 1);
        QTest::qWait(VordaApp::themeAnimationMs + 100);
    }
    void TearDown() override
    {
        // Closes dialogs and list windows that a failed assertion may have left open, before the
        // window they belong to is destroyed.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != app.get() && top->isVisible())
                top->close();
        // The app was built on a reference to the scope, so it has to go first. The members are
        // declared in the order that gives the same result on plain destruction.
        app.reset();
        scope.reset();
        SystemColorScheme::setProbe({});
    }

    // Waits briefly so that pending layout and paint events are handled, then grabs the widget.
    // With the dark parameter, "email_top_bar" becomes layout/email_top_bar_dark.png.
    void save(QWidget* w, const QString& name)
    {
        QTest::qWait(60);
        const QString path = out + u'/' + name + (GetParam() ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"));
        EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
    }
    // Describes sheet i of the only loaded file, counting from zero: sheet(1) is "Peserta Angkatan
    // Kedua". The index must be below 3.
    SheetSourceConfig sheet(int i) const
    {
        const ParsedFileModel& f = workspaceFilesProvider(*scope).state().files.first();
        return SheetSourceConfig{.filePath = f.filePath, .fileName = f.fileName, .sheetName = f.sheets.at(i).name};
    }
    // Navigates as well as returning the page widget, so some callers use it only to switch pages
    // and ignore the result.
    QWidget* page(int i) const
    {
        app->dashboard()->_navigateToTab(i);
        QTest::qWait(60);
        return app->dashboard()->pageStack()->widget(i);
    }
    // The open list is a window of its own and would be missing from a grab of the app, so the
    // window around the view is saved instead. One row is made current so that the highlight is in
    // the picture too.
    void popup(QComboBox* combo, int highlighted, const QString& name)
    {
        ASSERT_NE(combo, nullptr);
        combo->showPopup();
        QTest::qWait(80);
        combo->view()->setCurrentIndex(combo->model()->index(highlighted, 0));
        save(combo->view()->window(), name);
        combo->hidePopup();
    }

    test::TempDir data;
    QString out;
    QString book;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<VordaApp> app;
};

TEST_P(LayoutShots, CrowdedPlacesAtTheDefaultSize)
{
    // The designer toolbar.
    page(3);
    certificateProvider(*scope).setActiveTab(0);
    save(app.get(), QStringLiteral("certificate_designer"));
    // The generator with its sheet list open, and the preview pill on a long name.
    certificateProvider(*scope).setActiveTab(1);
    QTest::qWait(60);
    const QList<SheetReference> sheets = workspaceFilesProvider(*scope).state().allSheets();
    // The selection is not awaited, so the waiting time after it lets the preview fill before the
    // picture is taken.
    certificateProvider(*scope).setSelectedSheet(sheets.first());
    QTest::qWait(100);
    save(app.get(), QStringLiteral("certificate_generator_row1"));
    QWidget* next = app->findChild<QWidget*>(QStringLiteral("nextRowButton"));
    ASSERT_NE(next, nullptr);
    // Notes where the button sits, in window coordinates, while the pill shows "Ani". After the
    // step to the long name it must be in the same place, so that repeated clicks hit the same
    // button.
    const QPoint nextAt = next->mapTo(app.get(), QPoint());
    certificateProvider(*scope).setPreviewRowIndex(1);
    save(app.get(), QStringLiteral("certificate_generator_row2"));
    EXPECT_EQ(next->mapTo(app.get(), QPoint()), nextAt) << "the buttons moved with the name";
    popup(app->findChild<QComboBox*>(QStringLiteral("sourceSheetCombo")), 1, QStringLiteral("certificate_sheet_list"));

    // The merge page: no sources ("Kosongkan" disabled), the add-sheet dialog, the join cards.
    QWidget* merge = page(1);
    MergeTwoSheetsNotifier& m = mergeTwoSheetsProvider(*scope);
    // Append mode with its sources cleared gives the empty page, where the button for clearing has
    // nothing to act on.
    m.setMergeMode(MergeMode::append);
    m.clearSources();
    save(app.get(), QStringLiteral("merge_append_empty"));
    QWidget* dialog = MergeScreen::_promptAddSheetDialog(merge, m, workspaceFilesProvider(*scope).state().files,
                                                         languageProvider(*scope).state().strings);
    // show() returns at once, so the test can go on to inspect and photograph the dialog while it
    // is open.
    dialog->show();
    save(app.get(), QStringLiteral("merge_add_sheet_dialog"));
    {
        auto* list = dialog->findChild<QScrollArea*>(QStringLiteral("sheetScroll"));
        ASSERT_NE(list, nullptr);
        const QList<QCheckBox*> boxes = list->findChildren<QCheckBox*>(QStringLiteral("sheetBox"));
        ASSERT_EQ(boxes.size(), 3);
        // Compares the lower edge of the last row with the height of the visible area. A row that
        // could only be reached by scrolling would lie below it and fail the check.
        const int bottom = boxes.last()->parentWidget()->geometry().bottom();
        EXPECT_LE(bottom, list->viewport()->height()) << "three sheets are not all in view";
    }
    popup(dialog->findChild<QComboBox*>(QStringLiteral("fileBox")), 0, QStringLiteral("merge_file_list"));
    dialog->close();
    // Closing a widget hides it but does not by itself delete it, so the deletion is asked for
    // here and left to the event loop.
    dialog->deleteLater();
    m.setMergeMode(MergeMode::horizontalJoin);
    test::await(m.selectSource1(sheet(0)));
    test::await(m.selectSource2(sheet(1)));
    QTest::qWait(100);
    // An ElidedLabel whose shown text equals its full text was not shortened. The count of two
    // makes sure that the check does not pass simply because no title was found.
    const auto titlesWhole = [&] {
        const QList<ElidedLabel*> titles = merge->findChildren<ElidedLabel*>(QStringLiteral("pickerTitle"));
        EXPECT_EQ(titles.size(), 2);
        for (ElidedLabel* title : titles)
            EXPECT_EQ(title->text(), title->fullText());
    };
    save(app.get(), QStringLiteral("merge_join_id"));
    titlesWhole();
    // The titles have other lengths in English, so the same check is made again before the
    // language goes back for the e-mail pictures.
    test::await(languageProvider(*scope).setLanguage(AppLanguage::en));
    save(app.get(), QStringLiteral("merge_join_en"));
    titlesWhole();
    test::await(languageProvider(*scope).setLanguage(AppLanguage::id));

    // The e-mail page with a source, its file list open, and the SMTP dialog.
    auto* email = static_cast<EmailScreen*>(page(4));
    test::await(emailProvider(*scope).selectSource(sheet(0)));
    QTest::qWait(100);
    save(app.get(), QStringLiteral("email_top_bar"));
    popup(email->findChild<QComboBox*>(QStringLiteral("emailFileCombo")), 0, QStringLiteral("email_file_list"));
    email->_showSmtpSettingsDialog();
    QDialog* smtp = nullptr;
    // The dialog is looked up among the top-level windows by object name, and the wait allows for
    // it appearing a little after the call.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("emailSmtpDialog") && top->isVisible())
                smtp = qobject_cast<QDialog*>(top);
        return smtp != nullptr;
    }));
    save(smtp, QStringLiteral("email_smtp_before_test"));
    QWidget* host = smtp->findChild<QWidget*>(QStringLiteral("emailSmtpHost"));
    ASSERT_NE(host, nullptr);
    // The position of the host field is taken before the result line exists. Whether the
    // connection test succeeds is not checked, only that its result shows and pushes nothing down.
    const QPoint before = host->mapTo(smtp, QPoint());
    test::await(emailProvider(*scope).testSmtpConnection());
    QTest::qWait(100);
    save(smtp, QStringLiteral("email_smtp_after_test"));
    EXPECT_TRUE(smtp->findChild<QWidget*>(QStringLiteral("emailSmtpResult"))->isVisible());
    EXPECT_EQ(host->mapTo(smtp, QPoint()), before) << "the fields moved when the result appeared";
    smtp->close();
}

INSTANTIATE_TEST_SUITE_P(Themes, LayoutShots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "dark" : "light");
                         });

} // namespace
} // namespace vorda
