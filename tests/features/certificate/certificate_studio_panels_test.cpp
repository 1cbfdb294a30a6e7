// The toolbar, the layers and properties panels and the gallery, driven
// through real widgets over the real notifier.
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QTextCursor>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPaintEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "certificate_studio_test_support.h"
#include "core/localization/app_strings.h"
#include "core/localization/language_notifier.h"
#include "core/providers/workspace_files_provider.h"
#include "features/certificate/presentation/widgets/designer/certificate_element_properties.h"
#include "features/certificate/presentation/widgets/designer/certificate_layers_panel.h"
#include "features/certificate/presentation/widgets/designer/certificate_panel_rules.h"
#include "features/certificate/presentation/widgets/designer/certificate_properties_panel.h"
#include "features/certificate/presentation/widgets/designer/certificate_property_fields.h"
#include "features/certificate/presentation/widgets/designer/certificate_toolbar.h"
#include "features/certificate/presentation/widgets/presets/certificate_preset_picker_dialog.h"
#include "features/certificate/services/certificate_storage_service.h"
#include "features/page_test_support.h"
#include "support/fake_dialogs.h"
#include "support/wait_until.h"

namespace vorda {
namespace {

using test::qs;

// Every notice text on screen, with whether its background is the error red.
struct Notice {
    QString text;
    bool red = false;
};
// Looks through every top-level window, since a notice may belong to the page or to a dialog. The
// colour is read from the parent's style sheet, because the label carries only the text.
QList<Notice> notices()
{
    QList<Notice> found;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QLabel* label : top->findChildren<QLabel*>(qs("noticeText")))
            if (label->isVisible())
                found.append({label->text(), label->parentWidget()->styleSheet().contains(qs("#c62828"), Qt::CaseInsensitive)});
    return found;
}
// Compares the whole text, so a test whose message ends in a varying reason walks notices() itself
// and matches the start.
bool hasNotice(const QString& text, bool red)
{
    for (const Notice& n : notices())
        if (n.text == text && n.red == red)
            return true;
    return false;
}

// A missing child is reported under its name, but null is still returned: ASSERT cannot be used in
// a function that returns a value. Use findChild directly where the widget is expected to be
// absent.
template <typename T>
T* named(QWidget* root, const char* name)
{
    T* w = root->findChild<T*>(qs(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Returns the last visible match and reports nothing when there is none, so tests can also use it
// to check that a dialog did not open. A widget of another type under that name gives null as
// well.
template <typename T>
T* lastDialog(const char* name)
{
    T* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == qs(name) && top->isVisible())
            found = qobject_cast<T*>(top);
    return found;
}

// Shared ground for the panel tests: a test acts through a button, a field or the notifier, then
// checks the notifier's state and what the widgets show. File and folder picks are answered by the
// fake dialogs.
class StudioPanelsTest : public test::CertificatePageTest {
protected:
    // The base set-up goes first because the lookups start from its screen. If a panel is missing,
    // the fatal failure here makes gtest skip the test body, so tests use the three pointers
    // without checking them.
    void SetUp() override
    {
        test::CertificatePageTest::SetUp();
        toolbar = screen->findChild<CertificateToolbar*>();
        layers = screen->findChild<CertificateLayersPanel*>();
        properties = screen->findChild<CertificatePropertiesPanel*>();
        ASSERT_TRUE(toolbar && layers && properties);
    }
    // Dialogs are top-level windows of their own, and one left open would be found by the next
    // test's lastDialog() or notices(). The short wait runs the event loop so that deferred
    // deletions happen now.
    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                top->close();
        QTest::qWait(1);
    }
    CertificateNotifier& n() { return notifier(); }
    // Tests call this again after each action and copy whatever they want to compare later,
    // because the state changes underneath them.
    const CertificateDesignerState& state() { return notifier().state(); }
    // The click is delivered before this returns, so direct effects can be checked on the next
    // line. Effects that need a file read or a save are awaited with waitUntil.
    void clickOn(QWidget* root, const char* name) { QTest::mouseClick(named<QAbstractButton>(root, name), Qt::LeftButton); }
    // The file object is destroyed on return, which flushes and closes it, so the bytes are on
    // disk before anything opens the path.
    QString writePng(const QString& name)
    {
        const QString path = m_dir.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::pngBytes(8, 6));
        return path;
    }

    // Answers must be queued before the action that asks for them. With nothing queued, a pick
    // counts as cancelled, which several tests rely on.
    test::FakeDialogs fakes;
    CertificateToolbar* toolbar = nullptr;
    CertificateLayersPanel* layers = nullptr;
    CertificatePropertiesPanel* properties = nullptr;
};

// Tells apart the buttons that add at once, the picture and signature buttons that also ask for a
// file, and the variable button that goes through a dialog.
TEST_F(StudioPanelsTest, AddButtonsCreateTheirElements)
{
    n().newTemplate();
    // These three need no further input, so the element must exist, be selected and cost one undo
    // step as soon as the click returns.
    const struct {
        const char* button;
        CertificateElementType type;
    } direct[] = {{"addTextButton", CertificateElementType::text},
                  {"addPhotoButton", CertificateElementType::imageVariable},
                  {"addQrButton", CertificateElementType::qrCode}};
    for (const auto& d : direct) {
        const qsizetype before = state().template_.elements.size();
        const qsizetype undo = state().undoStack.size();
        clickOn(toolbar, d.button);
        ASSERT_EQ(state().template_.elements.size(), before + 1) << d.button;
        EXPECT_EQ(state().selectedElement()->type, d.type);
        EXPECT_EQ(state().undoStack.size(), undo + 1);
    }
    // The QR code was the last entry of the table, so it is still the selected element here.
    EXPECT_EQ(state().selectedElement()->qrPattern, certificateVerificationQrPattern());

    // A picture: two steps; a cancelled pick adds nothing.
    const qsizetype before = state().template_.elements.size();
    // No answer is queued, so this pick is cancelled and the count must stay as it was.
    clickOn(toolbar, "addImageButton");
    EXPECT_EQ(state().template_.elements.size(), before);
    const QString png = writePng(qs("logo.png"));
    fakes.dialogs().fileAnswers.push_back({png});
    const qsizetype undo = state().undoStack.size();
    clickOn(toolbar, "addImageButton");
    // The picture is read before the element appears, so the result has to be waited for. The
    // ASSERT matters because the next lines dereference the selected element.
    ASSERT_TRUE(test::waitUntil([&] { return state().template_.elements.size() == before + 1; }));
    EXPECT_EQ(state().selectedElement()->imagePath, png);
    EXPECT_EQ(state().selectedElement()->imageBytes, test::pngBytes(8, 6));
    // Adding a picture pushes two entries: a stack of 3 before the click would hold 5 after it.
    EXPECT_EQ(state().undoStack.size(), undo + 2);

    // A signature even when its pick is cancelled.
    clickOn(toolbar, "addSignatureButton");
    // Again nothing is queued. The count is the earlier one plus the picture and the signature,
    // and the signature is left without an image path.
    ASSERT_TRUE(test::waitUntil([&] { return state().template_.elements.size() == before + 2; }));
    EXPECT_EQ(state().selectedElement()->type, CertificateElementType::signature);
    EXPECT_FALSE(state().selectedElement()->imagePath);

    // The variable dialog: a chip fills the field, "Tambah" adds it.
    clickOn(toolbar, "addVariableButton");
    auto* dialog = lastDialog<QDialog>("addVariableDialog");
    ASSERT_NE(dialog, nullptr);
    // The chips share one object name, so the wanted one is picked by its text.
    for (QPushButton* chip : dialog->findChildren<QPushButton*>(qs("variableChip")))
        if (chip->text() == qs("Instansi"))
            QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(named<QLineEdit>(dialog, "variableNameField")->text(), qs("Instansi"));
    clickOn(dialog, "addButton");
    // One typed name feeds two fields: the bare name binds the column, and the same name in braces
    // becomes the visible placeholder.
    EXPECT_EQ(state().selectedElement()->variableName, qs("Instansi"));
    EXPECT_EQ(state().selectedElement()->text, qs("{Instansi}"));
}

// Starts from an empty undo history, which makes the state of both history buttons predictable
// after each click.
TEST_F(StudioPanelsTest, UndoRedoZoomAndPanelToggles)
{
    auto* undo = named<QToolButton>(toolbar, "undoButton");
    auto* redo = named<QToolButton>(toolbar, "redoButton");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    clickOn(toolbar, "addTextButton");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());

    auto* zoom = named<QToolButton>(toolbar, "zoomText");
    EXPECT_EQ(zoom->text(), qs("100%"));
    clickOn(toolbar, "zoomInButton");
    EXPECT_EQ(zoom->text(), qs("115%"));
    // Clicking the percentage goes back to 100%, which is why one step out then gives 85%. Without
    // the reset, 115% less 15 would read 100%.
    QTest::mouseClick(zoom, Qt::LeftButton);
    clickOn(toolbar, "zoomOutButton");
    EXPECT_EQ(zoom->text(), qs("85%"));
    // Three clicks take 85 through 70 and 55 to 40; the other seven must be held at that lower
    // limit.
    for (int i = 0; i < 10; ++i)
        clickOn(toolbar, "zoomOutButton");
    EXPECT_EQ(zoom->text(), qs("40%"));
    // From 40, fourteen steps of 15 reach exactly 250, and the remaining six must not go past it.
    for (int i = 0; i < 20; ++i)
        clickOn(toolbar, "zoomInButton");
    EXPECT_EQ(zoom->text(), qs("250%"));

    EXPECT_TRUE(layers->isVisible());
    clickOn(toolbar, "layersToggle");
    EXPECT_FALSE(layers->isVisible());
    // The tooltip names what the next click will do, so with the panel hidden it offers to show
    // it.
    EXPECT_EQ(named<QToolButton>(toolbar, "layersToggle")->toolTip(), qs("Tampilkan Panel Layer"));
    clickOn(toolbar, "layersToggle");
    EXPECT_TRUE(layers->isVisible());
    // The panel's own close button and the toolbar toggle act on the same visibility.
    clickOn(layers, "closeLayersButton");
    EXPECT_FALSE(layers->isVisible());
    EXPECT_TRUE(properties->isVisible());
    clickOn(toolbar, "propertiesToggle");
    EXPECT_FALSE(properties->isVisible());
    clickOn(toolbar, "propertiesToggle");
    clickOn(properties, "closePropertiesButton");
    EXPECT_FALSE(properties->isVisible());
    // The added text was undone above, so the history was empty before the zoom and panel clicks;
    // a single recorded step would show up here.
    EXPECT_FALSE(state().canUndo()); // view actions take no step

    clickOn(toolbar, "shortcutsButton");
    auto* shortcuts = lastDialog<QDialog>("shortcutsDialog");
    ASSERT_NE(shortcuts, nullptr);
    EXPECT_EQ(shortcuts->findChildren<QWidget*>(qs("shortcutRow")).size(), 10);
}

// The page is as wide as the window minus the open sidebar (250 px).
class StudioToolbarWidth : public StudioPanelsTest, public ::testing::WithParamInterface<int> {};

// Checks the layout by geometry at each width: every visible button must lie inside the bar, be
// the topmost widget at its centre and touch no other button. For a 1024 px window the page is 774
// px wide.
TEST_P(StudioToolbarWidth, EveryControlIsInReachOfThePointer)
{
    window()->resize(GetParam() - 250, 800);
    // Lets the resize reach the toolbar's layout before any position is read.
    QTest::qWait(20);
    const QRect bar = toolbar->rect();
    QList<QRect> taken;
    int controls = 0;
    for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
        // Asks whether the button would show within the toolbar, regardless of whether the window
        // itself is on screen.
        if (!button->isVisibleTo(toolbar))
            continue;
        ++controls;
        // Buttons may sit in nested containers, so positions are mapped to the toolbar to be
        // comparable with each other and with its rectangle.
        const QRect at(button->mapTo(toolbar, QPoint()), button->size());
        EXPECT_TRUE(bar.contains(at)) << button->objectName().toStdString() << " lies outside the bar";
        // childAt() returns the topmost child at a point; another answer means that something lies
        // over the button and would take its clicks.
        EXPECT_EQ(toolbar->childAt(at.center()), button) << button->objectName().toStdString() << " is covered";
        // Each button is compared with those already passed, so every pair is tested once.
        for (const QRect& other : taken)
            EXPECT_FALSE(other.intersects(at)) << button->objectName().toStdString() << " overlaps another control";
        taken.append(at);
    }
    // Hidden buttons are skipped above, so this count keeps a narrow bar from passing by simply
    // dropping controls.
    EXPECT_EQ(controls, 18);
    // What a plain click reaches: the template menu and Save.
    auto* menuButton = named<QToolButton>(toolbar, "templateMenuButton");
    QTest::mouseClick(menuButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return toolbar->templateMenu()->isVisible(); }));
    // actions() counts separators along with the entries, so adding either changes this number.
    EXPECT_EQ(toolbar->templateMenu()->actions().size(), 9);
    toolbar->templateMenu()->close();
    clickOn(toolbar, "saveButton");
    // The design is still an unsaved preset, so Save has to ask for a name instead of saving at
    // once.
    EXPECT_NE(lastDialog<QDialog>("toolbarSaveDialog"), nullptr);
}

// The generator names the cases px1024, px1280 and px1600; the letters and digits keep them valid
// gtest names.
INSTANTIATE_TEST_SUITE_P(WindowWidths, StudioToolbarWidth, ::testing::Values(1024, 1280, 1600),
                         [](const ::testing::TestParamInfo<int>& info) { return "px" + std::to_string(info.param); });

// A round trip through a real file: export to a chosen folder, discard the design, import it again
// and compare name, elements and page.
TEST_F(StudioPanelsTest, TemplateFileExportsUnderACleanNameAndReimports)
{
    n().updateTemplateName(qs("Sertifikat: Lomba A/B"));
    // Copied after the rename, so the name is part of the comparison at the end.
    const CertificateTemplate original = state().template_;
    const QString folder = m_dir.file(qs("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    fakes.dialogs().folderAnswers.push_back(folder);
    test::await(toolbar->_runMenuAction(qs("export")));
    // Each character that does not suit a file name becomes its own underscore. The colon and the
    // space after it give two, and the slash gives one.
    const QString file = QDir(folder).filePath(qs("Sertifikat__Lomba_A_B.cert_template"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(hasNotice(qs("File template berhasil diekspor ke ") + file, false));

    // Puts another design in place first, so that the matches below can come only from the
    // imported file.
    n().newTemplate();
    fakes.dialogs().fileAnswers.push_back({file});
    test::await(toolbar->_runMenuAction(qs("import")));
    EXPECT_EQ(state().template_.name, original.name);
    EXPECT_EQ(state().template_.elements, original.elements);
    EXPECT_EQ(state().template_.pageConfig, original.pageConfig);
    EXPECT_TRUE(hasNotice(qs("Template berhasil diimpor!"), false));
}

// Five failing actions run one after another; the single comparison at the end covers them all,
// since any change by one of them would remain.
TEST_F(StudioPanelsTest, FailedImportsAndExportsGiveRedNoticesAndChangeNothing)
{
    const CertificateTemplate before = state().template_;
    const QString junk = m_dir.file(qs("junk.cert_template"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not json");
    // Closed by hand because the import below reads the file while this object is still alive.
    f.close();
    fakes.dialogs().fileAnswers.push_back({junk});
    test::await(toolbar->_runMenuAction(qs("import")));
    EXPECT_TRUE(hasNotice(qs("Gagal mengimpor template: isi berkas bukan JSON yang valid."), true));

    // This file is never created, so the pick succeeds and the reading fails. The junk file
    // afterwards covers one that exists but is no presentation.
    fakes.dialogs().fileAnswers.push_back({m_dir.file(qs("missing.pptx"))});
    test::await(toolbar->_runMenuAction(qs("import_pptx")));
    EXPECT_TRUE(hasNotice(qs("Gagal membaca berkas PowerPoint."), true));
    fakes.dialogs().fileAnswers.push_back({junk});
    test::await(toolbar->_runMenuAction(qs("import_pptx")));
    EXPECT_TRUE(hasNotice(qs("Gagal membaca berkas PowerPoint."), true));

    // A folder under a file cannot be written.
    fakes.dialogs().folderAnswers.push_back(junk + qs("/sub"));
    test::await(toolbar->_runMenuAction(qs("export_pptx")));
    // The reason after the colon depends on the failure, so only the start of the red notice is
    // compared.
    bool pptxFailure = false;
    for (const Notice& notice : notices())
        pptxFailure |= notice.red && notice.text.startsWith(qs("Gagal mengekspor ke PowerPoint: "));
    EXPECT_TRUE(pptxFailure);
    fakes.dialogs().folderAnswers.push_back(junk + qs("/sub"));
    test::await(toolbar->_runMenuAction(qs("export")));
    EXPECT_EQ(state().template_, before);
}

// Follows one design through its stages: a preset that must be named, a saved template that saves
// at once, a copy, and the choice between updating and saving as new.
TEST_F(StudioPanelsTest, SaveDialogVariantsFromPresetToQuickSave)
{
    // The rest depends on this start: a preset has no saved original to update, so its dialog
    // offers one save button only.
    ASSERT_TRUE(state().isPreset);
    clickOn(toolbar, "saveButton");
    auto* dialog = lastDialog<QDialog>("toolbarSaveDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(named<QLabel>(dialog, "dialogTitle")->text(), qs("Simpan Template Preset"));
    // Searched directly, because named() would report the expected absence as a failure.
    EXPECT_EQ(dialog->findChild<QPushButton*>(qs("saveAsNewButton")), nullptr);
    EXPECT_EQ(named<QPushButton>(dialog, "saveButton")->text(), qs("Simpan"));
    EXPECT_EQ(named<QLabel>(dialog, "formatText")->text(),
              qs("Format: A4 (297 x 210 mm) • Landscape (Mendatar) (%1 elemen)").arg(state().template_.elements.size()));
    auto* field = named<QLineEdit>(dialog, "templateNameField");
    // A name of blanks counts as empty, so the dialog stays open for another try.
    field->setText(qs("   "));
    clickOn(dialog, "saveButton");
    EXPECT_TRUE(dialog->isVisible());
    field->setText(qs("Seminar Nasional"));
    clickOn(dialog, "saveButton");
    // Saving finishes later than the click, so the stored list is polled before anything else is
    // checked.
    ASSERT_TRUE(test::waitUntil([&] { return state().savedTemplates.size() == 1; }));
    EXPECT_FALSE(state().isPreset);
    EXPECT_EQ(named<QToolButton>(toolbar, "galleryButton")->text(), qs("Template (1)"));

    // Saved now: the button saves at once.
    clickOn(toolbar, "saveButton");
    ASSERT_TRUE(test::waitUntil([&] { return hasNotice(qs("Template \"Seminar Nasional\" berhasil disimpan!"), false); }));
    // The notice has already appeared at this point, so a dialog would have been open by now.
    EXPECT_EQ(lastDialog<QDialog>("toolbarSaveDialog"), nullptr);

    // "Simpan Sebagai Template Baru..." keeps the old one and adds a copy.
    test::await(toolbar->_runMenuAction(qs("save_as")));
    dialog = lastDialog<QDialog>("toolbarSaveDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(named<QLabel>(dialog, "dialogTitle")->text(), qs("Simpan Sebagai Template Baru"));
    // The suggested name is the current one with a suffix, so accepting it unchanged does not
    // produce two templates with the same name.
    EXPECT_EQ(named<QLineEdit>(dialog, "templateNameField")->text(), qs("Seminar Nasional (Salinan)"));
    clickOn(dialog, "saveButton");
    ASSERT_TRUE(test::waitUntil([&] { return state().savedTemplates.size() == 2; }));

    // A saved, non-preset template offers update and save as new.
    dialog = toolbar->_showSaveTemplateDialog(false);
    // The dialog is opened by a direct call because the toolbar button would save this template
    // without asking.
    EXPECT_EQ(named<QLabel>(dialog, "dialogTitle")->text(), qs("Simpan Template Sertifikat"));
    EXPECT_EQ(named<QPushButton>(dialog, "saveButton")->text(), qs("Perbarui Template"));
    named<QLineEdit>(dialog, "templateNameField")->setText(qs("Cabang"));
    clickOn(dialog, "saveAsNewButton");
    // Three stored templates show that the second button added one; an update would have left two.
    ASSERT_TRUE(test::waitUntil([&] { return state().savedTemplates.size() == 3; }));
    EXPECT_TRUE(hasNotice(qs("Tersimpan sebagai template baru: \"Cabang\""), false));
}

// The element list runs from bottom to top, while the panel shows the topmost element first. Both
// orders are compared after adding and after a drop.
TEST_F(StudioPanelsTest, LayersAreReversedReorderByDropAndToggleInOneStepEach)
{
    n().newTemplate();
    // A new template may bring elements of its own. The first id is looked up afresh in each round
    // because every deletion shortens the list.
    while (!state().template_.elements.isEmpty())
        n().deleteElement(state().template_.elements.first().id);
    for (int i = 0; i < 4; ++i)
        n().addElement(CertificateElementType::text);
    // With elements a, b, c, d the panel must show the rows d, c, b, a.
    QStringList listOrder;
    for (const CertificateElement& e : state().template_.elements)
        listOrder.append(e.id);
    QStringList reversed(listOrder.rbegin(), listOrder.rend());
    EXPECT_EQ(layers->rowIds(), reversed);
    EXPECT_EQ(named<QLabel>(layers, "layersCount")->text(), qs("4"));

    // A drop of the top row under the last one sends it to the bottom of the stack.
    QListWidget* list = layers->list();
    // A drop below the last row, as the list reports it.
    layers->_onRowDropped(0, 4);
    // The target 4 is the gap below the last of four rows, counted while the dragged row is still
    // in place. Rows d, c, b, a become c, b, a, d, so the elements become d, a, b, c.
    EXPECT_EQ(state().template_.elements.first().id, listOrder.last());
    EXPECT_EQ(layers->rowIds().last(), listOrder.last());
    // The canvas has to follow the new order too: the moved element is now stacked below the one
    // that used to be lowest.
    EXPECT_EQ(canvas->elementItem(listOrder.last())->zValue() < canvas->elementItem(listOrder.first())->zValue(), true);

    // Eye and lock: one undo step each, and a tap selects.
    QWidget* row = list->itemWidget(list->item(1));
    // The id is taken from the row itself, so the checks follow the element that is really shown
    // there.
    const QString id = row->property("elementId").toString();
    const qsizetype undo = state().undoStack.size();
    clickOn(row, "visibilityButton");
    EXPECT_FALSE(element(id).isVisible);
    // Fetched again because the change may have given the row a new widget, and the old pointer
    // must not be used then.
    row = list->itemWidget(list->item(1));
    EXPECT_EQ(named<QToolButton>(row, "visibilityButton")->toolTip(), qs("Tampilkan"));
    clickOn(row, "lockButton");
    EXPECT_TRUE(element(id).isLocked);
    EXPECT_EQ(state().undoStack.size(), undo + 2);
    EXPECT_EQ(named<QToolButton>(row, "lockButton")->toolTip(), qs("Buka Kunci"));
    // The label stands for the part of the row outside its buttons, where a click means selection.
    QTest::mouseClick(named<QLabel>(row, "layerLabel"), Qt::LeftButton);
    EXPECT_EQ(state().selectedElementId, id);

    while (!state().template_.elements.isEmpty())
        n().deleteElement(state().template_.elements.first().id);
    // With no elements the hint takes the place of the list.
    EXPECT_TRUE(named<QLabel>(layers, "layersEmptyHint")->isVisible());
    EXPECT_EQ(named<QLabel>(layers, "layersCount")->text(), qs("0"));
    EXPECT_FALSE(list->isVisible());
}

// The page settings appear only when no element is selected, so the selection is cleared first.
// The checks then follow paper, orientation, colour and background picture into the template.
TEST_F(StudioPanelsTest, PageSettingsChangeTheCanvasPage)
{
    n().selectElement(std::nullopt);
    QWidget* page = properties->pageSettings();
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(named<QLabel>(properties, "propertiesTitle")->toolTip(), AppStrings().paperSettings());
    EXPECT_FALSE(named<QToolButton>(properties, "deleteElementButton")->isVisible());
    // Taken by value before the change, so it still describes the old page when compared later.
    const QRectF a4 = canvas->pageItem()->boundingRect();
    auto* paper = named<QComboBox>(page, "paperCombo");
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // the signal is emitted by hand.
    paper->setCurrentIndex(1);
    emit paper->activated(1);
    EXPECT_EQ(state().template_.pageConfig.paperSize, CertificatePaperSize::letter);
    clickOn(page, "portraitButton");
    EXPECT_EQ(state().template_.pageConfig.orientation, CertificateOrientation::portrait);
    const QRectF letter = canvas->pageItem()->boundingRect();
    // Portrait swaps the sides; the later comparison with the first rectangle shows that the page
    // item itself was resized.
    EXPECT_GT(letter.height(), letter.width());
    EXPECT_NE(a4.size(), letter.size());

    // The colour is set in lower case and compared with upper-case swatches, so marking must
    // ignore case. The loop also makes sure that no other swatch is marked.
    n().setBackgroundColor(qs("fafcf9"));
    for (CertificateColorSwatch* swatch : page->findChildren<CertificateColorSwatch*>())
        EXPECT_EQ(swatch->isMarked(), swatch->colorHex() == qs("FAFCF9")) << swatch->colorHex().toStdString();
    clickOn(page, "swatch_0D1B2A");
    EXPECT_EQ(state().template_.backgroundColorHex, qs("0D1B2A"));

    auto* remove = named<QPushButton>(page, "removeBackgroundButton");
    // Starts from a design without a picture, where the button to remove one must be hidden.
    n().clearBackground();
    EXPECT_FALSE(remove->isVisible());
    const QString png = writePng(qs("frame.png"));
    fakes.dialogs().fileAnswers.push_back({png});
    test::await(properties->_pickBackground());
    EXPECT_EQ(state().template_.backgroundImagePath, png);
    EXPECT_EQ(state().template_.backgroundImageBytes, test::pngBytes(8, 6));
    EXPECT_TRUE(remove->isVisible());
    // A pick that does not decode keeps the background whole.
    const QString broken = m_dir.file(qs("broken.png"));
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("no picture");
    b.close();
    fakes.dialogs().fileAnswers.push_back({broken});
    test::await(properties->_pickBackground());
    // The old path is still there because the new file is decoded before anything is replaced.
    EXPECT_EQ(state().template_.backgroundImagePath, png);
    EXPECT_TRUE(hasNotice(qs("Gambar latar tidak dapat dibaca: ") + broken, true));
    QTest::mouseClick(remove, Qt::LeftButton);
    // Path and bytes are separate fields and must go together; leftover bytes would still describe
    // a picture that has no file.
    EXPECT_FALSE(state().template_.backgroundImagePath);
    EXPECT_FALSE(state().template_.backgroundImageBytes);
}

// Adds one element of each type and compares the editor's section list, where order counts as well
// as content.
TEST_F(StudioPanelsTest, EachTypeShowsExactlyItsSections)
{
    const struct {
        CertificateElementType type;
        QStringList sections;
    } cases[] = {{CertificateElementType::text, {qs("A"), qs("G"), qs("H")}},
                 {CertificateElementType::variable, {qs("B"), qs("G"), qs("H")}},
                 {CertificateElementType::image, {qs("E"), qs("H")}},
                 {CertificateElementType::imageVariable, {qs("D"), qs("H")}},
                 {CertificateElementType::signature, {qs("A"), qs("F"), qs("G"), qs("H")}},
                 {CertificateElementType::qrCode, {qs("C"), qs("H")}}};
    for (const auto& c : cases) {
        n().addElement(c.type);
        CertificateElementEditor* editor = properties->editor();
        ASSERT_NE(editor, nullptr);
        // The element just added becomes the selected one, so the editor must already show it.
        EXPECT_EQ(editor->elementId(), *state().selectedElementId);
        EXPECT_EQ(editor->sections(), c.sections) << name(c.type).toStdString();
        EXPECT_FALSE(properties->pageSettings()->isVisible());
        // The tooltip carries the element's label with runs of white space, line breaks included,
        // reduced to single spaces.
        EXPECT_EQ(named<QLabel>(properties, "propertiesTitle")->toolTip(), state().selectedElement()->displayLabel().simplified());
    }
}

// The field applies each keystroke that gives a usable number and leaves the typed text alone
// meanwhile. One line edit is used throughout, so the steps build on each other.
TEST_F(StudioPanelsTest, NumberFieldRules)
{
    n().addElement(CertificateElementType::text);
    const QString id = *state().selectedElementId;
    // Gives the width a known whole value, so the typed digits can be followed.
    n().updateElement(element(id).copyWith({.width = 20}));
    auto* w = named<CertificateNumberField>(properties->editor(), "numberField_W");
    QLineEdit* edit = w->edit();
    EXPECT_EQ(edit->text(), qs("20"));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    // Typing passes through "20.", whose value is still 20. If the field rewrote itself from the
    // value at that point, the 4 would make it 204.
    QTest::keyClicks(edit, qs(".4"));
    EXPECT_EQ(element(id).width, 20.4);
    EXPECT_EQ(edit->text(), qs("20.4"));
    edit->selectAll();
    // The first key replaces the selection, then 1, 12 and 125 are applied in turn. The focus and
    // the widget must survive all three changes.
    QTest::keyClicks(edit, qs("125"));
    EXPECT_EQ(element(id).width, 125);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit, properties->editor()->findChild<CertificateNumberField*>(qs("numberField_W"))->edit());
    edit->selectAll();
    QTest::keyClicks(edit, qs("900"));
    EXPECT_EQ(element(id).width, 900);
    edit->selectAll();
    // Neither "-" nor "-3" is accepted as a width, so the element keeps 900 while the field keeps
    // the text for further typing.
    QTest::keyClicks(edit, qs("-3"));
    EXPECT_EQ(element(id).width, 900);
    EXPECT_EQ(edit->text(), qs("-3"));
    // A change from elsewhere rewrites the field.
    n().updateElement(element(id).copyWith({.width = 3}));
    // The field still has the focus and holds the rejected "-3" here, so a change from outside
    // wins over unapplied typing.
    EXPECT_EQ(edit->text(), qs("3"));
    QTest::mouseClick(w->downButton(), Qt::LeftButton);
    // One press goes down by 1, from 3 to 2.
    EXPECT_EQ(element(id).width, 2);
    n().updateElement(element(id).copyWith({.width = 0}));
    QTest::mouseClick(w->upButton(), Qt::LeftButton);
    // Plain addition would give 1; a press up from 0 must land on 5.
    EXPECT_EQ(element(id).width, 5);
}

// Three text fields treat blanks differently: the QR pattern is trimmed in the element, the
// variable keeps them only inside the braces, and the text content keeps them all. The QR part
// also shows where one undo step ends.
TEST_F(StudioPanelsTest, TextFieldsKeepTypedSpacesAndFollowUndo)
{
    n().addElement(CertificateElementType::qrCode);
    const QString id = *state().selectedElementId;
    // The field is named after the element's id. The temporary byte array lives until the end of
    // this statement, long enough for the lookup.
    auto* field = named<CertificatePropertyTextField>(properties->editor(), QString(qs("qr-") + id).toUtf8().constData());
    auto* edit = qobject_cast<QLineEdit*>(field->editor());
    edit->setFocus();
    edit->selectAll();
    const qsizetype undo = state().undoStack.size();
    const QString before = element(id).qrPattern;
    QTest::keyClicks(edit, qs("Nomor Sertifikat "));
    // The trimmed value must not be written back while typing: without the trailing blank, the
    // next word would stick to this one.
    EXPECT_EQ(edit->text(), qs("Nomor Sertifikat "));
    EXPECT_EQ(element(id).qrPattern, qs("Nomor Sertifikat"));
    EXPECT_EQ(state().undoStack.size(), undo + 1); // the burst of typing is one step
    // Focus lost: the next keystrokes are a step of their own.
    edit->clearFocus();
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, qs("X"));
    // The blank typed earlier was still in the field after it lost the focus, so the X is
    // separated from the word.
    EXPECT_EQ(element(id).qrPattern, qs("Nomor Sertifikat X"));
    EXPECT_EQ(state().undoStack.size(), undo + 2);
    // Another action between keystrokes ends the burst too.
    n().setBackgroundColor(qs("F5F5F5"));
    QTest::keyClicks(edit, qs("Y"));
    // Two steps so far, one for the colour and one for the Y, make four.
    EXPECT_EQ(state().undoStack.size(), undo + 4);
    // The four steps come off in reverse: first the Y, then the colour and the X together below,
    // and last the first burst.
    n().undo();
    EXPECT_EQ(element(id).qrPattern, qs("Nomor Sertifikat X"));
    n().undo();
    n().undo();
    // The field now shows the element's trimmed value, so the blank that existed only in the field
    // is gone.
    EXPECT_EQ(edit->text(), qs("Nomor Sertifikat"));
    n().undo();
    EXPECT_EQ(element(id).qrPattern, before);
    EXPECT_EQ(edit->text(), before);
    EXPECT_EQ(state().undoStack.size(), undo); // the field wrote nothing back

    // The variable binding keeps the typed text in braces, the name trimmed.
    n().addElement(CertificateElementType::variable);
    const QString var = *state().selectedElementId;
    auto* binding = named<CertificatePropertyTextField>(properties->editor(), QString(qs("var-") + var).toUtf8().constData());
    auto* bindingEdit = qobject_cast<QLineEdit*>(binding->editor());
    bindingEdit->setFocus();
    bindingEdit->selectAll();
    QTest::keyClicks(bindingEdit, qs("Nama Lengkap "));
    EXPECT_EQ(element(var).variableName, qs("Nama Lengkap"));
    EXPECT_EQ(element(var).text, qs("{Nama Lengkap }"));

    // Text content is stored as typed, in a multi-line field.
    n().addElement(CertificateElementType::text);
    const QString text = *state().selectedElementId;
    auto* content = named<CertificatePropertyTextField>(properties->editor(), QString(qs("text-") + text).toUtf8().constData());
    // The cast gives null for a single-line field, so the check below proves that the multi-line
    // kind is used.
    auto* lines = qobject_cast<QPlainTextEdit*>(content->editor());
    ASSERT_NE(lines, nullptr);
    lines->setFocus();
    lines->selectAll();
    QTest::keyClicks(lines, qs(" Hai "));
    EXPECT_EQ(element(text).text, qs(" Hai "));
}

// Moving the selection to another element of the same kind reuses the
// editor's widgets; nothing typed for one element reaches the next.
TEST_F(StudioPanelsTest, SameKindSelectionReusesTheEditor)
{
    n().addElement(CertificateElementType::variable);
    const QString first = *state().selectedElementId;
    n().addElement(CertificateElementType::variable);
    const QString second = *state().selectedElementId;
    // Gives the second element values that the first does not have in x, but the same variable
    // name the first will get, which matters below.
    n().updateElement(element(second).copyWith({.text = qs("{Nama}"), .variableName = qs("Nama"), .x = 123.0}));
    n().selectElement(first);
    CertificateElementEditor* editor = properties->editor();
    auto* binding = named<CertificatePropertyTextField>(editor, QString(qs("var-") + first).toUtf8().constData());
    auto* edit = qobject_cast<QLineEdit*>(binding->editor());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, qs("Nama ")); // the trailing space stays in the buffer only
    EXPECT_EQ(element(first).variableName, qs("Nama"));
    const qsizetype undo = state().undoStack.size();

    n().selectElement(second);
    // The same editor and the same field serve the second element; only the id and the object name
    // move on. That is why the pointers taken earlier can still be used.
    EXPECT_EQ(properties->editor(), editor);
    EXPECT_EQ(editor->elementId(), second);
    EXPECT_EQ(binding->objectName(), qs("var-") + second);
    // Both elements now hold "Nama", while the field still held "Nama " with a blank. Comparing
    // only the two elements' values would leave that blank behind, and the X below would give
    // "Nama X".
    EXPECT_EQ(edit->text(), qs("Nama"));
    EXPECT_EQ(named<CertificateNumberField>(editor, "numberField_X")->edit()->text(), qs("123"));
    // Typing now edits the second element, as a step of its own.
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, qs("X"));
    EXPECT_EQ(element(second).variableName, qs("NamaX"));
    EXPECT_EQ(element(first).variableName, qs("Nama"));
    // The count was taken before the selection moved, so this also shows that selecting takes no
    // step.
    EXPECT_EQ(state().undoStack.size(), undo + 1);

    // Another kind gets an editor of its own; the first one waits, hidden, for its kind.
    n().addElement(CertificateElementType::qrCode);
    ASSERT_NE(properties->editor(), editor);
    EXPECT_EQ(properties->editor()->type(), CertificateElementType::qrCode);
    EXPECT_TRUE(editor->isHidden());
    n().selectElement(first);
    // Coming back to a variable brings out the same editor again, and it must be filled from the
    // first element, not from the "NamaX" last typed in it.
    EXPECT_EQ(properties->editor(), editor);
    EXPECT_FALSE(editor->isHidden());
    EXPECT_EQ(edit->text(), qs("Nama"));
    EXPECT_EQ(binding->objectName(), qs("var-") + first);
}

// The six editors are created without any selection and start hidden. Selecting an element must
// then use one of them and fill it at once.
TEST_F(StudioPanelsTest, EachKindsEditorIsBuiltAheadAndShowsTheElementFirstSelected)
{
    n().selectElement(std::nullopt);
    // The editors appear over time, so the test waits for all six before it keeps the list.
    ASSERT_TRUE(test::waitUntil([&] { return properties->findChildren<CertificateElementEditor*>().size() == 6; }));
    const QList<CertificateElementEditor*> built = properties->findChildren<CertificateElementEditor*>();
    for (CertificateElementEditor* editor : built)
        EXPECT_TRUE(editor->isHidden());
    for (const CertificateElementType type :
         {CertificateElementType::text, CertificateElementType::variable, CertificateElementType::image,
          CertificateElementType::imageVariable, CertificateElementType::signature, CertificateElementType::qrCode}) {
        SCOPED_TRACE(name(type).toStdString());
        n().addElement(type);
        const QString id = *state().selectedElementId;
        // A value set just now proves that the editor shows this element and not what it held when
        // it was built.
        n().updateElement(element(id).copyWith({.x = 77.0}));
        CertificateElementEditor* editor = properties->editor();
        // The pointer has to be one from the list taken earlier; an editor created on demand would
        // not be in it.
        ASSERT_TRUE(built.contains(editor));
        EXPECT_EQ(editor->type(), type);
        EXPECT_EQ(editor->elementId(), id);
        EXPECT_FALSE(editor->isHidden());
        EXPECT_EQ(named<CertificateNumberField>(editor, "numberField_X")->edit()->text(), qs("77"));
    }
    // Same pointers in the same order: nothing was added, deleted or replaced while all six kinds
    // were used.
    EXPECT_EQ(properties->findChildren<CertificateElementEditor*>(), built);
}

// Listens to the scene's changed signal while keys are typed, and demands that every reported
// rectangle lies within the edited element.
TEST_F(StudioPanelsTest, AKeystrokeRepaintsOnlyItsElement)
{
    n().addElement(CertificateElementType::text);
    const QString id = *state().selectedElementId;
    auto* content = named<CertificatePropertyTextField>(properties->editor(), QString(qs("text-") + id).toUtf8().constData());
    auto* lines = qobject_cast<QPlainTextEdit*>(content->editor());
    ASSERT_NE(lines, nullptr);
    lines->setFocus();
    lines->moveCursor(QTextCursor::End);
    // Typed before the signal is connected, so whatever the first key of a burst repaints does not
    // count.
    QTest::keyClicks(lines, qs("A"));
    QApplication::processEvents();
    QList<QRectF> changed;
    QObject::connect(canvas->scene(), &QGraphicsScene::changed, canvas, [&](const QList<QRectF>& rects) { changed += rects; });
    for (const QString& key : {qs("b"), qs("c"), qs("d")}) {
        changed.clear();
        QTest::keyClicks(lines, key);
        // The scene gathers its changes and reports them from the event loop, so events must run
        // before the list is read.
        QApplication::processEvents();
        // Without this an empty list would pass the loop below untested.
        ASSERT_FALSE(changed.isEmpty()) << "nothing repainted";
        // Read after the key, so a frame that grew with the text is the one compared; one unit on
        // each side leaves room for rounding.
        const QRectF frame = canvas->elementItem(id)->sceneBoundingRect().adjusted(-1, -1, 1, 1);
        for (const QRectF& rect : changed)
            EXPECT_TRUE(frame.contains(rect)) << "repainted outside the element";
    }
    // All four letters arrived in order, so the repaints belonged to real edits.
    EXPECT_TRUE(element(id).text.endsWith(qs("Abcd")));
}

// The regions a widget paints, in its own coordinates.
class PaintedRegions final : public QObject {
public:
    QList<QRegion> regions;
    // Returning false lets the widget handle the event as usual; true would swallow the paint and
    // leave the area undrawn.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// Records what the canvas repaints when a press moves the selection and the focus together. Only
// the frame losing its handles and the one gaining them may be drawn again.
TEST_F(StudioPanelsTest, APressOnAnotherElementRepaintsOnlyTheTwoFrames)
{
    n().newTemplate();
    n().addElement(CertificateElementType::text);
    const QString first = *state().selectedElementId;
    // The two elements are placed far apart, so a repaint of one large rectangle around both would
    // cover empty page and be caught.
    n().updateElement(element(first).copyWith({.x = 20.0, .y = 20.0}));
    n().addElement(CertificateElementType::qrCode);
    const QString second = *state().selectedElementId;
    n().updateElement(element(second).copyWith({.x = 150.0, .y = 110.0}));
    n().selectElement(first);
    // The keys are the designer's until the press, as after the gallery closes.
    QWidget* designer = screen->findChild<QWidget*>(qs("certificateDesigner"));
    designer->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == designer; }));
    // Drawing still pending from the set-up would be recorded as if the press had caused it.
    ASSERT_TRUE(test::waitUntil([&] { return !canvas->hasDeferredDraws(); }));
    QApplication::processEvents();

    PaintedRegions painted;
    // A graphics view paints into its viewport, so the filter goes there and not on the canvas
    // itself.
    canvas->viewport()->installEventFilter(&painted);
    mouse(QEvent::MouseButtonPress, centreOf(second));
    // Handling one event may post another, so a single round might miss a late repaint.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    mouse(QEvent::MouseButtonRelease, centreOf(second));
    canvas->viewport()->removeEventFilter(&painted);

    EXPECT_EQ(state().selectedElementId, second);
    // The press took the keys from the designer, which is the case where a focus change could
    // repaint the whole view.
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    // The frames with their handles, a few pixels of antialiasing around them.
    QRegion frames;
    for (const QString& id : {first, second}) {
        const CertificateElementWidget* item = canvas->elementItem(id);
        // The children's rectangle is joined in because child items may reach beyond the element's
        // own bounds.
        const QRectF drawn = item->mapRectToScene(item->boundingRect() | item->childrenBoundingRect());
        // The margin is added in scene units and the result mapped to viewport pixels, the
        // coordinates that the recorded regions use.
        frames += canvas->mapFromScene(drawn.adjusted(-3, -3, 3, 3)).boundingRect();
    }
    ASSERT_FALSE(painted.regions.isEmpty()) << "the new selection was never drawn";
    // Subtracting the allowed area must leave nothing; whatever remains was painted outside both
    // frames.
    for (const QRegion& region : painted.regions)
        EXPECT_TRUE(region.subtracted(frames).isEmpty())
            << "painted beyond the frames: " << region.boundingRect().width() << "x" << region.boundingRect().height();
}

// Fills a design to its limit and checks that row widgets are made on demand, while the list still
// has an item for every element.
TEST_F(StudioPanelsTest, ALargeDesignMakesRowsOnlyAsTheyComeIntoView)
{
    CertificateTemplate big = state().template_;
    big.elements.clear();
    for (int i = 0; i < CertificateStorageService::kMaxTemplateElements; ++i) {
        CertificateElement e;
        e.id = qs("e%1").arg(i);
        e.text = qs("Teks %1").arg(i);
        // Spreads the elements over eight lines of 250: number 251 lands at x 1, y 20, and the
        // last, 1999, at x 249, y 140.
        e.x = i % 250;
        e.y = (i / 250) * 20;
        big.elements.append(e);
    }
    n().loadTemplate(big);
    QApplication::processEvents();
    QListWidget* list = layers->list();
    ASSERT_EQ(list->count(), CertificateStorageService::kMaxTemplateElements);
    // An item whose row has not been made yet has no widget, so counting widgets counts the rows
    // that were built.
    const auto made = [list] {
        int count = 0;
        for (int i = 0; i < list->count(); ++i)
            count += list->itemWidget(list->item(i)) ? 1 : 0;
        return count;
    };
    EXPECT_LT(made(), 200);
    // The topmost element comes first, so the last one appended heads the list.
    EXPECT_EQ(layers->rowIds().first(), qs("e1999"));
    // Selecting the first element scrolls its row (the last) into view, made and marked.
    n().selectElement(qs("e0"));
    // Lets the scrolling and the making of the newly visible rows run before the row is fetched.
    QApplication::processEvents();
    QWidget* last = list->itemWidget(list->item(list->count() - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->findChild<QLabel*>(qs("layerLabel"))->text(), qs("Teks 0"));
    EXPECT_TRUE(last->styleSheet().contains(qs("#107C41")));
    // The bound is twice the earlier one, since the rows around the end have joined those made at
    // the start.
    EXPECT_LT(made(), 400);
    // A drag step changes one element: the rows stay, the canvas keeps one item each.
    const CertificateElement moved = element(qs("e0")).copyWith({.x = 40});
    n().updateElement(moved);
    // The same pointer shows that moving an element left its row alone; rebuilding on every drag
    // step would be costly at this size.
    EXPECT_EQ(list->itemWidget(list->item(list->count() - 1)), last);
    EXPECT_EQ(canvas->elementItems().size(), CertificateStorageService::kMaxTemplateElements);
}

// Closing the dialog must hand the focus back to the designer, or its shortcuts would go nowhere.
TEST_F(StudioPanelsTest, TheDesignerHasTheKeysAgainAfterTheGallery)
{
    auto* gallery = qobject_cast<CertificatePresetPickerDialog*>(toolbar->_openGallery());
    ASSERT_NE(gallery, nullptr);
    // The dialog may be deleted once closed. The guarded pointer then turns null, so both a hidden
    // and a deleted dialog count as gone.
    QPointer<QDialog> guard(gallery);
    gallery->reject();
    ASSERT_TRUE(test::waitUntil([&] { return !guard || !guard->isVisible(); }));
    QWidget* designer = screen->findChild<QWidget*>(qs("certificateDesigner"));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == designer; }));
    n().addElement(CertificateElementType::text);
    // Counted after the addition, so Ctrl+Z has to bring it down by exactly one.
    const qsizetype count = state().template_.elements.size();
    QTest::keyClick(designer, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state().template_.elements.size(), count - 1);
}

TEST_F(StudioPanelsTest, AStoredDesignOverTheElementLimitIsNotOpened)
{
    CertificateTemplate big = state().template_.copyWith({.id = qs("besar"), .name = qs("Besar")});
    big.elements.clear();
    // The loop includes the limit itself and so makes 2001 elements, one more than allowed.
    for (int i = 0; i <= CertificateStorageService::kMaxTemplateElements; ++i) {
        CertificateElement e;
        e.id = qs("e%1").arg(i);
        big.elements.append(e);
    }
    auto* gallery = qobject_cast<CertificatePresetPickerDialog*>(toolbar->_openGallery());
    ASSERT_NE(gallery, nullptr);
    const QString before = state().template_.id;
    gallery->_openTemplate(big);
    // The refusal leaves the gallery open for another choice, and the unchanged id shows that the
    // design was not replaced.
    EXPECT_TRUE(gallery->isVisible());
    EXPECT_EQ(state().template_.id, before);
    EXPECT_TRUE(hasNotice(qs("Template tidak dapat dibuka: template memuat 2001 elemen, lebih dari batas 2000 elemen."), true));
}

// Covers the slider, the style buttons, the fonts, the colours and the centring, each read back
// from the element.
TEST_F(StudioPanelsTest, TypographyControlsAndOneStepSliderDrag)
{
    n().addElement(CertificateElementType::text);
    const QString id = *state().selectedElementId;
    CertificateElementEditor* editor = properties->editor();
    auto* slider = named<QSlider>(editor, "fontSizeSlider");
    const qsizetype undo = state().undoStack.size();
    // Marks the slider as held, so the three values count as one drag and are recorded as a single
    // undo step.
    slider->setSliderDown(true);
    for (int v : {20, 30, 40})
        slider->setValue(v);
    slider->setSliderDown(false);
    EXPECT_EQ(element(id).fontSize, 40);
    EXPECT_EQ(state().undoStack.size(), undo + 1);
    EXPECT_EQ(named<QLabel>(editor, "fontSizeText")->text(), qs("40 pt"));
    n().updateElement(element(id).copyWith({.fontSize = 100}));
    EXPECT_EQ(named<QLabel>(editor, "fontSizeText")->text(), qs("100 pt"));
    // The slider ends at 72 while the label shows the real 100 pt. Had the clamped value been
    // written back, the label would read 72.
    EXPECT_EQ(slider->value(), 72);

    // Sets up a state the buttons treat as a choice of one: with both styles on, a click on italic
    // leaves italic alone, and a second click clears it.
    n().updateElement(element(id).copyWith({.isBold = true, .isItalic = true}));
    clickOn(editor, "italicButton");
    EXPECT_FALSE(element(id).isBold);
    EXPECT_TRUE(element(id).isItalic);
    clickOn(editor, "italicButton");
    EXPECT_FALSE(element(id).isItalic);
    clickOn(editor, "alignRightButton");
    EXPECT_EQ(element(id).textAlign, CertificateTextAlign::right);

    n().updateElement(element(id).copyWith({.fontFamily = qs("Arial")}));
    auto* font = named<QComboBox>(editor, "fontCombo");
    // The font set from outside must be offered so that the box can show it; it stands first among
    // the nine entries.
    EXPECT_EQ(font->itemText(0), qs("Arial"));
    EXPECT_EQ(font->count(), 9);
    n().updateElement(element(id).copyWith({.colorHex = qs("c5a059")}));
    EXPECT_TRUE(named<CertificateColorSwatch>(editor, "swatch_C5A059")->isMarked());

    n().updateElement(element(id).copyWith({.width = 50}));
    clickOn(editor, "centreHorizontalButton");
    // The centred position is half of what the width leaves free: (297 - 50) / 2 = 123.5 on
    // landscape A4.
    EXPECT_DOUBLE_EQ(element(id).x, 123.5);
}

// The wheel may pass over these controls without the user meaning to change them, so without the
// focus they must leave the element and the history alone.
TEST_F(StudioPanelsTest, AWheelOverAnUnfocusedFontOrSizeControlChangesNothing)
{
    n().addElement(CertificateElementType::text);
    const QString id = *state().selectedElementId;
    CertificateElementEditor* editor = properties->editor();
    const CertificateElement before = element(id);
    const qsizetype undo = state().undoStack.size();
    for (const char* name : {"fontCombo", "fontSizeSlider"}) {
        QWidget* control = named<QWidget>(editor, name);
        ASSERT_NE(control, nullptr);
        // Both directions are tried because a control at one end of its range ignores one of them.
        // The sum is not zero, so changes cannot cancel out.
        for (int notches : {-1, 1, 1})
            test::wheelOver(control, notches);
    }
    EXPECT_EQ(element(id).fontFamily, before.fontFamily);
    EXPECT_EQ(element(id).fontSize, before.fontSize);
    EXPECT_EQ(state().undoStack.size(), undo);
}

// Makes a sheet in memory with three columns and one row. The path is only recorded, so no
// workbook has to exist; its folder is what matters to the photo search.
SheetReference sheetAt(const QString& filePath)
{
    TableData sheet(qs("Peserta"), {qs("Nama"), qs("Foto"), qs("Kelas")},
                    {{CellValue::text(qs("Ayu")), CellValue::text(qs("kelvaro")), CellValue::text(qs("XII"))}}, filePath);
    return SheetReference{ParsedFileModel(filePath, QFileInfo(filePath).fileName(), 0, {sheet}), sheet};
}

TEST_F(StudioPanelsTest, PhotoStatusCardFindsAPhotoBesideTheWorkbook)
{
    const QString folder = m_dir.file(qs("kelas"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The cell says "kelvaro", so finding this file means ignoring case and adding the extension.
    QFile photo(folder + qs("/KELVARO.JPG"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    // The card needs the name and the size only, so the content need not be a picture; 2048 bytes
    // are shown as 2 KB.
    photo.write(QByteArray(2048, 'x'));
    photo.close();
    n().newTemplate();
    n().setSelectedSheet(sheetAt(folder + qs("/peserta.xlsx")));
    n().addElement(CertificateElementType::imageVariable);
    n().updateElement(state().selectedElement()->copyWith({.variableName = qs("Foto")}));
    CertificateElementEditor* editor = properties->editor();
    EXPECT_EQ(named<QLabel>(editor, "photoStatusTitle")->text(), qs("Kolom {Foto}: \"kelvaro\""));
    EXPECT_EQ(named<QLabel>(editor, "photoStatusText")->text(), qs("Ditemukan (2 KB): ") + folder + qs("/KELVARO.JPG"));
    // No folder was chosen for the element, so the workbook's own folder is used and labelled as
    // such.
    EXPECT_EQ(named<QLabel>(editor, "folderText")->text(), folder + qs(" (Folder Excel)"));
    // The sheet's header cells are offered after the usual names.
    QStringList chips;
    // Hidden chips are spare or unused ones and are left out; the visible ones must be the first
    // six suggestions in order.
    for (QPushButton* chip : editor->findChildren<QPushButton*>(qs("photoNameChip")))
        if (!chip->isHidden())
            chips.append(chip->text());
    EXPECT_EQ(chips, certificate_panels::suggestedVariableNames(state().template_, n().columnList()).mid(0, 6));
    EXPECT_TRUE(chips.contains(qs("Kelas"))) << chips.join(u',').toStdString();

    fakes.dialogs().folderAnswers.push_back(m_dir.path());
    test::await(editor->_pickFolder());
    EXPECT_EQ(state().selectedElement()->imageDirectory, m_dir.path());
    EXPECT_TRUE(named<QToolButton>(editor, "resetFolderButton")->isVisible());
    clickOn(editor, "resetFolderButton");
    // Without a folder of its own the element falls back to the one beside the workbook.
    EXPECT_FALSE(state().selectedElement()->imageDirectory);

    clickOn(editor, "switchTypeButton");
    EXPECT_EQ(state().selectedElement()->type, CertificateElementType::image);
}

TEST_F(StudioPanelsTest, QrSectionChipsPresetsAndPreview)
{
    n().addElement(CertificateElementType::qrCode);
    const QString id = *state().selectedElementId;
    // Empties the pattern, so that what the chip inserts is the whole result.
    n().updateElement(element(id).copyWith({.qrPattern = QString()}));
    CertificateElementEditor* editor = properties->editor();
    QPushButton* nama = nullptr;
    for (QPushButton* chip : editor->findChildren<QPushButton*>(qs("qrVariableChip")))
        if (chip->text() == qs("+ {Nama}"))
            nama = chip;
    ASSERT_NE(nama, nullptr);
    QTest::mouseClick(nama, Qt::LeftButton);
    EXPECT_EQ(element(id).qrPattern, qs("{Nama}"));
    // No sheet is selected here, so the preview fills the placeholder with a sample value.
    EXPECT_EQ(named<QLabel>(editor, "qrPreviewText")->text(), qs("Rizal Mahendra, S.Kom"));
    const QList<QPushButton*> presets = editor->findChildren<QPushButton*>(qs("qrPresetChip"));
    ASSERT_EQ(presets.size(), 2);
    QTest::mouseClick(presets[0], Qt::LeftButton);
    // Only the ending is compared, which holds the placeholder; the preview below must show it
    // replaced by a sample number.
    EXPECT_TRUE(element(id).qrPattern.endsWith(qs("/{nosertifikat}")));
    EXPECT_TRUE(named<QLabel>(editor, "qrPreviewText")->text().endsWith(qs("/089/VDA/III/2026")));
}

TEST_F(StudioPanelsTest, ElementPicturesThatCannotBeReadChangeNothing)
{
    n().addElement(CertificateElementType::image);
    const QString id = *state().selectedElementId;
    CertificateElementEditor* editor = properties->editor();
    const QString png = writePng(qs("logo.png"));
    fakes.dialogs().fileAnswers.push_back({png});
    test::await(editor->_pickImage());
    EXPECT_EQ(element(id).imagePath, png);
    // The button's text follows the element: once a picture is set, it offers to replace it.
    EXPECT_EQ(named<QPushButton>(editor, "pickImageButton")->text(), qs("Ganti Berkas Gambar"));
    // This file is never created, so the pick returns a path that cannot be read and the earlier
    // picture has to stay.
    fakes.dialogs().fileAnswers.push_back({m_dir.file(qs("gone.png"))});
    test::await(editor->_pickImage());
    EXPECT_EQ(element(id).imagePath, png);
    EXPECT_TRUE(hasNotice(qs("Gambar tidak dapat dibaca: ") + m_dir.file(qs("gone.png")), true));
    clickOn(editor, "clearImageButton");
    EXPECT_FALSE(element(id).imagePath);
    clickOn(editor, "switchTypeButton");
    EXPECT_EQ(element(id).type, CertificateElementType::imageVariable);
    // An element switched to a photo variable gets a column name straight away, so it is bound
    // without further input.
    EXPECT_EQ(element(id).variableName, qs("Foto"));
    // The type changed: a fresh editor shows the photo sections.
    EXPECT_EQ(properties->editor()->sections(), (QStringList{qs("D"), qs("H")}));
}

// Uses one gallery for presets and another for saved templates, and checks that loading closes it
// while deleting and failed imports leave it open.
TEST_F(StudioPanelsTest, GalleryOpensOnPresetsLoadsAndDeletesAfterAsking)
{
    auto* gallery = qobject_cast<CertificatePresetPickerDialog*>(toolbar->_openGallery());
    ASSERT_NE(gallery, nullptr);
    // Nothing is saved yet, so the gallery opens on the presets; after a save it opens on tab 0.
    EXPECT_EQ(gallery->currentTab(), 1);
    QList<QPushButton*> use = gallery->findChildren<QPushButton*>(qs("useButton"));
    ASSERT_EQ(use.size(), CertificatePreset::presets().size());
    QPointer<QDialog> guard(gallery);
    // Index 1 is used for both the button and the preset, which ties the order of the cards to the
    // order of the presets.
    QTest::mouseClick(use[1], Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !guard || !guard->isVisible(); }));
    EXPECT_TRUE(state().isPreset);
    EXPECT_EQ(state().template_.name, CertificatePreset::presets()[1].builder().name);

    ASSERT_TRUE(test::await(n().saveTemplateAs(qs("Wisuda 2026"))));
    n().newTemplate();
    gallery = qobject_cast<CertificatePresetPickerDialog*>(toolbar->_openGallery());
    EXPECT_EQ(gallery->currentTab(), 0);
    EXPECT_EQ(named<QToolButton>(gallery, "savedTab")->text(), qs("Template Saya (1)"));
    EXPECT_EQ(named<QLabel>(gallery, "cardSummary")->text(), certificate_panels::templateSummary(state().savedTemplates.first()));

    // Delete asks first: "Batal" keeps it, "Hapus" removes it.
    QDialog* confirm = gallery->_confirmDelete(state().savedTemplates.first());
    EXPECT_EQ(confirm->windowTitle(), qs("Hapus Template?"));
    clickOn(confirm, "cancelButton");
    // Checked before asking again, so the later removal can come only from the second dialog.
    EXPECT_EQ(state().savedTemplates.size(), 1);
    confirm = gallery->_confirmDelete(state().savedTemplates.first());
    clickOn(confirm, "deleteButton");
    // The stored template is removed some time after the click, and the tab's count and empty page
    // follow from the shorter list.
    ASSERT_TRUE(test::waitUntil([&] { return state().savedTemplates.isEmpty(); }));
    EXPECT_TRUE(named<QWidget>(gallery, "savedEmpty")->isVisible());
    EXPECT_EQ(named<QToolButton>(gallery, "savedTab")->text(), qs("Template Saya (0)"));
    clickOn(gallery, "showPresetsButton");
    EXPECT_EQ(gallery->currentTab(), 1);

    // A failed import keeps it open; "Buka" loads and closes.
    const QString junk = m_dir.file(qs("junk.json"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Valid JSON, but an array and not an object, which gives a different message from text that
    // is no JSON at all.
    f.write("[]");
    f.close();
    fakes.dialogs().fileAnswers.push_back({junk});
    test::await(gallery->_importFile());
    EXPECT_TRUE(gallery->isVisible());
    EXPECT_TRUE(hasNotice(qs("Gagal mengimpor template: isi berkas bukan satu template (objek JSON)."), true));
    ASSERT_TRUE(test::await(n().saveTemplateAs(qs("Pelatihan"))));
    // Copied before the design is replaced, so its id can be compared after loading.
    const CertificateTemplate saved = state().savedTemplates.first();
    n().newTemplate();
    // The guard still followed the first gallery, long closed; without this the wait below would
    // end at once.
    guard = gallery;
    gallery->setCurrentTab(0);
    clickOn(gallery, "openButton");
    EXPECT_TRUE(test::waitUntil([&] { return !guard || !guard->isVisible(); }));
    EXPECT_EQ(state().template_.id, saved.id);
    EXPECT_FALSE(state().isPreset);
}

} // namespace
} // namespace vorda

namespace vorda {
namespace {

// Takes the widget pointers before the switch and reads them afterwards, so the texts must change
// on the existing widgets.
TEST_F(StudioPanelsTest, LanguageSwitchRetranslatesInPlace)
{
    n().addElement(CertificateElementType::imageVariable);
    CertificateElementEditor* editor = properties->editor();
    QWidget* row = layers->list()->itemWidget(layers->list()->item(0));
    // The change of language is awaited, because the texts are compared right after it.
    test::await(languageProvider(m_scope).setLanguage(AppLanguage::en));
    const AppStrings en(AppLanguage::en);
    EXPECT_EQ(named<QToolButton>(toolbar, "addTextButton")->text(), en.addText());
    EXPECT_EQ(named<QPushButton>(editor, "chooseFolderButton")->text(), qs("Choose Folder"));
    EXPECT_EQ(named<QToolButton>(row, "lockButton")->toolTip(), qs("Lock Position"));
    EXPECT_EQ(properties->editor(), editor); // updated, not rebuilt
    // Switching back checks the other direction and leaves the language as the other tests expect
    // it.
    test::await(languageProvider(m_scope).setLanguage(AppLanguage::id));
    EXPECT_EQ(named<QPushButton>(editor, "chooseFolderButton")->text(), qs("Pilih Folder"));
}

} // namespace
} // namespace vorda
