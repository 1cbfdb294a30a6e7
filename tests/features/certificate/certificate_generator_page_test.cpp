/*
 * Drives the certificate generator through real widgets: a CSV sheet written to a temporary folder
 * is loaded into the workspace, chosen in the mapping panel, previewed row by row and exported to
 * PDF or ZIP. The fixture swaps in a fake folder picker and a recording shell, so tests steer one
 * and read back what reached the other. Checks compare three views of the same run: the notifier's
 * state, the texts and buttons on screen, and the files on disk. A sheet has to be loaded and then
 * chosen before mapping, navigation or export can work. The last tests need no page and check the
 * plain rule functions on hand-built templates and rows.
 */
#include <memory>

#include <gtest/gtest.h>

#include <thread>

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "certificate_studio_test_support.h"
#include "core/localization/language_notifier.h"
#include "core/theme/app_theme.h"
#include "features/certificate/presentation/widgets/generator/certificate_data_mapping_panel.h"
#include "features/certificate/presentation/widgets/generator/certificate_export_dialog.h"
#include "features/certificate/presentation/widgets/generator/certificate_generator_rules.h"
#include "features/certificate/presentation/widgets/generator/certificate_live_preview_card.h"
#include "features/certificate/services/certificate_pdf_service.h"
#include "features/history/providers/history_provider.h"
#include "features/page_test_support.h"
#include "pdf_peers.h"

namespace vorda {
namespace {

using test::qs;
using test::waitUntil;

// Answers the folder picker with a fixed folder (or as cancelled).
class FolderDialogs final : public DialogBackend {
public:
    // Empty stands for a cancelled picker and is the default, so a test that exports without a
    // stored folder has to set it before the click.
    std::optional<QString> folder;
    // Both pickers append here when asked, which lets a test prove that a question was put, or
    // that none was.
    QStringList titles;
    QCoro::Task<QStringList> openFiles(QString title, QStringList) override
    {
        titles.append(title);
        co_return QStringList{};
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QString title, std::optional<QString>) override
    {
        titles.append(title);
        co_return folder;
    }
};

// The certificate page in generator mode over a workspace holding one CSV
// sheet of participants made here.
class GeneratorPageTest : public test::CertificatePageTest {
protected:
    void SetUp() override
    {
        // The fakes go in before the base SetUp runs, so whatever it builds already meets them.
        FileDialogs::setDialogBackend(m_dialogs);
        FileDialogs::setShellActions(m_shell);
        test::CertificatePageTest::SetUp();
        // Tab 1 is the generator and tab 0 the designer.
        certificateProvider(m_scope).setActiveTab(1);
        panel = screen->findChild<CertificateDataMappingPanel*>();
        preview = screen->findChild<CertificateLivePreviewCard*>();
        // A fatal failure in SetUp keeps the test body from running, so tests use both pointers
        // without checking them again.
        ASSERT_TRUE(panel && preview);
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    }
    void TearDown() override
    {
        // Dialogs are deleted outright because closing one is refused while a run is going.
        // topLevelWidgets() returns a list of its own, so deleting during the loop does not
        // disturb the iteration.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CertificateExportDialog*>(w))
                delete dialog;
        // Both setters are static and outlive the fixture, so without the reset the next test
        // would start with this one's fakes.
        FileDialogs::setDialogBackend(nullptr);
        FileDialogs::setShellActions(nullptr);
    }

    // Writes a header line plus the given number of participants, then waits for the import to
    // finish. The size check expects an empty workspace beforehand, so call it once per test. Its
    // ASSERTs leave only this helper, not the calling test.
    void loadSheet(int rows = 3)
    {
        QString csv = qs("Nama,Nomor Sertifikat,Kota\n");
        // Rows count from 1 and the number is padded to three digits: i = 7 gives "Peserta
        // 7,CERT-007,Bogor". The padding also makes exported names sort in row order.
        for (int i = 1; i <= rows; ++i)
            csv += qs("Peserta %1,CERT-%2,Bogor\n").arg(i).arg(i, 3, 10, QLatin1Char('0'));
        const QString path = m_dir.file(qs("peserta.csv"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv.toUtf8());
        file.close();
        test::await(workspaceFilesProvider(m_scope).addFiles({path}, false));
        ASSERT_EQ(workspaceFilesProvider(m_scope).state().allSheets().size(), 1);
    }
    // Picks a sheet as a user would. Qt emits activated only for user actions, so setCurrentIndex
    // alone would move the display without telling a listener of that signal.
    void chooseSheet(int index = 0)
    {
        auto* combo = panel->findChild<QComboBox*>(qs("sourceSheetCombo"));
        ASSERT_TRUE(combo);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Can be called repeatedly: mkpath accepts an existing folder, and the path stays the same
    // within a test.
    QString outputFolder()
    {
        const QString folder = m_dir.file(qs("keluar"));
        QDir().mkpath(folder);
        return folder;
    }
    void clickExport()
    {
        QTest::mouseClick(panel->exportButton(), Qt::LeftButton);
    }
    // Asks the panel anew on each call, since the pointer turns null once the dialog has been
    // closed.
    CertificateExportDialog* dialog() const { return panel->exportDialog(); }
    // Returns an empty string for a missing label as well as a hidden one, so matching a text also
    // proves that it is shown. A dialog must exist when this is called.
    QString dialogText(const char* objectName) const
    {
        auto* label = dialog()->findChild<QLabel*>(qs(objectName));
        return label && label->isVisibleTo(dialog()) ? label->text() : QString();
    }
    // Finds the drop-down by the variable's name, which has underscores where the column title has
    // spaces (Nomor_Sertifikat for "Nomor Sertifikat"). Null means the template currently has no
    // row for that variable.
    QComboBox* mappingCombo(const QString& variable) const
    {
        QWidget* row = panel->findChild<QWidget*>(qs("variableRow_") + variable);
        return row ? row->findChild<QComboBox*>(qs("variableColumnCombo")) : nullptr;
    }
    // Joins the row text and the participant name the way they read on screen. A hidden name label
    // adds nothing, even if it still holds an old text.
    QString pillText() const
    {
        QString text = preview->findChild<QLabel*>(qs("previewRowText"))->text();
        auto* name = preview->findChild<QLabel*>(qs("previewRowName"));
        if (name->isVisibleTo(preview))
            text += qs(" ") + name->text();
        return text;
    }
    bool enabled(const char* name) const { return preview->findChild<QToolButton*>(qs(name))->isEnabled(); }

    // Shared with FileDialogs, so a test can change an answer or read a record while the page is
    // using the same object.
    std::shared_ptr<FolderDialogs> m_dialogs = std::make_shared<FolderDialogs>();
    std::shared_ptr<test::RecordingShell> m_shell = std::make_shared<test::RecordingShell>();
    // Found in SetUp inside the page's widget tree, which owns it; the fixture must not delete it.
    CertificateDataMappingPanel* panel = nullptr;
    CertificateLivePreviewCard* preview = nullptr;
};

TEST_F(GeneratorPageTest, EmptyWorkspaceOffersTheFileManagerAndDisablesAutoMapAndExport)
{
    auto* notice = panel->findChild<QWidget*>(qs("noSheetNotice"));
    ASSERT_TRUE(notice->isVisible());
    EXPECT_TRUE(test::visibleTexts(notice).contains(qs("Belum ada berkas Excel yang dimuat di Workspace.")));
    EXPECT_FALSE(panel->findChild<QComboBox*>(qs("sourceSheetCombo"))->isVisible());
    EXPECT_FALSE(panel->findChild<QPushButton*>(qs("autoMapButton"))->isEnabled());
    EXPECT_FALSE(panel->exportButton()->isEnabled());
    // The notice leads to page 0, and comparing the whole list also proves that just one
    // navigation was asked for.
    QTest::mouseClick(panel->findChild<QPushButton*>(qs("openFileMenuButton")), Qt::LeftButton);
    EXPECT_EQ(navigated, QList<int>{0});
    // The preview shows the sample row.
    EXPECT_EQ(preview->findChild<QLabel*>(qs("livePreviewBadge"))->text(), qs("Mode Pratinjau Mockup"));
    EXPECT_EQ(pillText(), qs("Contoh Data"));
    for (const char* b : {"firstRowButton", "previousRowButton", "nextRowButton", "lastRowButton"})
        EXPECT_FALSE(enabled(b)) << b;
}

TEST_F(GeneratorPageTest, ChoosingTheSheetMapsAndSurvivesRebuildsAndTheHeaderRowFieldKeepsItsText)
{
    loadSheet();
    auto* combo = panel->findChild<QComboBox*>(qs("sourceSheetCombo"));
    // Loading a file does not choose its sheet; the user has to pick one, even when there is only
    // one.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->placeholderText(), qs("Pilih Sheet"));
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    ASSERT_TRUE(n.state().selectedSheetRef);
    // Choosing the sheet maps variables to columns by itself. The key is the variable name and the
    // value the column title, so Nomor_Sertifikat finds "Nomor Sertifikat" although the two are
    // spelled differently.
    EXPECT_EQ(n.state().variableMappings.value(qs("Nama")), qs("Nama"));
    EXPECT_EQ(n.state().variableMappings.value(qs("Nomor_Sertifikat")), qs("Nomor Sertifikat"));
    ASSERT_TRUE(mappingCombo(qs("Nomor_Sertifikat")));
    EXPECT_EQ(mappingCombo(qs("Nomor_Sertifikat"))->currentText(), qs("Nomor Sertifikat"));
    // Entry 0 is the unlink choice, so the columns begin at index 1.
    EXPECT_EQ(mappingCombo(qs("Nama"))->itemText(0), qs("-- Tidak Terhubung --"));
    auto* count = panel->findChild<QLabel*>(qs("rowCountBox"));
    EXPECT_EQ(count->text(), qs("3 Baris Peserta"));
    EXPECT_TRUE(panel->findChild<QPushButton*>(qs("autoMapButton"))->isEnabled());
    EXPECT_TRUE(panel->exportButton()->isEnabled());

    // The workspace hands out new sheet records; the choice stays shown.
    n.setZoom(1.5);
    // Writing the same file back still replaces the record, which would drop the selection if it
    // hung on the old record's identity.
    workspaceFilesProvider(m_scope).updateFile(0, workspaceFilesProvider(m_scope).state().files[0]);
    EXPECT_EQ(combo->currentIndex(), 0);

    auto* header = panel->findChild<QLineEdit*>(qs("headerRowField"));
    header->selectAll();
    // The keys arrive one at a time, so the state follows 5, 50 and 500, the last being capped at
    // 100. The field must not be rewritten to "100", or it would change under the user's fingers.
    QTest::keyClicks(header, qs("500"));
    EXPECT_EQ(n.state().headerRow, 100);
    EXPECT_EQ(header->text(), qs("500"));
    // A header at row 100 lies beyond the four lines of this sheet, so no participants remain;
    // export is blocked and the preview falls back to the sample row.
    EXPECT_EQ(count->text(), qs("0 Baris Peserta"));
    EXPECT_FALSE(panel->exportButton()->isEnabled());
    EXPECT_EQ(preview->findChild<QLabel*>(qs("livePreviewBadge"))->text(), qs("Mode Pratinjau Mockup"));
    EXPECT_EQ(pillText(), qs("Contoh Data"));
    header->selectAll();
    QTest::keyClicks(header, qs("x"));
    EXPECT_EQ(n.state().headerRow, 100); // not a number: ignored
    header->selectAll();
    // Zero is raised to the lower limit of 1, so the valid range is 1 to 100. The first line is
    // the header again and the three participants come back.
    QTest::keyClicks(header, qs("0"));
    EXPECT_EQ(n.state().headerRow, 1);
    EXPECT_EQ(header->text(), qs("0"));
    EXPECT_EQ(count->text(), qs("3 Baris Peserta"));
}

// Guards against scrolling the panel with the pointer over a drop-down and silently remapping a
// column.
TEST_F(GeneratorPageTest, AWheelOverAnUnfocusedMappingOrSheetDropDownChangesNothing)
{
    loadSheet();
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    const auto mappings = n.state().variableMappings;
    ASSERT_FALSE(mappings.isEmpty());
    QList<QComboBox*> combos{mappingCombo(qs("Nama")), mappingCombo(qs("Nomor_Sertifikat")),
                             panel->findChild<QComboBox*>(qs("sourceSheetCombo"))};
    for (QComboBox* combo : combos) {
        ASSERT_NE(combo, nullptr);
        const int index = combo->currentIndex();
        // The notches add up to one step instead of zero. With -1 and 1 alone, a drop-down that
        // obeyed the wheel would end where it began and the test would miss it.
        for (int notches : {-1, 1, 1})
            test::wheelOver(combo, notches);
        EXPECT_EQ(combo->currentIndex(), index) << combo->objectName().toStdString();
    }
    // The state is compared as well, because a change could reach the notifier without showing in
    // the index.
    EXPECT_EQ(n.state().variableMappings, mappings);
    ASSERT_TRUE(n.state().selectedSheetRef);
    // A CSV has no sheet names of its own; the sheet is called after the file, without its
    // extension.
    EXPECT_EQ(n.state().selectedSheetRef->sheet.name, qs("peserta"));
}

TEST_F(GeneratorPageTest, UnlinkedEntryRemovesAMappingAndThePatternFieldFollowsTheMode)
{
    loadSheet();
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    QComboBox* combo = mappingCombo(qs("Nama"));
    ASSERT_TRUE(combo);
    // Picking entry 0 removes the mapping instead of storing the entry's text as a column. The
    // drop-down then goes to index -1, so the placeholder invites a new choice.
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_FALSE(n.state().variableMappings.contains(qs("Nama")));
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->placeholderText(), qs("Pilih Kolom Excel..."));

    auto* pattern = panel->findChild<QWidget*>(qs("fileNamePatternBox"));
    EXPECT_FALSE(pattern->isVisible());
    // A file name pattern matters only when rows get files of their own, so the box stays hidden
    // until that mode is chosen.
    QTest::mouseClick(panel->findChild<QRadioButton*>(qs("exportMode_individualFolder")), Qt::LeftButton);
    EXPECT_EQ(n.state().exportConfig.exportMode, CertificateExportMode::individualFolder);
    EXPECT_TRUE(pattern->isVisible());
    EXPECT_EQ(panel->findChild<QLineEdit*>(qs("fileNamePatternField"))->text(), qs("Sertifikat_{Nama}.pdf"));

    // A template without variables shows the grey notice instead of rows.
    CertificateTemplate plain = n.state().template_;
    plain.elements.clear();
    n.loadTemplate(plain);
    EXPECT_TRUE(panel->findChild<QLabel*>(qs("noVariablesNotice"))->isVisible());
    // The old rows may go a little later than the notice appears, hence the wait instead of a
    // direct check.
    EXPECT_TRUE(waitUntil([&] { return mappingCombo(qs("Nama")) == nullptr; }));
}

TEST_F(GeneratorPageTest, EditsMadeInTheDesignerShowWhenTheGeneratorIsOpenedAgain)
{
    loadSheet();
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    n.setActiveTab(0);
    // The edits must happen while the generator is hidden; otherwise the test would only prove
    // live updating.
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    n.addElement(CertificateElementType::text);
    // A new element becomes the selected one, which is how its id is learned here.
    const QString id = *n.state().selectedElementId;
    // Reads the element from the current state on each call. Elements are values and updateElement
    // replaces the whole of one, so building the second edit on an old copy would undo the new
    // text. An unknown id yields a default element.
    const auto added = [&] {
        for (const CertificateElement& e : n.state().template_.elements)
            if (e.id == id)
                return e;
        return CertificateElement{};
    };
    n.updateElement(added().copyWith({.text = qs("Asal {Kota}")}));
    n.updateElement(added().copyWith({.x = 42.0}));
    // Lets queued work run while the panel is still hidden, so the reopened tab cannot owe its
    // content to an update left waiting.
    QApplication::processEvents();

    n.setActiveTab(1);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    // The mapping lists the new variable, the preview draws the element where it was moved.
    EXPECT_NE(mappingCombo(qs("Kota")), nullptr);
    const CertificateElementWidget* item = preview->canvas()->elementItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->element.x, 42.0);
    EXPECT_EQ(item->element.text, qs("Asal {Kota}"));
    // The chosen sheet and the preview row also survive the trip to the designer.
    EXPECT_EQ(preview->canvas()->rowData->value(qs("Nama")), qs("Peserta 1"));
}

TEST_F(GeneratorPageTest, NavigationFollowsThePreviewRow)
{
    loadSheet();
    chooseSheet();
    EXPECT_EQ(preview->findChild<QLabel*>(qs("livePreviewBadge"))->text(), qs("3 Data Siap Diterbitkan"));
    EXPECT_EQ(pillText(), qs("Baris 1 dari 3 • Peserta 1"));
    // The two backward buttons are off on the first row and the two forward buttons on the last; a
    // row in the middle enables all four.
    EXPECT_FALSE(enabled("firstRowButton"));
    EXPECT_FALSE(enabled("previousRowButton"));
    EXPECT_TRUE(enabled("nextRowButton"));
    QTest::mouseClick(preview->findChild<QToolButton*>(qs("nextRowButton")), Qt::LeftButton);
    EXPECT_EQ(pillText(), qs("Baris 2 dari 3 • Peserta 2"));
    for (const char* b : {"firstRowButton", "previousRowButton", "nextRowButton", "lastRowButton"})
        EXPECT_TRUE(enabled(b)) << b;
    // The canvas of the card draws the row.
    EXPECT_EQ(preview->canvas()->rowData->value(qs("Nama")), qs("Peserta 2"));
    QTest::mouseClick(preview->findChild<QToolButton*>(qs("lastRowButton")), Qt::LeftButton);
    EXPECT_EQ(pillText(), qs("Baris 3 dari 3 • Peserta 3"));
    EXPECT_FALSE(enabled("nextRowButton"));
    EXPECT_FALSE(enabled("lastRowButton"));
    QTest::mouseClick(preview->findChild<QToolButton*>(qs("firstRowButton")), Qt::LeftButton);
    // The state counts rows from 0 while the pill counts from 1, so "Baris 1" is index 0.
    EXPECT_EQ(certificateProvider(m_scope).state().previewRowIndex, 0);
}

TEST_F(GeneratorPageTest, ExportWritesPerRowFilesThatEscCannotInterruptAndRecordsOneHistoryEntry)
{
    if (!test::hasTool(qs("pdfinfo")) || !test::hasTool(qs("pdftotext")))
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) not installed";
    loadSheet();
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    QTest::mouseClick(panel->findChild<QRadioButton*>(qs("exportMode_individualFolder")), Qt::LeftButton);
    auto* pattern = panel->findChild<QLineEdit*>(qs("fileNamePatternField"));
    pattern->selectAll();
    // The pattern is typed without an extension, yet the files below end in .pdf. Row 1 gives
    // Cert_CERT-001.pdf.
    QTest::keyClicks(pattern, qs("Cert_{Nomor_Sertifikat}"));
    const QString folder = outputFolder();
    m_dialogs->folder = folder;

    clickExport();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(m_dialogs->titles, QStringList{qs("Pilih Folder Tujuan Ekspor")});
    EXPECT_EQ(n.state().exportConfig.outputDirectory, folder);
    // The run has to be going still, or the attempts to close the dialog below would prove
    // nothing.
    ASSERT_TRUE(n.state().isExporting);
    EXPECT_TRUE(dialog()->findChild<QProgressBar*>()->isVisible());
    EXPECT_FALSE(panel->exportButton()->isEnabled());
    // Escape, reject() and close() are separate ways out of a dialog, and each of them must be
    // refused during a run.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    dialog()->reject();
    dialog()->close();
    EXPECT_TRUE(dialog() && dialog()->isVisible());

    ASSERT_TRUE(waitUntil([&] { return !panel->isRunInFlight(); }, 20000));
    ASSERT_TRUE(dialog() && dialog()->isVisible());
    EXPECT_EQ(dialogText("exportDialogTitle"), languageProvider(m_scope).state().strings.exportSuccessTitle());
    EXPECT_EQ(dialogText("exportResultPath"), qs("Folder: ") + folder);
    // With one file per row there is no single output to open, so only the folder button is
    // offered.
    EXPECT_FALSE(dialog()->findChild<QPushButton*>(qs("openOutputFileButton"))->isVisible());
    EXPECT_TRUE(panel->exportButton()->isEnabled());

    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{qs("Cert_CERT-001.pdf"), qs("Cert_CERT-002.pdf"), qs("Cert_CERT-003.pdf")}));
    for (int i = 0; i < names.size(); ++i) {
        const QString pdf = QDir(folder).filePath(names[i]);
        // The line break after the 1 matters: without it, a count of 10 or 12 pages would match
        // too.
        EXPECT_TRUE(test::runTool(qs("pdfinfo"), {pdf}).contains(QRegularExpression(qs("Pages:\\s+1\\n"))));
        // Names sort in row order, so file i must hold participant i + 1. This catches files
        // written with another row's data.
        EXPECT_TRUE(test::runTool(qs("pdftotext"), {pdf, qs("-")}).contains(qs("Peserta %1").arg(i + 1)));
    }

    // The folder button goes to the shell as a path, nothing else.
    QTest::mouseClick(dialog()->findChild<QPushButton*>(qs("openOutputFolderButton")), Qt::LeftButton);
    EXPECT_EQ(m_shell->shownFolders, QStringList{folder});
    // The entry may arrive after the run has ended, so it is waited for. Three files still make a
    // single entry, with the count in its title.
    ASSERT_TRUE(waitUntil([&] { return historyProvider(m_scope).state().items.size() == 1; }));
    EXPECT_EQ(historyProvider(m_scope).state().items[0].title,
              qs("Ekspor 3 Sertifikat (") + n.state().template_.name + qs(")"));
    // The same key that was refused during the run now closes the dialog, and the panel lets go of
    // it.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
}

TEST_F(GeneratorPageTest, CombinedExportOpensTheFileThroughTheShell)
{
    if (!test::hasTool(qs("pdfinfo")))
        GTEST_SKIP() << "poppler-utils (pdfinfo) not installed";
    loadSheet();
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    const QString folder = outputFolder();
    // The mode is left at its default, which joins all rows into one file of a fixed name.
    n.setExportConfig(n.state().exportConfig.copyWith({.outputDirectory = folder}));
    clickExport();
    ASSERT_TRUE(waitUntil([&] { return dialog() && !panel->isRunInFlight(); }, 20000));
    EXPECT_TRUE(m_dialogs->titles.isEmpty()); // a stored folder asks nothing
    const QString pdf = QDir(folder).filePath(qs("Sertifikat_Gabungan.pdf"));
    EXPECT_EQ(dialogText("exportResultPath"), qs("Berkas: ") + pdf);
    // Three participants make three pages in the one file.
    EXPECT_TRUE(test::runTool(qs("pdfinfo"), {pdf}).contains(QRegularExpression(qs("Pages:\\s+3\\n"))));
    QTest::mouseClick(dialog()->findChild<QPushButton*>(qs("openOutputFileButton")), Qt::LeftButton);
    EXPECT_EQ(m_shell->openedFiles, QStringList{pdf});

    // The texts with an English form follow the language while shown.
    test::await(languageProvider(m_scope).setLanguage(AppLanguage::en));
    EXPECT_EQ(dialog()->findChild<QPushButton*>(qs("closeExportDialogButton"))->text(), qs("Close"));
    EXPECT_EQ(dialog()->findChild<QPushButton*>(qs("openOutputFileButton"))->text(), qs("Open Output File"));
    EXPECT_EQ(dialog()->findChild<QPushButton*>(qs("openOutputFolderButton"))->text(), qs("Open Folder in Explorer"));
    EXPECT_EQ(panel->findChild<QComboBox*>(qs("sourceSheetCombo"))->placeholderText(), qs("Select Sheet"));
    // "Generate & Export PDF Certificates": the "&" is written twice so that it shows.
    EXPECT_EQ(panel->exportButton()->text(), qs("Generate && Export PDF Certificates"));
}

TEST_F(GeneratorPageTest, CancelShowsAtOnceThenTheFailureAndTheButtonWaitsForTheRun)
{
    // Forty rows leave enough work for the cancel to land in the middle of the run.
    loadSheet(40);
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    n.setExportConfig(n.state().exportConfig.copyWith({.outputDirectory = outputFolder()}));
    clickExport();
    // Progress above zero shows that the run has really begun, so the click interrupts work and
    // not merely its preparation.
    ASSERT_TRUE(waitUntil([&] { return dialog() && n.state().exportProgress > 0; }, 20000));
    QTest::mouseClick(dialog()->findChild<QPushButton*>(qs("cancelExportButton")), Qt::LeftButton);
    // mouseClick delivers its events before it returns, so this check without a wait proves that
    // the state changes within the click itself.
    EXPECT_FALSE(n.state().isExporting);
    EXPECT_EQ(n.state().exportStatusMessage, qs("Ekspor dibatalkan."));
    // The run has not returned yet: no second run may start.
    ASSERT_TRUE(n.isExportRunning());
    EXPECT_TRUE(panel->isRunInFlight());
    EXPECT_FALSE(panel->exportButton()->isEnabled());
    EXPECT_FALSE(dialog()->findChild<QPushButton*>(qs("cancelExportButton"))->isVisible());
    EXPECT_TRUE(dialog()->findChild<QPushButton*>(qs("closeExportDialogButton"))->isVisible());

    ASSERT_TRUE(waitUntil([&] { return !panel->isRunInFlight(); }, 20000));
    EXPECT_TRUE(panel->exportButton()->isEnabled());
    EXPECT_EQ(dialogText("exportDialogTitle"), qs("Ekspor Dibatalkan"));
    EXPECT_EQ(dialogText("exportResultText"), qs("Proses ekspor dibatalkan oleh pengguna."));
    // A cancelled run leaves no history entry.
    EXPECT_TRUE(historyProvider(m_scope).state().items.isEmpty());
}

// Counts the paints of one widget and keeps the longest gap between two.
class PaintGaps final : public QObject {
public:
    // The test has to start this before installing the filter, since elapsed() has no meaning on a
    // timer that was never started.
    QElapsedTimer clock;
    // -1 means no paint yet, so the first paint only sets the starting point and counts no gap.
    qint64 last = -1;
    qint64 longest = 0;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const qint64 now = clock.elapsed();
            if (last >= 0)
                longest = std::max(longest, now - last);
            last = now;
            ++paints;
        }
        // Returning false passes the event on; true would swallow it and the widget would not
        // paint at all.
        return false;
    }
};

// Measures two promises while each row blocks the interface thread: the progress bar keeps
// repainting between rows, and a click on cancel takes effect within about one row.
TEST_F(GeneratorPageTest, TheWindowKeepsPaintingThroughSlowRowsAndACancelActsAtOnce)
{
    constexpr int kSlowRowMs = 40;
    bool measuring = false;
    // Sixty rows at 40 ms or more take at least 2.4 seconds, so the first half gives over a second
    // to measure and the second half leaves time for the cancel.
    loadSheet(60);
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    const QString folder = outputFolder();
    n.setExportConfig(n.state().exportConfig.copyWith({.exportMode = CertificateExportMode::individualFolder,
                                                       .outputDirectory = folder}));
    // Each row is slow on the interface thread, as a heavy design at high load is.
    // The longest stretch from one row to the next is what "one row" costs here.
    QElapsedTimer rowClock;
    // Updated for every row, even before measuring starts, so the first measured interval is a
    // true distance between two rows. -1 marks that no row has been seen.
    qint64 lastRow = -1;
    qint64 longestRow = 0;
    rowClock.start();
    CertificatePdfService::setRowFilledHookForTesting([&](int) {
        QThread::msleep(kSlowRowMs);
        const qint64 now = rowClock.elapsed();
        if (lastRow >= 0 && measuring)
            longestRow = std::max(longestRow, now - lastRow);
        lastRow = now;
    });
    // The hook is static and captures locals by reference. Being declared after them, this guard
    // is destroyed first and removes the hook before they go, also when an ASSERT leaves early.
    const auto unhook = qScopeGuard([] { CertificatePdfService::setRowFilledHookForTesting(nullptr); });
    clickExport();
    ASSERT_TRUE(waitUntil([&] { return dialog() && n.state().exportProgress > 0; }, 20000));
    auto* bar = dialog()->findChild<QProgressBar*>(qs("exportProgressBar"));
    PaintGaps gaps;
    gaps.clock.start();
    measuring = true;
    bar->installEventFilter(&gaps);
    // Something always wants drawing, so a paint shows every turn the interface thread gets.
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, bar, [bar] { bar->update(); });
    // Qt merges repeated update() calls into one paint. Asking every 5 ms, far more often than the
    // allowed gap, means that a long gap shows a busy thread and not a lack of requests.
    redraw.start(5);
    ASSERT_TRUE(waitUntil([&] { return n.state().exportProgress > 0.5; }, 30000));
    redraw.stop();
    measuring = false;
    bar->removeEventFilter(&gaps);
    // With a single paint the longest gap would stay 0 and the limit below would pass without
    // having measured anything.
    EXPECT_GT(gaps.paints, 10);
    // The pace is 50 ms plus the row in progress (its real cost, the sleep included); 20 ms of room
    // for the paint itself on a loaded machine.
    EXPECT_GE(longestRow, kSlowRowMs);
    // If the slowest row took 45 ms, the limit would be 50 + 45 + 20 = 115 ms. Using the measured
    // row instead of the 40 ms sleep keeps slow machines from failing the test.
    EXPECT_LE(gaps.longest, 50 + longestRow + 20) << gaps.paints << " paints";
    std::printf("longest gap between two paints: %lld ms over %d paints (longest row %lld ms, of which %d ms slept)\n",
                static_cast<long long>(gaps.longest), gaps.paints, static_cast<long long>(longestRow), kSlowRowMs);

    // The click comes from outside the interface thread's turn, as a user's does.
    QPushButton* cancel = dialog()->findChild<QPushButton*>(qs("cancelExportButton"));
    const QPoint centre = cancel->rect().center();
    QElapsedTimer sinceClick;
    qint64 latency = -1;
    // Keeps only the first state change after the click in which exporting has stopped. An
    // unstarted clock is not valid, so changes before the click are ignored.
    QMetaObject::Connection watch = QObject::connect(&n, &NotifierBase::stateChanged, &n, [&] {
        if (latency < 0 && sinceClick.isValid() && !n.state().isExporting)
            latency = sinceClick.elapsed();
    });
    // postEvent may be called from any thread and takes ownership of the events. They wait in the
    // queue until the interface thread turns to them, unlike QTest::mouseClick, which would
    // deliver them at once.
    std::thread user([&] {
        // The clock starts before the events are posted, so the time they spend queued behind a
        // slow row counts as latency.
        sinceClick.start();
        QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonPress, QPointF(centre), QPointF(cancel->mapToGlobal(centre)),
                                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(centre), QPointF(cancel->mapToGlobal(centre)),
                                                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    });
    // Joining first means the clock is fully written before the interface thread handles events
    // and reads it.
    user.join();
    ASSERT_TRUE(waitUntil([&] { return latency >= 0; }, 5000));
    // The handler refers to local variables, so it must not stay connected to the notifier, which
    // goes on changing state below.
    QObject::disconnect(watch);
    // The limit is 100 + 40 = 140 ms: the row in progress may finish, but the cancel must not wait
    // for several more.
    EXPECT_LE(latency, 100 + kSlowRowMs);
    std::printf("cancel latency: %lld ms\n", static_cast<long long>(latency));

    // The cancelled per-row run names what it left behind.
    ASSERT_TRUE(waitUntil([&] { return !panel->isRunInFlight(); }, 20000));
    const int left = int(QDir(folder).entryList({qs("*.pdf")}, QDir::Files).size());
    // More than half the rows were done before the click, so some files must exist; all 60 would
    // mean that the cancel had no effect.
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 60);
    EXPECT_EQ(dialogText("exportDialogTitle"), qs("Ekspor Dibatalkan"));
    EXPECT_EQ(dialogText("exportResultText"),
              qs("Proses ekspor dibatalkan oleh pengguna.\n%1 berkas PDF yang sudah ditulis sebelum dibatalkan tetap ada di folder:")
                  .arg(left));
    // After a cancel the path label holds the bare folder, without the "Folder: " put before it on
    // success, because the message above already introduces it.
    EXPECT_EQ(dialogText("exportResultPath"), folder);
    QTest::mouseClick(dialog()->findChild<QPushButton*>(qs("openOutputFolderButton")), Qt::LeftButton);
    EXPECT_EQ(m_shell->shownFolders, QStringList{folder});
}

TEST_F(GeneratorPageTest, AnOutputNoProgramOpensSaysSo)
{
    loadSheet(1);
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    n.setExportConfig(n.state().exportConfig.copyWith({.outputDirectory = outputFolder()}));
    clickExport();
    ASSERT_TRUE(waitUntil([&] { return dialog() && !panel->isRunInFlight(); }, 20000));
    // Set only after the export has finished, so the failure comes from opening the file and not
    // from writing it.
    m_shell->noViewer = true;
    QTest::mouseClick(dialog()->findChild<QPushButton*>(qs("openOutputFileButton")), Qt::LeftButton);
    const QString pdf = QDir(outputFolder()).filePath(qs("Sertifikat_Gabungan.pdf"));
    // The request still reaches the shell and is recorded; it is the answer that reports the
    // missing program.
    EXPECT_EQ(m_shell->openedFiles, QStringList{pdf});
    // Looks for the start of the message in any visible label of the dialog, so neither the
    // label's name nor the rest of the wording is fixed here.
    EXPECT_TRUE(waitUntil([&] {
        for (QLabel* label : dialog()->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(qs("Berkas tidak dapat dibuka: tidak ada aplikasi")))
                return true;
        return false;
    }));
}

TEST_F(GeneratorPageTest, CancelledFolderPickerOpensNoDialog)
{
    loadSheet();
    chooseSheet();
    m_dialogs->folder.reset();
    clickExport();
    // Waits for the question itself, since a cancelled picker leaves no dialog or result to wait
    // for.
    ASSERT_TRUE(waitUntil([&] { return !m_dialogs->titles.isEmpty(); }));
    EXPECT_FALSE(panel->isRunInFlight());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(panel->exportButton()->isEnabled());
}

TEST_F(GeneratorPageTest, ZipArchiveCarriesThePhotosBesideTheWorkbook)
{
    if (!test::hasTool(qs("pdfimages")))
        GTEST_SKIP() << "poppler-utils (pdfimages) not installed";
    // One participant whose photo lies beside the sheet.
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(QColor(200, 30, 30));
    ASSERT_TRUE(photo.save(m_dir.file(qs("ani.png"))));
    const QString path = m_dir.file(qs("foto.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The photo is given as a bare file name, so it can only be found by looking in the folder of
    // the sheet.
    file.write("Nama,Foto\nAni,ani.png\n");
    file.close();
    test::await(workspaceFilesProvider(m_scope).addFiles({path}, false));
    chooseSheet();
    CertificateNotifier& n = certificateProvider(m_scope);
    n.addElement(CertificateElementType::imageVariable, qs("Foto"));
    const QString folder = outputFolder();
    n.setExportConfig(n.state().exportConfig.copyWith({.exportMode = CertificateExportMode::zipArchive, .outputDirectory = folder}));
    clickExport();
    ASSERT_TRUE(waitUntil([&] { return dialog() && !panel->isRunInFlight(); }, 20000));
    ASSERT_TRUE(n.state().exportResult && n.state().exportResult->success);
    const QString zip = QDir(folder).filePath(qs("Sertifikat_Gabungan.zip"));
    const QString unpacked = m_dir.file(qs("unpacked"));
    QDir().mkpath(unpacked);
    // Starts at -1 so that a tool which never ran, and so never set the code, does not pass for
    // success.
    int code = -1;
    test::runTool(qs("/usr/bin/python3"), {qs("-c"), qs("import sys,zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"), zip, unpacked}, &code);
    ASSERT_EQ(code, 0);
    const QStringList pdfs = QDir(unpacked).entryList({qs("*.pdf")}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1);
    const QString list = test::runTool(qs("pdfimages"), {qs("-list"), QDir(unpacked).filePath(pdfs[0])});
    // Without a photo, pdfimages would list just its two heading lines. Dropping empty parts keeps
    // the final line break from counting as a third.
    EXPECT_GE(list.split(u'\n', Qt::SkipEmptyParts).size(), 3) << list.toStdString(); // header, rule, the photo
}

using certificate_generator::VariableKind;

// One row of the table below: a second element set beside a plain text variable, and the kind
// expected for the name "Nama".
struct KindCase {
    // Becomes the end of the test's name, so it has to be unique and may hold only letters, digits
    // and underscores.
    const char* name;
    CertificateElementType type;
    const char* variableName;
    const char* qrPattern;
    VariableKind expected;
};

class VariableKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(VariableKindTest, ChipKindFollowsTheElementsThatUseTheName)
{
    const KindCase& c = GetParam();
    CertificateTemplate t;
    CertificateElement text;
    text.type = CertificateElementType::variable;
    text.variableName = qs("Nama");
    CertificateElement e;
    e.type = c.type;
    e.variableName = qs(c.variableName);
    e.qrPattern = qs(c.qrPattern);
    // The plain variable comes first and uses the name in every case, so any result other than
    // text must come from the second element.
    t.elements = {text, e};
    EXPECT_EQ(certificate_generator::variableKind(t, qs("Nama")), c.expected);
}

// An image or QR element counts when it carries the name itself, and a QR element also when its
// pattern holds the placeholder. "{Namanya}" begins with the same letters but is another variable,
// so the whole name between the braces must match.
INSTANTIATE_TEST_SUITE_P(
    Rows, VariableKindTest,
    ::testing::Values(KindCase{"photo", CertificateElementType::imageVariable, "Nama", "", VariableKind::photo},
                      KindCase{"staticImageByName", CertificateElementType::image, "Nama", "", VariableKind::photo},
                      KindCase{"qrPattern", CertificateElementType::qrCode, "", "https://x/{Nama}", VariableKind::qr},
                      KindCase{"qrByName", CertificateElementType::qrCode, "Nama", "", VariableKind::qr},
                      KindCase{"qrOtherName", CertificateElementType::qrCode, "", "{Namanya}", VariableKind::text},
                      KindCase{"textOnly", CertificateElementType::text, "", "", VariableKind::text}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeneratorRules, PhotoWinsOverQr)
{
    CertificateTemplate t;
    CertificateElement qr;
    qr.type = CertificateElementType::qrCode;
    qr.qrPattern = qs("{Foto}");
    CertificateElement photo;
    photo.type = CertificateElementType::imageVariable;
    photo.variableName = qs("Foto");
    // The QR element stands first on purpose: a rule that took the first match would answer qr, so
    // this shows that the kind ranks above the order.
    t.elements = {qr, photo};
    EXPECT_EQ(certificate_generator::variableKind(t, qs("Foto")), VariableKind::photo);
}

TEST(GeneratorRules, ParticipantNameUsesExactKeysOnly)
{
    // "Nama" is preferred over "nama" when a row has both. Other spellings such as "NAMA" are not
    // tried and give the general word "Peserta".
    EXPECT_EQ(certificate_generator::participantName({{qs("nama"), qs("budi")}, {qs("Nama"), qs("Ani")}}), qs("Ani"));
    EXPECT_EQ(certificate_generator::participantName({{qs("nama"), qs("budi")}}), qs("budi"));
    EXPECT_EQ(certificate_generator::participantName({{qs("NAMA"), qs("budi")}}), qs("Peserta"));
    // The fraction is rounded, not cut off: 0.666 is 66.6 percent and shows as 67%.
    EXPECT_EQ(certificate_generator::progressPercentText(0.666), qs("67%"));
}

} // namespace
} // namespace vorda
