/*
 * Drives the certificate designer's notifier through its edits, view changes, undo and redo,
 * picture loading and template store, and checks the state it publishes. Edits and view changes
 * are rows of parameterised tables: a row acts on the notifier, the shared test body checks the
 * rule common to its table, and the row's own check looks at the details. The remaining tests need
 * a longer sequence of calls and are written out. Most work on the fixture's notifier, which
 * starts on the first preset with its title selected and takes the time from a fixed clock, so
 * stamped dates can be compared exactly.
 */
#include <functional>

#include <gtest/gtest.h>

#include "certificate_state_test_support.h"
#include "core/utils/vorda_error.h"

namespace vorda {
namespace {

using test::qs;
using CertificateScopeTest = test::CertificateScopeTest;

// Looks an element up by id. The result refers into the state passed in, so a caller that goes on
// editing has to copy the element first, as the gesture tests do with the title.
const CertificateElement& elementById(const CertificateDesignerState& state, const QString& id)
{
    for (const auto& e : state.template_.elements) {
        if (e.id == id)
            return e;
    }
    // Static, because the function returns a reference and a local would be gone by the time the
    // caller reads it.
    static const CertificateElement none;
    // The fatal ASSERT macros return void and cannot be used in a function with a result. This
    // records the failure and lets the caller carry on with a default element.
    ADD_FAILURE() << "no element " << id.toStdString();
    return none;
}

// The ids in list order, so that one comparison covers both which elements exist and how they are
// stacked.
QStringList idsOf(const CertificateTemplate& t)
{
    QStringList ids;
    for (const auto& e : t.elements)
        ids.append(e.id);
    return ids;
}

// ---- editing actions: one table, the common rules checked for every row ----

struct EditCase {
    // Becomes part of the gtest test name, so it has to be unique in its table and made of
    // letters, digits or underscores.
    const char* name;
    // Performs one undoable edit. The shared test expects exactly one new undo entry, so a second
    // undoable call in here would fail the row.
    std::function<void(CertificateNotifier&)> act;
    // Runs after the shared rules have been checked, and gets copies or references of the state on
    // both sides of the edit.
    std::function<void(const CertificateDesignerState& before, const CertificateDesignerState& after)> check;
    // Set for rows that replace the whole template. Its dates then come from the new template, so
    // the shared rule of a fresh updatedAt and an unchanged createdAt does not apply.
    bool bringsOwnDates = false; // newTemplate, loadPreset, loadTemplate
};

// gtest finds this by argument lookup, so it has to stay in the namespace of EditCase. Without it
// a failing row would be printed as raw bytes.
void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the certificate fixture with the row parameter. gtest constructs a new fixture object for
// each row, so rows do not build on each other's edits.
class CertificateEditTest : public test::CertificateScopeTest, public ::testing::WithParamInterface<EditCase> {};

// The rules shared by the edits: one snapshot of the old template goes onto the undo stack, redo
// is emptied, and a changed template gets a new updatedAt but keeps its createdAt. The snapshot is
// expected even from rows whose edit turns out to change nothing, such as an unknown id.
TEST_P(CertificateEditTest, TakesOneSnapshotFirstAndAppliesTheChange)
{
    const EditCase& c = GetParam();
    CertificateNotifier& n = notifier();
    // Something to redo, so the edit's emptying of redo shows.
    n.setBackgroundColor(qs("EEEEEE"));
    // Leaves the template as it was before the colour edit, with that edit waiting on the redo
    // stack.
    n.undo();
    ASSERT_TRUE(n.state().canRedo());
    // A copy, since the action below replaces the notifier's state.
    const CertificateDesignerState before = n.state();

    test::ChangeCounter changes(n);
    c.act(n);
    const CertificateDesignerState& after = n.state();

    // Fatal, because last() on the next line must not be called on an empty list.
    ASSERT_EQ(after.undoStack.size(), before.undoStack.size() + 1);
    // The snapshot has to hold the template from before the edit. One taken after the change would
    // make undo a step that does nothing.
    EXPECT_EQ(after.undoStack.last(), before.template_);
    EXPECT_TRUE(after.redoStack.isEmpty());
    EXPECT_LE(changes.count, 2); // the snapshot, then the action's own change
    // Skipped for rows that leave the template untouched, since those must not get a new date
    // either.
    if (!c.bringsOwnDates && after.template_ != before.template_) {
        EXPECT_EQ(after.template_.updatedAt, QDateTime::fromMSecsSinceEpoch(test::kCertificateNow));
        EXPECT_EQ(after.template_.createdAt, before.template_.createdAt);
    }
    c.check(before, after);
}

// Returns a copy, so the caller does not depend on how long the list of presets lives. The index
// is not checked here and has to lie within that list.
CertificatePreset presetAt(int index)
{
    return CertificatePreset::presets().at(index);
}

// One row per edit or edge case. Rows that replace the template pass true as their last value. The
// lambda at the end names the tests after the rows, where gtest would otherwise number them.
INSTANTIATE_TEST_SUITE_P(
    Designer, CertificateEditTest,
    ::testing::Values(
        EditCase{"UpdateElementReplacesInPlace",
                 [](CertificateNotifier& n) {
                     // The fields in the braces have to follow the order in which they are
                     // declared, as C++ demands of designated initialisers. Fields left out keep
                     // the source's value.
                     n.updateElement(elementById(n.state(), qs("el_no")).copyWith({.text = qs("Baru"), .x = 1}));
                 },
                 [](const auto& before, const auto& after) {
                     EXPECT_EQ(idsOf(after.template_), idsOf(before.template_));
                     EXPECT_EQ(after.template_.elements[1].text, qs("Baru"));
                     EXPECT_EQ(after.template_.elements[1].x, 1);
                     EXPECT_EQ(after.selectedElementId, before.selectedElementId);
                 }},
        EditCase{"UpdateElementOfAnUnknownIdChangesNothing",
                 [](CertificateNotifier& n) {
                     // An existing element under a foreign id: the update must neither append it
                     // nor touch the element it was copied from.
                     n.updateElement(n.state().template_.elements[0].copyWith({.id = qs("gone"), .text = qs("X")}));
                 },
                 [](const auto& before, const auto& after) { EXPECT_EQ(after.template_, before.template_); }},
        EditCase{"AddTextOnTopAndSelected",
                 [](CertificateNotifier& n) { n.addElement(CertificateElementType::text); },
                 [](const auto& before, const auto& after) {
                     ASSERT_EQ(after.template_.elements.size(), before.template_.elements.size() + 1);
                     // New elements go to the end of the list, which is the top of the stack.
                     const auto& e = after.template_.elements.last();
                     EXPECT_TRUE(e.id.startsWith(qs("el_")));
                     EXPECT_EQ(after.selectedElementId, e.id);
                     EXPECT_EQ(e.type, CertificateElementType::text);
                     EXPECT_EQ(e.text, qs("Teks Baru"));
                     // New elements are centred on the page. On A4 landscape, 297 by 210 mm, a box
                     // of 100 by 16 gives x = (297 - 100) / 2 = 98.5 and y = (210 - 16) / 2 = 97.
                     EXPECT_DOUBLE_EQ(e.x, 98.5);
                     EXPECT_DOUBLE_EQ(e.y, 97);
                     EXPECT_DOUBLE_EQ(e.width, 100);
                     EXPECT_DOUBLE_EQ(e.height, 16);
                     EXPECT_DOUBLE_EQ(e.fontSize, 16);
                     EXPECT_EQ(e.colorHex, qs("1A1A1A"));
                     EXPECT_FALSE(e.isBold);
                     EXPECT_EQ(e.fontFamily, qs("Montserrat"));
                     EXPECT_EQ(e.textAlign, CertificateTextAlign::center);
                     EXPECT_TRUE(e.autoShrink);
                     // One above the highest zIndex in use, here 0 + 1.
                     EXPECT_EQ(e.zIndex, 1); // every preset element has 0
                 }},
        EditCase{"AddVariableWithAName",
                 [](CertificateNotifier& n) { n.addElement(CertificateElementType::variable, qs("Tanggal")); },
                 [](const auto&, const auto& after) {
                     const auto& e = after.template_.elements.last();
                     // The placeholder shown on the page is the variable name in braces, so text
                     // and variableName have to agree.
                     EXPECT_EQ(e.text, qs("{Tanggal}"));
                     EXPECT_EQ(e.variableName, qs("Tanggal"));
                     EXPECT_DOUBLE_EQ(e.fontSize, 22);
                     EXPECT_EQ(e.colorHex, qs("107C41"));
                     EXPECT_TRUE(e.isBold);
                     EXPECT_DOUBLE_EQ(e.x, 98.5);
                 }},
        EditCase{"AddVariableWithoutANameIsNama",
                 [](CertificateNotifier& n) { n.addElement(CertificateElementType::variable); },
                 [](const auto&, const auto& after) {
                     // Leaving the argument out selects the default name. This differs from
                     // passing an empty string, which the next row covers.
                     EXPECT_EQ(after.template_.elements.last().text, qs("{Nama}"));
                     EXPECT_EQ(after.template_.elements.last().variableName, qs("Nama"));
                 }},
        EditCase{"AddVariableWithAnEmptyNameStaysEmpty",
                 [](CertificateNotifier& n) { n.addElement(CertificateElementType::variable, QString()); },
                 [](const auto&, const auto& after) {
                     // An empty name that was passed on purpose is kept and gives bare braces. A
                     // check for emptiness instead of for a missing value would turn it into the
                     // default.
                     EXPECT_EQ(after.template_.elements.last().text, qs("{}"));
                     EXPECT_EQ(after.template_.elements.last().variableName, QString());
                 }},
        EditCase{"AddImage",
                 [](CertificateNotifier& n) { n.addElement(CertificateElementType::image, qs("ignored")); },
                 [](const auto&, const auto& after) {
                     const auto& e = after.template_.elements.last();
                     // Centred again: (297 - 35) / 2 = 131.
                     EXPECT_DOUBLE_EQ(e.x, 131);
                     EXPECT_DOUBLE_EQ(e.width, 35);
                     EXPECT_DOUBLE_EQ(e.height, 35);
                     // The name passed in is dropped, because a fixed picture is not filled from a
                     // variable.
                     EXPECT_EQ(e.variableName, QString());
                     EXPECT_EQ(e.imageFit, qs("contain"));
                     // The element starts without a picture; setElementImageFromFile supplies one
                     // later.
                     EXPECT_FALSE(e.imageBytes.has_value());
                 }},
        EditCase{"AddPhoto",
                 [](CertificateNotifier& n) { n.addElement(CertificateElementType::imageVariable); },
                 [](const auto&, const auto& after) {
                     const auto& e = after.template_.elements.last();
                     // The same 35 mm width as a fixed picture, hence the same x, but 45 mm high.
                     EXPECT_DOUBLE_EQ(e.x, 131);
                     EXPECT_DOUBLE_EQ(e.height, 45);
                     EXPECT_EQ(e.variableName, qs("Foto"));
                     EXPECT_EQ(e.imageFit, qs("cover"));
                 }},
        EditCase{"AddSignature",
                 [](CertificateNotifier& n) { n.addElement(CertificateElementType::signature); },
                 [](const auto&, const auto& after) {
                     const auto& e = after.template_.elements.last();
                     // (297 - 60) / 2 = 118.5.
                     EXPECT_DOUBLE_EQ(e.x, 118.5);
                     EXPECT_DOUBLE_EQ(e.width, 60);
                     EXPECT_DOUBLE_EQ(e.height, 20);
                     EXPECT_DOUBLE_EQ(e.fontSize, 11);
                     EXPECT_TRUE(e.isBold);
                     EXPECT_EQ(e.text, qs("Nama Penandatangan\nJabatan"));
                 }},
        EditCase{"AddQrCode",
                 [](CertificateNotifier& n) { n.addElement(CertificateElementType::qrCode); },
                 [](const auto&, const auto& after) {
                     const auto& e = after.template_.elements.last();
                     // (297 - 25) / 2 = 136.
                     EXPECT_DOUBLE_EQ(e.x, 136);
                     EXPECT_DOUBLE_EQ(e.width, 25);
                     EXPECT_EQ(e.qrPattern, certificateVerificationQrPattern());
                     // The pattern keeps the certificate number as a placeholder at its end, so it
                     // must not be replaced by a number when the element is added.
                     EXPECT_TRUE(e.qrPattern.endsWith(qs("/{Nomor_Sertifikat}")));
                 }},
        EditCase{"DuplicateMovesFiveMillimetresOnTop",
                 [](CertificateNotifier& n) { n.duplicateElement(qs("el_qrcode")); },
                 [](const auto& before, const auto& after) {
                     const auto& source = elementById(before, qs("el_qrcode"));
                     const auto& copy = after.template_.elements.last();
                     EXPECT_NE(copy.id, source.id);
                     EXPECT_TRUE(copy.id.startsWith(qs("el_")));
                     EXPECT_EQ(after.selectedElementId, copy.id);
                     EXPECT_DOUBLE_EQ(copy.x, source.x + 5);
                     EXPECT_DOUBLE_EQ(copy.y, source.y + 5);
                     // The copy goes on top of the whole design: the highest zIndex here is 0, so
                     // it gets 1.
                     EXPECT_EQ(copy.zIndex, 1);
                     // Sets the four fields that may differ back to the source's values and
                     // compares the whole element, so a field that duplication forgets to carry
                     // over fails here. The 0 is the source's own zIndex in the preset.
                     EXPECT_EQ(copy.copyWith({.id = source.id, .x = source.x, .y = source.y, .zIndex = 0}), source);
                 }},
        EditCase{"DeleteOfTheSelectedClearsTheSelection",
                 [](CertificateNotifier& n) { n.deleteElement(qs("el_title")); },
                 [](const auto& before, const auto& after) {
                     EXPECT_EQ(after.template_.elements.size(), before.template_.elements.size() - 1);
                     // The title is the element selected at the start. Its id must not stay behind
                     // as a selection that points nowhere.
                     EXPECT_FALSE(after.selectedElementId.has_value());
                 }},
        EditCase{"DeleteOfAnotherKeepsTheSelection",
                 [](CertificateNotifier& n) { n.deleteElement(qs("el_no")); },
                 [](const auto&, const auto& after) {
                     EXPECT_FALSE(idsOf(after.template_).contains(qs("el_no")));
                     EXPECT_EQ(after.selectedElementId, qs("el_title"));
                 }},
        EditCase{"DeleteOfAnUnknownIdChangesNoElement",
                 [](CertificateNotifier& n) { n.deleteElement(qs("gone")); },
                 [](const auto& before, const auto& after) {
                     // Compares the elements and not the whole template, so unlike the update of
                     // an unknown id this row accepts a new updatedAt.
                     EXPECT_EQ(after.template_.elements, before.template_.elements);
                 }},
        EditCase{"ReorderToTheFrontNumbersEveryLayer",
                 [](CertificateNotifier& n) { n.reorderElement(qs("el_qrcode"), 0); },
                 [](const auto& before, const auto& after) {
                     // Builds the expected order by taking the element out and putting it first,
                     // which leaves the others in their old order relative to each other.
                     QStringList expected = idsOf(before.template_);
                     expected.removeAll(qs("el_qrcode"));
                     expected.prepend(qs("el_qrcode"));
                     EXPECT_EQ(idsOf(after.template_), expected);
                     // After a reorder the zIndex of each element equals its place in the list,
                     // also for those that did not move. Before it they all shared 0.
                     for (int i = 0; i < after.template_.elements.size(); ++i)
                         EXPECT_EQ(after.template_.elements[i].zIndex, i);
                     EXPECT_EQ(after.selectedElementId, before.selectedElementId);
                 }},
        EditCase{"ReorderToTheCountIsRejected",
                 [](CertificateNotifier& n) {
                     // The target is an index, so the count is already one too far: with nine
                     // elements 0 to 8 are valid and 9 is refused. The snapshot is still taken, as
                     // the shared test asserts.
                     n.reorderElement(qs("el_title"), static_cast<int>(n.state().template_.elements.size()));
                 },
                 [](const auto& before, const auto& after) { EXPECT_EQ(after.template_, before.template_); }},
        EditCase{"ReorderBelowZeroIsRejected", [](CertificateNotifier& n) { n.reorderElement(qs("el_title"), -1); },
                 [](const auto& before, const auto& after) { EXPECT_EQ(after.template_, before.template_); }},
        EditCase{"PageConfigKeepsPositions",
                 [](CertificateNotifier& n) {
                     n.updatePageConfig(n.state().template_.pageConfig.copyWith({.orientation = CertificateOrientation::portrait}));
                 },
                 [](const auto& before, const auto& after) {
                     // Portrait A4 is 210 mm wide. The elements are neither moved nor scaled to
                     // the new width, so some may now reach past the edge.
                     EXPECT_DOUBLE_EQ(after.template_.pageConfig.widthMm(), 210);
                     EXPECT_EQ(after.template_.elements, before.template_.elements);
                 }},
        EditCase{"BackgroundColour", [](CertificateNotifier& n) { n.setBackgroundColor(qs("#112233")); },
                 [](const auto&, const auto& after) { EXPECT_EQ(after.template_.backgroundColorHex, qs("#112233")); }},
        EditCase{"BackgroundPathAloneKeepsTheBytes",
                 [](CertificateNotifier& n) { EXPECT_TRUE(n.setBackgroundImage(std::nullopt, qs("/latar.png"))); },
                 [](const auto&, const auto& after) {
                     // A path without bytes is accepted and stored as given. The picture is not
                     // read from it; setBackgroundImageFromFile does that.
                     EXPECT_EQ(after.template_.backgroundImagePath, qs("/latar.png"));
                     EXPECT_FALSE(after.template_.backgroundImageBytes.has_value());
                 }},
        EditCase{"BackgroundPicture",
                 [](CertificateNotifier& n) { EXPECT_TRUE(n.setBackgroundImage(test::pngBytes(), std::nullopt)); },
                 [](const auto&, const auto& after) {
                     EXPECT_EQ(after.template_.backgroundImageBytes, test::pngBytes());
                 }},
        EditCase{"ClearBackgroundKeepsTheColour", [](CertificateNotifier& n) { n.clearBackground(); },
                 [](const auto& before, const auto& after) {
                     EXPECT_FALSE(after.template_.backgroundImageBytes.has_value());
                     EXPECT_FALSE(after.template_.backgroundImagePath.has_value());
                     EXPECT_EQ(after.template_.backgroundColorHex, before.template_.backgroundColorHex);
                 }},
        EditCase{"NewTemplate", [](CertificateNotifier& n) { n.newTemplate(); },
                 [](const auto&, const auto& after) {
                     const auto& t = after.template_;
                     // The id prefix differs from the tmpl_ that saveTemplateAs gives to a stored
                     // copy.
                     EXPECT_TRUE(t.id.startsWith(qs("template_")));
                     EXPECT_EQ(t.name, qs("Template Sertifikat Baru"));
                     EXPECT_EQ(t.backgroundColorHex, qs("FFFFFF"));
                     EXPECT_EQ(t.pageConfig, CertificatePageConfig{});
                     EXPECT_EQ(idsOf(t), (QStringList{qs("el_title"), qs("el_name")}));
                     const auto& title = t.elements[0];
                     EXPECT_EQ(title.text, qs("SERTIFIKAT PENGHARGAAN"));
                     // 20 mm from the left and 257 wide ends at 277, which leaves the same 20 mm
                     // free on the right of a 297 mm page.
                     EXPECT_EQ(QRectF(title.x, title.y, title.width, title.height), QRectF(20, 40, 257, 18));
                     EXPECT_DOUBLE_EQ(title.fontSize, 26);
                     EXPECT_EQ(title.colorHex, qs("107C41"));
                     const auto& name = t.elements[1];
                     EXPECT_EQ(name.type, CertificateElementType::variable);
                     EXPECT_EQ(name.variableName, qs("Nama"));
                     EXPECT_EQ(QRectF(name.x, name.y, name.width, name.height), QRectF(20, 90, 257, 22));
                     EXPECT_DOUBLE_EQ(name.fontSize, 32);
                     EXPECT_TRUE(name.isBold);
                     EXPECT_EQ(t.createdAt, QDateTime::fromMSecsSinceEpoch(test::kCertificateNow));
                     EXPECT_EQ(after.selectedElementId, qs("el_title"));
                     // An unsaved new design counts as a preset, so its first save asks for a
                     // name.
                     EXPECT_TRUE(after.isPreset);
                 },
                 true},
        EditCase{"LoadPreset", [](CertificateNotifier& n) { n.loadPreset(presetAt(1)); },
                 [](const auto&, const auto& after) {
                     EXPECT_EQ(after.template_.name, qs("Classic Gold & Navy"));
                     // Loading moves the selection to the first element, since the old id may not
                     // exist in the new template.
                     EXPECT_EQ(after.selectedElementId, after.template_.elements.first().id);
                     EXPECT_TRUE(after.isPreset);
                 },
                 true},
        EditCase{"LoadTemplateUnchanged",
                 [](CertificateNotifier& n) {
                     CertificateTemplate t = presetAt(2).builder().copyWith({.id = qs("saved_1"), .createdAt = QDateTime(QDate(2020, 1, 2), QTime(3, 4))});
                     n.loadTemplate(t);
                     // Checked here because t is out of reach in the row's check. The comparison
                     // includes the dates, so loading must not stamp a new updatedAt.
                     EXPECT_EQ(n.state().template_, t);
                 },
                 [](const auto&, const auto& after) {
                     EXPECT_EQ(after.selectedElementId, qs("el_header_tag"));
                     // A template loaded this way is the user's own, so it does not count as a
                     // preset, unlike one from loadPreset.
                     EXPECT_FALSE(after.isPreset);
                 },
                 true},
        EditCase{"LoadTemplateWithoutElementsKeepsTheSelection",
                 [](CertificateNotifier& n) { n.loadTemplate(CertificateTemplate{}.copyWith({.id = qs("leer")})); },
                 [](const auto& before, const auto& after) {
                     // With no first element to select, the old id stays although nothing in the
                     // template carries it. Code that needs the element has to go through
                     // selectedElement(), which is empty here.
                     EXPECT_EQ(after.selectedElementId, before.selectedElementId);
                     EXPECT_FALSE(after.selectedElement().has_value());
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- geometry of duplicates ----

struct DuplicateCase {
    const char* name;
    double x, width;
    // Where the copy has to end up after the shift of 5 mm and the limit to the page.
    double expectedX;
};

void PrintTo(const DuplicateCase& c, std::ostream* os)
{
    *os << c.name;
}

class CertificateDuplicateTest : public test::CertificateScopeTest, public ::testing::WithParamInterface<DuplicateCase> {};

// Checks that a duplicate is shifted by 5 mm and then held within the page. x and y start equal
// and the box is square, so each row tests the 297 mm width and the 210 mm height together.
TEST_P(CertificateDuplicateTest, StaysOnThePage)
{
    const DuplicateCase& c = GetParam();
    CertificateNotifier& n = notifier();
    n.updateElement(elementById(n.state(), qs("el_qrcode")).copyWith({.x = c.x, .y = c.x, .width = c.width, .height = c.width}));
    n.duplicateElement(qs("el_qrcode"));
    const auto& copy = n.state().template_.elements.last();
    // At 290 the shift gives 295, held at 297 - 20 = 277. At -30 it gives -25, held at 0. With a
    // width of 400 the upper limit 297 - 400 is negative, and the lower limit 0 has to win.
    EXPECT_DOUBLE_EQ(copy.x, c.expectedX);
    EXPECT_GE(copy.y, 0);
    // A box of 20 has to end by 210. One of 400 cannot fit, so the bound becomes 400 and, together
    // with the check above, y must be exactly 0.
    EXPECT_LE(copy.y + copy.height, std::max(210.0, copy.height));
}

INSTANTIATE_TEST_SUITE_P(Designer, CertificateDuplicateTest,
                         ::testing::Values(DuplicateCase{"AtTheRightEdge", 290, 20, 277},
                                           DuplicateCase{"AtTheLeftEdge", 0, 20, 5},
                                           DuplicateCase{"OffThePageToTheLeft", -30, 20, 0},
                                           DuplicateCase{"WiderThanThePage", 10, 400, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Here the id is looked up before anything else happens, so there is neither a notification nor an
// undo entry. An unknown id given to updateElement or deleteElement does add an undo entry.
TEST_F(CertificateScopeTest, DuplicateOfAnUnknownIdTakesNoSnapshot)
{
    CertificateNotifier& n = notifier();
    test::ChangeCounter changes(n);
    n.duplicateElement(qs("gone"));
    EXPECT_EQ(changes.count, 0);
    EXPECT_FALSE(n.state().canUndo());
}

TEST_F(CertificateScopeTest, NewElementsStackAboveAReorderedDesign)
{
    CertificateNotifier& n = notifier();
    // Moves the title behind the eight others and numbers all nine layers.
    n.reorderElement(qs("el_title"), 8); // zIndex 0..8
    n.addElement(CertificateElementType::text);
    EXPECT_EQ(n.state().template_.elements.last().zIndex, 9);
    n.duplicateElement(qs("el_no"));
    // The copy goes above the highest layer in use, 9 + 1, and not just above its source, which
    // lies near the bottom.
    EXPECT_EQ(n.state().template_.elements.last().zIndex, 10);
}

// The clock stands still during the test, so an id made from the time alone would repeat. Twenty
// additions and one duplicate have to differ from each other and from the ids of the preset.
TEST_F(CertificateScopeTest, IdsOfElementsAddedInOneMillisecondDiffer)
{
    CertificateNotifier& n = notifier();
    for (int i = 0; i < 20; ++i)
        n.addElement(CertificateElementType::text);
    n.duplicateElement(n.state().template_.elements.last().id);
    QStringList ids = idsOf(n.state().template_);
    // Shortens the list if an id occurs twice, and the comparison of sizes then fails.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), n.state().template_.elements.size());
}

// ---- view and selection: no snapshot ----

struct ViewCase {
    const char* name;
    std::function<void(CertificateNotifier&)> act;
    // Gets only the state after the action; the shared test has already compared the template with
    // the one before.
    std::function<void(const CertificateDesignerState&)> check;
};

void PrintTo(const ViewCase& c, std::ostream* os)
{
    *os << c.name;
}

class CertificateViewTest : public test::CertificateScopeTest, public ::testing::WithParamInterface<ViewCase> {};

// Zoom, tabs, panels and selection are not part of the document: they leave the template as it is,
// dates included, and add nothing to undo.
TEST_P(CertificateViewTest, ChangesTheViewOnly)
{
    CertificateNotifier& n = notifier();
    const CertificateTemplate before = n.state().template_;
    GetParam().act(n);
    EXPECT_FALSE(n.state().canUndo());
    EXPECT_EQ(n.state().template_, before);
    GetParam().check(n.state());
}

// Zoom is held between 0.4 and 2.5 and the tab between 0 and 1, so values outside are moved to the
// nearest limit and not refused.
INSTANTIATE_TEST_SUITE_P(
    Designer, CertificateViewTest,
    ::testing::Values(
        ViewCase{"ZoomAboveTheLimit", [](auto& n) { n.setZoom(3); }, [](const auto& s) { EXPECT_DOUBLE_EQ(s.zoomLevel, 2.5); }},
        ViewCase{"ZoomBelowTheLimit", [](auto& n) { n.setZoom(0.1); }, [](const auto& s) { EXPECT_DOUBLE_EQ(s.zoomLevel, 0.4); }},
        ViewCase{"ZoomOutFromHalf",
                 [](auto& n) {
                     // If a step out is as large as the 0.15 that ZoomInOneStep shows, it leads to
                     // 0.35, which is raised to 0.4.
                     n.setZoom(0.5);
                     n.zoomOut();
                 },
                 [](const auto& s) { EXPECT_DOUBLE_EQ(s.zoomLevel, 0.4); }},
        ViewCase{"ZoomInNearTheTop",
                 [](auto& n) {
                     // 2.4 + 0.15 = 2.55, held at 2.5.
                     n.setZoom(2.4);
                     n.zoomIn();
                 },
                 [](const auto& s) { EXPECT_DOUBLE_EQ(s.zoomLevel, 2.5); }},
        ViewCase{"ZoomInOneStep", [](auto& n) { n.zoomIn(); }, [](const auto& s) { EXPECT_DOUBLE_EQ(s.zoomLevel, 1.15); }},
        ViewCase{"ZoomFit",
                 [](auto& n) {
                     n.setZoom(2);
                     n.zoomFit();
                 },
                 [](const auto& s) { EXPECT_DOUBLE_EQ(s.zoomLevel, 1.0); }},
        ViewCase{"TabAboveTheLimit", [](auto& n) { n.setActiveTab(5); }, [](const auto& s) { EXPECT_EQ(s.activeTab, 1); }},
        ViewCase{"TabBelowTheLimit", [](auto& n) { n.setActiveTab(-2); }, [](const auto& s) { EXPECT_EQ(s.activeTab, 0); }},
        ViewCase{"ToggleGrid", [](auto& n) { n.toggleGrid(); }, [](const auto& s) { EXPECT_FALSE(s.showGrid); }},
        ViewCase{"ToggleLayers", [](auto& n) { n.toggleLayersPanel(); }, [](const auto& s) { EXPECT_FALSE(s.showLayersPanel); }},
        ViewCase{"ToggleProperties", [](auto& n) { n.togglePropertiesPanel(); },
                 [](const auto& s) { EXPECT_FALSE(s.showPropertiesPanel); }},
        ViewCase{"SelectAnUnknownId", [](auto& n) { n.selectElement(qs("gone")); },
                 [](const auto& s) {
                     // selectElement stores the id without looking it up; the lookup happens in
                     // selectedElement().
                     EXPECT_EQ(s.selectedElementId, qs("gone"));
                     EXPECT_FALSE(s.selectedElement().has_value());
                 }},
        ViewCase{"SelectNone", [](auto& n) { n.selectElement(std::nullopt); },
                 [](const auto& s) { EXPECT_FALSE(s.selectedElementId.has_value()); }},
        ViewCase{"SelectAnElement", [](auto& n) { n.selectElement(qs("el_qrcode")); },
                 [](const auto& s) {
                     // Fatal, because reading through an empty optional on the next line is
                     // undefined.
                     ASSERT_TRUE(s.selectedElement().has_value());
                     EXPECT_EQ(s.selectedElement()->type, CertificateElementType::qrCode);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CertificateScopeTest, StartsOnTheFirstPresetWithItsTitleSelected)
{
    const CertificateDesignerState& s = notifier().state();
    EXPECT_EQ(s.template_.name, qs("Modern Emerald Minimalist"));
    EXPECT_EQ(s.selectedElementId, qs("el_title"));
    EXPECT_DOUBLE_EQ(s.zoomLevel, 1.0);
    EXPECT_TRUE(s.isPreset);
    // Follows from the open preset, which has no place in the store yet.
    EXPECT_TRUE(s.shouldShowSaveDialog());
    EXPECT_EQ(s.headerRow, 1);
    EXPECT_EQ(s.exportConfig, CertificateExportConfig{});
    EXPECT_FALSE(s.exportResult.has_value());
}

// ---- undo and redo ----

TEST_F(CertificateScopeTest, UndoKeepsTheLastTwentyFiveSteps)
{
    CertificateNotifier& n = notifier();
    QList<CertificateTemplate> after; // the template after each edit
    for (int i = 1; i <= 30; ++i) {
        // A different value each time, so the thirty templates in the list can be told apart.
        n.setBackgroundColor(QString::number(i));
        after.append(n.state().template_);
    }
    // Thirty edits push thirty snapshots and the five oldest drop out. What remains are the
    // templates from before edits 6 to 30.
    EXPECT_EQ(n.state().undoStack.size(), 25);
    for (int i = 0; i < 25; ++i)
        n.undo();
    EXPECT_EQ(n.state().template_, after[4]); // the state after the fifth edit
    EXPECT_FALSE(n.state().canUndo());
    // One undo too many is ignored: the template stays and the redo stack does not grow.
    n.undo();
    EXPECT_EQ(n.state().template_, after[4]);
    EXPECT_EQ(n.state().redoStack.size(), 25);

    n.redo();
    // Each redo moves one edit forward, here to the state after the sixth. Two redos leave 25 - 2
    // = 23.
    EXPECT_EQ(n.state().template_, after[5]);
    n.redo();
    EXPECT_EQ(n.state().template_, after[6]);
    EXPECT_EQ(n.state().redoStack.size(), 23);
}

// The undo stack holds templates, not whole designer states. Undo therefore brings the deleted
// title back but not its selection, and does not stamp a new updatedAt.
TEST_F(CertificateScopeTest, UndoRestoresTheTemplateExactlyButNotTheSelection)
{
    CertificateNotifier& n = notifier();
    const CertificateTemplate original = n.state().template_;
    n.deleteElement(qs("el_title"));
    ASSERT_FALSE(n.state().selectedElementId.has_value());
    n.undo();
    EXPECT_EQ(n.state().template_, original); // dates included
    EXPECT_FALSE(n.state().selectedElementId.has_value());
    EXPECT_TRUE(n.state().isPreset);
    n.redo();
    EXPECT_FALSE(idsOf(n.state().template_).contains(qs("el_title")));
    n.redo(); // nothing left
    EXPECT_FALSE(n.state().canRedo());
}

// Dragging sends many updates. Between beginGesture and endGesture they share one snapshot, so a
// single undo takes the whole drag back.
TEST_F(CertificateScopeTest, AGestureIsOneUndoStep)
{
    CertificateNotifier& n = notifier();
    const CertificateTemplate original = n.state().template_;
    // A copy from before the drag. The loop adds its offsets to this fixed start and so ends at x
    // + 6, not at the sum of the offsets.
    CertificateElement title = elementById(n.state(), qs("el_title"));

    n.beginGesture();
    for (int i = 1; i <= 6; ++i)
        n.updateElement(title.copyWith({.x = title.x + i, .y = title.y + i}));
    n.endGesture();
    EXPECT_EQ(n.state().undoStack.size(), 1);
    EXPECT_DOUBLE_EQ(elementById(n.state(), qs("el_title")).x, title.x + 6);

    // Outside a gesture every update is its own step.
    n.updateElement(title.copyWith({.x = 1}));
    n.updateElement(title.copyWith({.x = 2}));
    // One step for the gesture and one for each of the two updates after it.
    EXPECT_EQ(n.state().undoStack.size(), 3);

    n.undo();
    n.undo();
    n.undo();
    EXPECT_EQ(n.state().template_, original);
}

// endGesture is never called here. The gesture has to end by itself, or later updates would join a
// step that is already undone or lies below another edit.
TEST_F(CertificateScopeTest, AGestureEndsAtUndoAndAtOtherEdits)
{
    CertificateNotifier& n = notifier();
    CertificateElement title = elementById(n.state(), qs("el_title"));
    n.beginGesture();
    n.updateElement(title.copyWith({.x = 1}));
    n.updateElement(title.copyWith({.x = 2}));
    n.undo(); // back before the gesture
    n.updateElement(title.copyWith({.x = 3})); // a fresh step, not merged into the undone one
    // The undo emptied the stack, so this update has to bring its own snapshot.
    EXPECT_EQ(n.state().undoStack.size(), 1);
    n.addElement(CertificateElementType::text); // another kind of edit closes the gesture
    n.updateElement(title.copyWith({.x = 4}));
    // The update after the undo, the added text and the last update. With the gesture still open
    // the last one would have been merged and the count would stay at 2.
    EXPECT_EQ(n.state().undoStack.size(), 3);
}

// ---- pictures picked from files ----

TEST_F(CertificateScopeTest, PicturesThatDoNotDecodeChangeNothing)
{
    CertificateNotifier& n = notifier();
    const QString png = m_dir.write(qs("logo.png"), test::pngBytes(8, 8));
    const QString fake = m_dir.write(qs("fake.png"), "not a picture");
    // Writing a file below it makes folder.png a directory, whose name looks like a picture but
    // which cannot be read as one.
    m_dir.write(qs("folder.png/x"), "x");

    test::ChangeCounter changes(n);
    EXPECT_FALSE(n.setBackgroundImageFromFile(fake));
    EXPECT_FALSE(n.setBackgroundImageFromFile(m_dir.file(qs("missing.png"))));
    EXPECT_FALSE(n.setBackgroundImageFromFile(m_dir.file(qs("folder.png"))));
    EXPECT_FALSE(n.setBackgroundImage(QByteArray("garbage"), std::nullopt));
    // Two separate reasons to refuse: here the element exists but the file is no picture, in the
    // next call the picture is good but the element is missing.
    EXPECT_FALSE(n.setElementImageFromFile(qs("el_title"), fake));
    EXPECT_FALSE(n.setElementImageFromFile(qs("gone"), png));
    EXPECT_EQ(changes.count, 0);

    EXPECT_TRUE(n.setBackgroundImageFromFile(png));
    EXPECT_EQ(n.state().template_.backgroundImagePath, png);
    // The template holds the bytes of the file as they are, not a newly encoded picture, along
    // with the path they came from.
    EXPECT_EQ(n.state().template_.backgroundImageBytes, test::pngBytes(8, 8));
    n.addElement(CertificateElementType::image);
    // The id is copied out, because the next edit replaces the list it comes from.
    const QString logo = n.state().template_.elements.last().id;
    EXPECT_TRUE(n.setElementImageFromFile(logo, png));
    EXPECT_EQ(elementById(n.state(), logo).imageBytes, test::pngBytes(8, 8));
    EXPECT_EQ(elementById(n.state(), logo).imagePath, png);
    EXPECT_EQ(n.state().undoStack.size(), 3); // background, add, picture
}

// ---- template store through the notifier ----

TEST_F(CertificateScopeTest, SavingAPresetAsksForANameOnceAndThenSavesInPlace)
{
    CertificateNotifier& n = notifier();
    EXPECT_TRUE(n.state().shouldShowSaveDialog());
    const CertificateTemplate preset = n.state().template_;
    n.addElement(CertificateElementType::text);
    const auto undoBefore = n.state().undoStack;
    const auto edited = n.state().template_.elements;

    // A name of blanks counts as no name, so the copy keeps the name of the preset.
    EXPECT_TRUE(test::await(n.saveTemplateAs(qs("   "))));
    const CertificateTemplate copy = n.state().template_;
    // The copy gets an id and a createdAt of its own, and the notifier goes on working on the
    // copy.
    EXPECT_TRUE(copy.id.startsWith(qs("tmpl_")));
    EXPECT_EQ(copy.name, preset.name);
    EXPECT_EQ(copy.createdAt, QDateTime::fromMSecsSinceEpoch(test::kCertificateNow));
    EXPECT_EQ(copy.elements, edited);
    EXPECT_FALSE(n.state().isPreset);
    EXPECT_TRUE(n.state().isSavedTemplate());
    EXPECT_FALSE(n.state().shouldShowSaveDialog());
    // Saving keeps the undo history, so edits from before the save can still be taken back.
    EXPECT_EQ(n.state().undoStack, undoBefore);

    n.updateTemplateName(qs("  Juara 1  "));
    // Blanks around the name are removed; a name of nothing but blanks, as in the next call,
    // leaves the old one.
    EXPECT_EQ(n.state().template_.name, qs("Juara 1"));
    n.updateTemplateName(qs("   "));
    EXPECT_EQ(n.state().template_.name, qs("Juara 1"));
    EXPECT_EQ(n.state().undoStack, undoBefore);

    const QDateTime keptUpdatedAt = n.state().template_.updatedAt;
    EXPECT_TRUE(test::await(n.saveCurrentTemplate()));
    // Still one entry: saving in place writes under the same id and does not add a second
    // template.
    ASSERT_EQ(n.state().savedTemplates.size(), 1);
    EXPECT_EQ(n.state().savedTemplates[0].name, qs("Juara 1"));
    EXPECT_EQ(n.state().template_.updatedAt, keptUpdatedAt);

    // Save as from a saved template keeps the source in the store.
    EXPECT_TRUE(test::await(n.saveTemplateAs(qs("Juara 2"))));
    ASSERT_EQ(n.state().savedTemplates.size(), 2);
    // The new copy is listed before its source.
    EXPECT_EQ(n.state().savedTemplates[0].name, qs("Juara 2"));
    EXPECT_EQ(n.state().savedTemplates[1].id, copy.id);
    EXPECT_NE(n.state().savedTemplates[0].id, copy.id);

    // Deleting the open template leaves it open; its next save asks for a name.
    const QString open = n.state().template_.id;
    EXPECT_TRUE(test::await(n.deleteSavedTemplate(open)));
    EXPECT_EQ(n.state().template_.id, open);
    // Whether a template counts as saved depends on the store still holding it, so the deletion
    // changes the answer although the design stays open.
    EXPECT_FALSE(n.state().isSavedTemplate());
    EXPECT_TRUE(n.state().shouldShowSaveDialog());
}

// A store that cannot write reports false through the result and does not throw. The open design
// keeps its id, name and preset mark, so the user can try again.
TEST_F(CertificateScopeTest, AFailedSaveIsReportedAndNothingCountsAsSaved)
{
    CertificateNotifier& n = notifier();
    // The data folder turns into a regular file after the notifier found it.
    ASSERT_TRUE(QDir().rename(dataDir(), m_dir.file(qs("moved"))));
    // With a plain file in the place of the folder, nothing can be created below it.
    m_dir.write(qs("data"), "not a folder");
    const CertificateTemplate before = n.state().template_;

    EXPECT_FALSE(test::await(n.saveCurrentTemplate()));
    EXPECT_TRUE(n.state().isPreset);
    EXPECT_TRUE(n.state().shouldShowSaveDialog());
    EXPECT_FALSE(test::await(n.saveTemplateAs(qs("Baru"))));
    // saveTemplateAs must not switch to the new id and name until the write has worked.
    EXPECT_EQ(n.state().template_, before);
    EXPECT_TRUE(n.state().isPreset);
    EXPECT_FALSE(test::await(n.deleteSavedTemplate(qs("x"))));
}

TEST_F(CertificateScopeTest, ImportLoadsAGoodFileAndLeavesEverythingForABadOne)
{
    CertificateNotifier& n = notifier();
    // Valid JSON, but a list where a template object is expected.
    const QString bad = m_dir.write(qs("bad.json"), R"([{"id":"a"}])");
    const CertificateDesignerState before = n.state();
    EXPECT_FALSE(test::await(n.importTemplateFromFile(bad)));
    EXPECT_EQ(n.state().template_, before.template_);
    EXPECT_FALSE(n.state().canUndo());
    // A refused file must not end up in the store either.
    EXPECT_TRUE(n.state().savedTemplates.isEmpty());

    const QString good = m_dir.write(
        qs("good.cert_template"), R"({"id":"imp","name":"Dari Berkas","elements":[{"id":"a","text":"A"},{"id":"b"}]})");
    EXPECT_TRUE(test::await(n.importTemplateFromFile(good)));
    EXPECT_EQ(n.state().template_.id, qs("imp"));
    // As with loadTemplate, the first element gets selected.
    EXPECT_EQ(n.state().selectedElementId, qs("a"));
    EXPECT_FALSE(n.state().isPreset);
    // The import also writes the template to the store, so later saves do not ask for a name.
    EXPECT_TRUE(n.state().isSavedTemplate());
    EXPECT_EQ(n.state().undoStack.size(), 1);

    // The folder keluar does not exist yet; the export has to create it.
    const QString out = m_dir.file(qs("keluar/dari.cert_template"));
    test::await(n.exportTemplateToFile(out));
    // The fields are written in a fixed order with id and name in front. QJsonDocument would sort
    // the keys and put elements before id.
    EXPECT_TRUE(test::readAll(out).startsWith("{\n  \"id\": \"imp\",\n  \"name\": \"Dari Berkas\","));
    m_dir.write(qs("plain"), "x");
    // Here plain is a file and cannot serve as a folder. The export reports this by throwing,
    // unlike the import, which returns false.
    EXPECT_THROW(test::await(n.exportTemplateToFile(m_dir.file(qs("plain/x.cert_template")))), VordaError);
}

// Works without the fixture, since the store has to be filled before the notifier exists. The
// inner block ends the first store before the scope opens the same folder.
TEST(CertificateStartup, ReadsTheSavedTemplatesWithoutWaiting)
{
    test::TempDir dir;
    {
        CertificateStorageService store(dir.file(test::qs("data")));
        CertificateTemplate t;
        t.id = test::qs("kept");
        ASSERT_TRUE(test::await(store.saveTemplate(t)));
    }
    ProviderScope scope(ScopeOptions{dir.file(test::qs("data")), [] { return test::kCertificateNow; }});
    CertificateNotifier& n = certificateProvider(scope);
    // Construction starts the read but does not wait for it. The result arrives once waitUntil
    // lets pending work run, so no such wait may come before this check.
    EXPECT_TRUE(n.state().savedTemplates.isEmpty()); // until the read ends
    ASSERT_TRUE(test::waitUntil([&] { return !n.state().savedTemplates.isEmpty(); }));
    EXPECT_EQ(n.state().savedTemplates[0].id, test::qs("kept"));
    // The scope keeps one notifier and hands out the same one on each call.
    EXPECT_EQ(&certificateProvider(scope), &n);
}

} // namespace
} // namespace vorda
