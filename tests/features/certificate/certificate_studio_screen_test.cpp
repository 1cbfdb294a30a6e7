// The certificate page and its canvas, driven with real pointer and key
// events on preset 1.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include "certificate_studio_test_support.h"
#include "features/page_test_support.h"
#include "features/certificate/presentation/widgets/designer/certificate_canvas_geometry.h"

namespace vorda {
namespace {

using test::qs;

// Adds short accessors to the shared fixture of the same name. Tests act through n() and read the
// result back from the notifier's state or from the canvas items, so both sides of the binding get
// exercised.
class CertificatePageTest : public test::CertificatePageTest {
protected:
    CertificateNotifier& n() { return notifier(); }
    // Returns a reference, either into the notifier's state or to a static empty string when
    // nothing is selected. That lets callers write selected().isEmpty(), but the reference should
    // be used at once, not kept across a change of selection.
    const QString& selected() const
    {
        // Static, so the reference returned for "nothing selected" outlives the call.
        static const QString none;
        const auto& id = certificateProvider(const_cast<ProviderScope&>(m_scope)).state().selectedElementId;
        return id ? *id : none;
    }
};

TEST_F(CertificatePageTest, ShowsPresetOneWithOneItemPerElement)
{
    EXPECT_EQ(canvas->elementItems().size(), 9);
    EXPECT_EQ(screen->findChild<QStackedWidget*>(qs("certificateBody"))->currentIndex(), 0);
    EXPECT_EQ(screen->findChild<QLabel*>(qs("certificateTitle"))->text(), qs("Ravuzezidir Arazo"));
    EXPECT_EQ(screen->findChild<QPushButton*>(qs("templateNameChip"))->toolTip(), qs("Modern Emerald Minimalist"));
    // The page fits the canvas with room on every side.
    const double s = canvas->scale();
    // Recomputed from the largest possible viewport, the size without scroll bars, so the expected
    // scale does not depend on whether bars are showing. 297 by 210 is the page in millimetres.
    EXPECT_DOUBLE_EQ(s, certificate_canvas::fitScale(canvas->maximumViewportSize().width(),
                                                     canvas->maximumViewportSize().height(), 297, 210));
    // At least 64 px of the width must stay free beside the page; the 1e-9 only absorbs
    // floating-point rounding.
    EXPECT_LE(297 * s + 64, canvas->maximumViewportSize().width() + 1e-9);
}

TEST_F(CertificatePageTest, ClickSelectsAndOnlyAnUnlockedSelectionHasHandles)
{
    click(centreOf(qs("el_intro")));
    EXPECT_EQ(selected(), qs("el_intro"));
    CertificateElementWidget* item = canvas->elementItem(qs("el_intro"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isSelected);
    // Handles exist on every item and are merely hidden, so visibility is counted rather than the
    // length of the list.
    int shown = 0;
    for (auto* handle : item->handles())
        shown += handle->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 4);
    EXPECT_FALSE(canvas->elementItem(qs("el_title"))->isSelected);
    for (auto* handle : canvas->elementItem(qs("el_title"))->handles())
        EXPECT_FALSE(handle->isVisible());

    // The update has to reach the existing item in place: the same item pointer is used again
    // below, and replacing the item would leave it dangling.
    n().updateElement(element(qs("el_intro")).copyWith({.isLocked = true}));
    EXPECT_TRUE(item->isSelected);
    for (auto* handle : item->handles())
        EXPECT_FALSE(handle->isVisible());
    EXPECT_DOUBLE_EQ(item->handles().first()->side, certificate_canvas::handleSidePx(canvas->scale()));
}

TEST_F(CertificatePageTest, DragMovesByPointerOverScaleTimesMagnificationAsOneUndoStep)
{
    // Set before any position is computed, because centreOf has to yield the point where the
    // element appears at the new magnification.
    canvas->setMagnification(1.5);
    QApplication::processEvents();
    const CertificateElement before = element(qs("el_intro")); // x 20, width 257: 20 mm of room
    const qsizetype undoBefore = n().state().undoStack.size();
    drag(centreOf(qs("el_intro")), QPoint(30, 12), 3);
    // Pixels per millimetre on screen. With a scale of 2 and the magnification of 1.5 this is 3,
    // so a drag of 30 by 12 px moves the element 10 by 4 mm. The move must stay below the 20 mm of
    // free room, or clamping would hide an error in the conversion.
    const double step = canvas->scale() * canvas->magnification();
    EXPECT_NEAR(element(qs("el_intro")).x, before.x + 30 / step, 1e-9);
    EXPECT_NEAR(element(qs("el_intro")).y, before.y + 12 / step, 1e-9);
    EXPECT_EQ(n().state().undoStack.size(), undoBefore + 1);

    drag(centreOf(qs("el_intro")), QPoint(2000, 0), 5);
    // A drag far past the right edge stops where the element still fits: 297 - 257 = 40.
    EXPECT_DOUBLE_EQ(element(qs("el_intro")).x, 297 - 257);
    EXPECT_EQ(n().state().undoStack.size(), undoBefore + 2);
    n().undo();
    EXPECT_NEAR(element(qs("el_intro")).x, before.x + 30 / step, 1e-9);
    n().undo();
    // The two undos take back the two drags in reverse order; whole elements are compared, so no
    // other field may have changed either.
    EXPECT_EQ(element(qs("el_intro")), before);
}

TEST_F(CertificatePageTest, ADragWhoseElementVanishesEndsQuietly)
{
    // The press point is kept because the element's position can no longer be asked for once it is
    // deleted, while the gesture still needs further events.
    const QPoint from = centreOf(qs("el_name"));
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPoint(20, 0));
    // Deletes the element between press and release, so the remaining move and release arrive for
    // an item that no longer exists.
    n().deleteElement(qs("el_name"));
    EXPECT_EQ(canvas->elementItem(qs("el_name")), nullptr);
    mouse(QEvent::MouseMove, from + QPoint(40, 0));
    mouse(QEvent::MouseButtonRelease, from + QPoint(40, 0));
    EXPECT_EQ(canvas->elementItems().size(), 8);
    // The gesture is closed: the next edit takes its own undo step.
    const qsizetype undo = n().state().undoStack.size();
    // Two edits of the same field in a row: if the drag were still open, they could be folded into
    // one undo step instead of two.
    n().updateElement(element(qs("el_title")).copyWith({.x = 1}));
    n().updateElement(element(qs("el_title")).copyWith({.x = 2}));
    // The history is capped, so near the cap it stops at kMaxUndoSteps instead of growing by two.
    EXPECT_EQ(n().state().undoStack.size(), std::min<qsizetype>(undo + 2, CertificateDesignerState::kMaxUndoSteps));
}

TEST_F(CertificatePageTest, APaintOverItsTimeDrawsTheOtherItemsOnLaterTurns)
{
    // Texts, codes and pictures: each kind must come back whole after being left out.
    CertificateTemplate design = n().state().template_;
    design.elements.clear();
    // A grid of six columns and four rows at a 45 mm pitch with 40 mm items. The last column ends
    // at 10 + 5 * 45 + 40 = 275 and the last row at 10 + 3 * 45 + 40 = 185, so nothing overlaps or
    // leaves the 297 by 210 page.
    for (int i = 0; i < 24; ++i) {
        CertificateElement e;
        e.id = qs("e%1").arg(i);
        e.x = 10 + (i % 6) * 45;
        e.y = 10 + (i / 6) * 45;
        e.width = 40;
        e.height = 40;
        // Kinds alternate by index; as six is a multiple of three, each column holds a single
        // kind, for instance columns 0 and 3 hold texts.
        if (i % 3 == 0) {
            e.type = CertificateElementType::text;
            e.text = qs("Peserta nomor %1 dengan nama panjang").arg(i);
        } else if (i % 3 == 1) {
            e.type = CertificateElementType::qrCode;
            e.qrPattern = qs("https://contoh.example/%1").arg(i);
        } else {
            e.type = CertificateElementType::image;
            e.imageBytes = test::pngBytes(8 + i, 6);
        }
        design.elements.append(e);
    }
    // A second view of the same design whose paints draw one new item each;
    // hidden, so each of its paints is one of the grabs below.
    CertificateCanvas slow(n());
    slow._setDrawBudget(0, 0);
    // The same size gives the same fit scale, which the pixel comparison needs; the page
    // rectangles are asserted equal further down.
    slow.resize(canvas->size());
    // Loaded after the second view exists, so both views take the design from the same notifier.
    n().loadTemplate(design);
    // Without a selection neither view paints handles or a selection mark that would disturb the
    // comparison.
    n().selectElement(std::nullopt);
    QApplication::processEvents();
    const QRect page = canvas->mapFromScene(canvas->pageItem()->sceneBoundingRect()).boundingRect();
    // Inside the page's border: what lies behind the view differs between the two.
    const auto pixels = [&page](QWidget* view) {
        // Converting to RGB32 gives both images one format without alpha, so that != compares
        // colours alone.
        return view->grab().toImage().copy(page.adjusted(2, 2, -2, -2)).convertToFormat(QImage::Format_RGB32);
    };
    // The reference picture, taken from the fixture's canvas, which keeps its normal draw budget.
    const QImage whole = pixels(canvas->viewport());

    QImage shown = pixels(slow.viewport());
    ASSERT_EQ(slow.mapFromScene(slow.pageItem()->sceneBoundingRect()).boundingRect(), page);
    EXPECT_TRUE(slow.hasDeferredDraws());
    EXPECT_NE(shown, whole);
    // Starts at one because the grab above was already a paint.
    int paints = 1;
    // The limit of 100 turns a view that never finishes into a failed expectation instead of a
    // hang.
    while (slow.hasDeferredDraws() && paints < 100) {
        // Gives the view an event loop turn before the next grab, which then draws more of what
        // was left out.
        QApplication::processEvents();
        shown = pixels(slow.viewport());
        ++paints;
    }
    // More than two paints shows that the work was spread out, not merely split into a first paint
    // and one that does all the rest.
    EXPECT_GT(paints, 2);
    EXPECT_EQ(shown, whole);
}

TEST_F(CertificatePageTest, APictureFileIsLookedUpWhenDrawn)
{
    const QString path = m_dir.file(qs("logo.png"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path));
    n().addElement(CertificateElementType::image);
    // A copy, since the update below replaces the element in the state. Adding an element also
    // selects it, which is how its generated id is found here.
    const CertificateElement added = *n().state().selectedElement();
    // Covers 10 to 50 mm across and 10 to 40 mm down, so its centre is the point (30, 25) sampled
    // below.
    n().updateElement(added.copyWith({.x = 10, .y = 10, .width = 40, .height = 30, .imagePath = path,
                                      .imageFit = qs("fill")}));
    n().selectElement(std::nullopt);
    const QPoint centre = canvas->viewportPointForMm(30, 25);
    EXPECT_EQ(canvas->viewport()->grab().toImage().pixelColor(centre), QColor(Qt::red));
    ASSERT_TRUE(QFile::remove(path));
    // The same pixel is grabbed again with no change to the design: the picture must disappear
    // because its file is gone, so an earlier draw may not keep it alive.
    EXPECT_NE(canvas->viewport()->grab().toImage().pixelColor(centre), QColor(Qt::red));
}

TEST_F(CertificatePageTest, HandlesResizeByTheirRuleAndStopAtThePageEdge)
{
    // The click selects the element, which makes its handles visible and able to take the drags
    // below.
    click(centreOf(qs("el_qrcode"))); // 135, 154, 26 × 26
    CertificateElementWidget* item = canvas->elementItem(qs("el_qrcode"));
    // Finds a handle by its corner and returns its centre in viewport pixels, going from the
    // handle's own coordinates through the scene. It yields a null point if no handle has that
    // corner. It is called anew for each drag because the handles move with the element.
    const auto handleCentre = [&](certificate_canvas::ResizeHandle corner) {
        for (auto* handle : item->handles())
            if (handle->corner == corner)
                return canvas->mapFromScene(handle->mapToScene(QPointF(handle->side / 2, handle->side / 2)));
        return QPoint();
    };
    const double s = canvas->scale();
    drag(handleCentre(certificate_canvas::ResizeHandle::bottomRight), QPoint(5000, 5000));
    // The opposite corner stays put, so the size ends at the page edge: 297 - 135 = 162 wide and
    // 210 - 154 = 56 high. Width and height are limited separately, so the element need not stay
    // square.
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).width, 297 - 135);
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).height, 210 - 154);
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).x, 135);

    // 20 mm is rounded to whole pixels because the pointer moves in pixels; that can be off by
    // half a pixel, hence the tolerance of 0.5 / s below.
    drag(handleCentre(certificate_canvas::ResizeHandle::topLeft), QPoint(int(std::lround(20 * s)), 0));
    EXPECT_NEAR(element(qs("el_qrcode")).x, 135 + 20, 0.5 / s);
    // Dragging the left side keeps the right edge at 297, so what x gains the width loses: 297 -
    // 155 = 142.
    EXPECT_NEAR(element(qs("el_qrcode")).width, 297 - 155, 0.5 / s);
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).y, 154);
}

TEST_F(CertificatePageTest, DraggingALockedElementPansTheView)
{
    n().updateElement(element(qs("el_desc")).copyWith({.isLocked = true}));
    // Enlarged so that the page outgrows the viewport; otherwise the scroll bar would have no
    // range to pan over.
    canvas->setMagnification(2.5);
    QApplication::processEvents();
    QScrollBar* bar = canvas->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Starts in the middle, so the pan has room before either end of the bar.
    bar->setValue(bar->maximum() / 2);
    const int start = bar->value();
    const CertificateElement before = element(qs("el_desc"));
    drag(centreOf(qs("el_desc")), QPoint(-60, 0));
    // Dragging 60 px to the left pulls the content along, so the bar's value rises by the same 60.
    EXPECT_EQ(bar->value(), start + 60);
    EXPECT_EQ(element(qs("el_desc")), before);
    EXPECT_EQ(selected(), qs("el_desc")); // the press still selects it
}

TEST_F(CertificatePageTest, ClickOnThePageClearsTheSelectionButNotOutsideIt)
{
    click(centreOf(qs("el_name")));
    ASSERT_EQ(selected(), qs("el_name"));
    // Five millimetres left of the page, in the free margin around it: the click reaches the
    // canvas but not the page.
    click(canvas->viewportPointForMm(-5, 100));
    EXPECT_EQ(selected(), qs("el_name"));
    // An invisible element takes no clicks: the page beneath gets it.
    const QPoint atName = centreOf(qs("el_name"));
    // The click point was taken beforehand, so the click lands exactly where the element was
    // visible.
    n().updateElement(element(qs("el_name")).copyWith({.isVisible = false}));
    click(atName);
    EXPECT_TRUE(selected().isEmpty());
    click(canvas->viewportPointForMm(5, 5));
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(CertificatePageTest, ContextMenuHasNineEntriesAndBringToFrontRenumbers)
{
    click(centreOf(qs("el_title")), Qt::RightButton);
    EXPECT_EQ(selected(), qs("el_title"));
    auto* menu = canvas->findChild<QMenu*>(qs("certificateElementMenu"));
    ASSERT_NE(menu, nullptr);
    // Seven commands and two separators; separators count in the indices used to trigger entries
    // below.
    ASSERT_EQ(menu->actions().size(), 9);
    QStringList labels;
    for (QAction* action : menu->actions())
        labels.append(action->isSeparator() ? qs("-") : action->text());
    EXPECT_EQ(labels, (QStringList{qs("Rata Tengah Kertas"), qs("Tengah Vertikal"), qs("-"), qs("Duplikasi\tCtrl+D"),
                                   qs("Kunci Elemen"), qs("Bawa ke Depan"), qs("Kirim ke Belakang"), qs("-"),
                                   qs("Hapus\tDel")}));
    // Index 5 is "Bawa ke Depan" in the list just checked.
    menu->actions()[5]->trigger();
    menu->close();
    // Runs pending deferred deletions now, so that the second findChild below cannot return a
    // closed menu still waiting for its deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto& elements = n().state().template_.elements;
    EXPECT_EQ(elements.last().id, qs("el_title"));
    // Bringing to front moves the element to the end of the list and renumbers all of them, so
    // zIndex equals the list position without gaps.
    for (int i = 0; i < elements.size(); ++i)
        EXPECT_EQ(elements[i].zIndex, i);
    // Drawn on top now.
    EXPECT_GT(canvas->elementItem(qs("el_title"))->zValue(), canvas->elementItem(qs("el_qrcode"))->zValue());

    click(centreOf(qs("el_title")), Qt::RightButton);
    menu = canvas->findChild<QMenu*>(qs("certificateElementMenu"));
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger(); // centring is not clamped
    menu->close();
    // The page is 297 wide and the title 257, so the centred x is 20.
    EXPECT_DOUBLE_EQ(element(qs("el_title")).x, (297 - 257) / 2.0);
}

// ---- keys, with the focus on the canvas and in a field inside the designer ----

class CertificateKeysTest : public CertificatePageTest {
protected:
    // Places a text field inside the designer, so that keys the field does not accept can climb to
    // the designer's own handling. An element is selected in advance because the editing keys act
    // on the selection.
    void SetUp() override
    {
        CertificatePageTest::SetUp();
        field = new QLineEdit(screen->propertiesSlot());
        screen->propertiesSlot()->layout()->addWidget(field);
        field->show();
        n().selectElement(qs("el_qrcode"));
    }
    // Sends one key press to a widget that must really hold the focus. An ASSERT in this helper
    // leaves only the helper, so the calling test goes on after a focus failure, with the failure
    // recorded. As usual in Qt, a key event that the target ignores is passed on to its parents.
    void key(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false)
    {
        target->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), target);
        QKeyEvent press(QEvent::KeyPress, k, mods, QString(), repeat);
        QApplication::sendEvent(target, &press);
    }
    // Owned by the properties slot, its parent, so the fixture does not delete it.
    QLineEdit* field = nullptr;
};

TEST_F(CertificateKeysTest, KeysActOnTheDesignOnlyOutsideTextFields)
{
    const CertificateElement start = element(qs("el_qrcode"));
    key(canvas, Qt::Key_Right, Qt::ShiftModifier);
    // Shift makes the arrow step 5 mm; without it a press moves 1 mm, as the held-arrow test
    // shows.
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).x, start.x + 5);
    // Marked as auto-repeat, so it must change nothing; this also leaves a single step for the
    // undo below.
    key(canvas, Qt::Key_Left, Qt::NoModifier, /*repeat=*/true);
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).x, start.x + 5);
    key(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(element(qs("el_qrcode")), start);
    key(canvas, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).x, start.x + 5);

    field->setText(qs("abc"));
    field->setCursorPosition(3);
    const qsizetype count = n().state().template_.elements.size();
    // The design still has a selected element, so any of these keys reaching the designer would
    // show up as a deletion, a move, a duplicate or an undo.
    key(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), qs("ab")); // the field keeps its own keys
    // The cursor is at the end of the text, so the field has nothing to delete; the element must
    // survive even then.
    key(field, Qt::Key_Delete);
    key(field, Qt::Key_Left);
    key(field, Qt::Key_D, Qt::ControlModifier);
    key(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(n().state().template_.elements.size(), count);
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).x, start.x + 5);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    field->setFocus();
    QApplication::sendEvent(field, &escape);
    EXPECT_FALSE(field->hasFocus());
    // Escape in a field only hands the focus back to the designer and keeps the selection. Pressed
    // on the canvas it clears the selection instead, as the locked-element test shows.
    EXPECT_EQ(QApplication::focusWidget(), screen->designer());
    EXPECT_EQ(selected(), qs("el_qrcode"));
    key(screen->designer(), Qt::Key_Delete);
    EXPECT_EQ(n().state().template_.elements.size(), count - 1);
    key(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(n().state().template_.elements.size(), count);
}

TEST_F(CertificateKeysTest, AHeldArrowOnAZoomedCanvasMovesOnceAndNeverScrolls)
{
    // Designer zoom and view magnification together make the page exceed the viewport both ways,
    // so both bars have a range in which unwanted scrolling would be seen.
    n().zoomIn();
    n().zoomIn();
    canvas->setMagnification(2.5);
    QApplication::processEvents();
    QScrollBar* across = canvas->horizontalScrollBar();
    QScrollBar* down = canvas->verticalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    ASSERT_GT(down->maximum(), 0);
    across->setValue(across->maximum() / 2);
    down->setValue(down->maximum() / 2);
    const int x0 = across->value();
    const int y0 = down->value();
    const CertificateElement start = element(qs("el_qrcode"));
    // One real press followed by ten repeats for each direction; only the real press may move the
    // element, by 1 mm.
    for (const int k : {Qt::Key_Left, Qt::Key_Up}) {
        key(canvas, k);
        for (int i = 0; i < 10; ++i)
            key(canvas, k, Qt::NoModifier, /*repeat=*/true);
    }
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).x, start.x - 1);
    EXPECT_DOUBLE_EQ(element(qs("el_qrcode")).y, start.y - 1);
    // Scroll areas scroll on arrow keys by default, so unchanged bars prove that the canvas
    // swallows the repeats as well.
    EXPECT_EQ(across->value(), x0);
    EXPECT_EQ(down->value(), y0);

    // With nothing selected the arrows do nothing at all.
    n().selectElement(std::nullopt);
    key(canvas, Qt::Key_Right);
    key(canvas, Qt::Key_Down, Qt::NoModifier, /*repeat=*/true);
    EXPECT_EQ(across->value(), x0);
    EXPECT_EQ(down->value(), y0);
}

TEST_F(CertificateKeysTest, LockedElementsIgnoreArrowsButAreDeleted)
{
    n().updateElement(element(qs("el_qrcode")).copyWith({.isLocked = true}));
    const CertificateElement locked = element(qs("el_qrcode"));
    key(canvas, Qt::Key_Up);
    // Locking blocks moving only; the deletion further down still goes through.
    EXPECT_EQ(element(qs("el_qrcode")), locked);
    key(canvas, Qt::Key_Escape);
    EXPECT_TRUE(selected().isEmpty());
    // Escape has just cleared the selection, and Backspace needs one to act on.
    n().selectElement(qs("el_qrcode"));
    key(canvas, Qt::Key_Backspace);
    EXPECT_EQ(n().state().template_.elements.size(), 8);
}

TEST_F(CertificateKeysTest, CtrlSOnThePresetAsksForANameThenSavesAtOnce)
{
    key(canvas, Qt::Key_S, Qt::ControlModifier);
    auto* dialog = test::openDialog<QDialog>("certificateSaveDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), qs("Simpan Template Preset"));
    auto* name = dialog->findChild<QLineEdit*>(qs("templateNameField"));
    // Only spaces, which count as an empty name once trimmed.
    name->setText(qs("   "));
    QTest::mouseClick(dialog->findChild<QPushButton*>(qs("saveButton")), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible()); // an empty name keeps it open
    const QString presetId = n().state().template_.id;
    name->setText(qs(" Wisuda 2026 "));
    QTest::mouseClick(dialog->findChild<QPushButton*>(qs("saveButton")), Qt::LeftButton);
    // Waited for, since the dialog may close only after the save has finished.
    ASSERT_TRUE(test::waitUntil([&] { return !test::openDialog<QDialog>("certificateSaveDialog"); }));
    EXPECT_EQ(n().state().template_.name, qs("Wisuda 2026"));
    // Saving a preset under a name creates a template with its own id, so the preset itself is not
    // overwritten.
    EXPECT_NE(n().state().template_.id, presetId);
    EXPECT_FALSE(n().state().isPreset);
    ASSERT_EQ(n().state().savedTemplates.size(), 1);

    // The closed dialog had taken the activation; without an active window the canvas could not
    // get the focus that key() asserts.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    key(canvas, Qt::Key_S, Qt::ControlModifier);
    // The design is no longer a preset and has a name, so the second save asks nothing.
    EXPECT_EQ(test::openDialog<QDialog>("certificateSaveDialog"), nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* notice = window()->findChild<QLabel*>(qs("noticeText"));
        return notice && notice->text() == qs("Template \"Wisuda 2026\" berhasil disimpan!");
    }));
}

TEST_F(CertificateKeysTest, CtrlSReportsAFailedWriteInRed)
{
    // Saved once beforehand, so the later Ctrl+S goes straight to the write instead of opening the
    // name dialog.
    ASSERT_TRUE(test::await(n().saveTemplateAs(qs("Wisuda"))));
    // A full copy, to show that a failed save leaves the design and its preset flag as they were.
    const CertificateDesignerState before = n().state();
    // The store's folder becomes a file: the next write fails.
    ASSERT_TRUE(QDir(dataDir()).removeRecursively());
    {
        // The inner block closes the file before the save runs; its path stays occupied, so the
        // folder cannot be created there again.
        QFile blocker(dataDir());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    key(canvas, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(test::openDialog<QDialog>("certificateSaveDialog"), nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* notice = window()->findChild<QLabel*>(qs("noticeText"));
        return notice && notice->text() == qs("Gagal menyimpan template \"Wisuda\"");
    }));
    EXPECT_EQ(n().state().template_, before.template_);
    EXPECT_EQ(n().state().isPreset, before.isPreset);
}

TEST_F(CertificatePageTest, WheelZoomsTheViewOnlyWithinItsRange)
{
    const double zoom = n().state().zoomLevel;
    const QPoint at = canvas->viewport()->rect().center();
    // Sends a vertical wheel turn to the viewport, where a QGraphicsView receives its mouse and
    // wheel input.
    const auto wheel = [&](int angle) {
        QWheelEvent event(QPointF(at), QPointF(canvas->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas->viewport(), &event);
    };
    wheel(120); // away from the user: closer
    // One turn of 120 multiplies the magnification by e to the power 0.25, about 1.284.
    EXPECT_NEAR(canvas->magnification(), std::exp(50.0 / 200), 1e-9);
    // Far more turning than the range needs, so the value must rest exactly on its limit; the same
    // is done downwards.
    for (int i = 0; i < 40; ++i)
        wheel(1200);
    EXPECT_DOUBLE_EQ(canvas->magnification(), 2.5);
    for (int i = 0; i < 40; ++i)
        wheel(-1200);
    EXPECT_DOUBLE_EQ(canvas->magnification(), 0.6);
    EXPECT_EQ(n().state().zoomLevel, zoom);
    // The designer's zoom changes s, not the view's own magnification.
    n().zoomIn();
    // The two zooms are independent factors: the designer's level multiplies the fit scale, while
    // the magnification reached by the wheel stays at 0.6.
    EXPECT_DOUBLE_EQ(canvas->scale(), canvas->fitScale() * n().state().zoomLevel);
    EXPECT_DOUBLE_EQ(canvas->magnification(), 0.6);
}

TEST_F(CertificatePageTest, RenameTakesATrimmedNameWithoutAnUndoStep)
{
    const qsizetype undo = n().state().undoStack.size();
    QTest::mouseClick(screen->findChild<QPushButton*>(qs("templateNameChip")), Qt::LeftButton);
    auto* dialog = test::openDialog<QDialog>("certificateRenameDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), qs("Ubah Nama Template"));
    dialog->findChild<QLineEdit*>(qs("templateNameField"))->setText(qs("    "));
    QTest::mouseClick(dialog->findChild<QPushButton*>(qs("saveButton")), Qt::LeftButton);
    // Unlike the save dialog, which stays open, a blank name here closes the dialog and keeps the
    // old name.
    ASSERT_TRUE(test::waitUntil([] { return !test::openDialog<QDialog>("certificateRenameDialog"); }));
    EXPECT_EQ(n().state().template_.name, qs("Modern Emerald Minimalist"));

    // Esc closes it too, with nothing changed.
    QTest::mouseClick(screen->findChild<QPushButton*>(qs("templateNameChip")), Qt::LeftButton);
    dialog = test::openDialog<QDialog>("certificateRenameDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(qs("templateNameField"))->setText(qs("Lain"));
    QTest::keyClick(dialog->findChild<QLineEdit*>(qs("templateNameField")), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !test::openDialog<QDialog>("certificateRenameDialog"); }));
    EXPECT_EQ(n().state().template_.name, qs("Modern Emerald Minimalist"));

    QTest::mouseClick(screen->findChild<QPushButton*>(qs("templateNameChip")), Qt::LeftButton);
    dialog = test::openDialog<QDialog>("certificateRenameDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(qs("templateNameField"))->setText(qs("  Seminar  "));
    QTest::mouseClick(dialog->findChild<QPushButton*>(qs("saveButton")), Qt::LeftButton);
    // Read straight after the click without waiting, so the rename has to take effect within the
    // click itself.
    EXPECT_EQ(n().state().template_.name, qs("Seminar"));
    EXPECT_EQ(n().state().undoStack.size(), undo);
    EXPECT_EQ(screen->findChild<QPushButton*>(qs("templateNameChip"))->toolTip(), qs("Seminar"));
}

TEST_F(CertificatePageTest, ModeSwitchShowsTheGeneratorWithTheWorkspaceNotice)
{
    QTest::mouseClick(screen->findChild<QToolButton*>(qs("modeGenerator")), Qt::LeftButton);
    EXPECT_EQ(n().state().activeTab, 1);
    EXPECT_EQ(screen->findChild<QStackedWidget*>(qs("certificateBody"))->currentWidget(), screen->generator());
    auto* notice = screen->findChild<QWidget*>(qs("noSheetNotice"));
    ASSERT_TRUE(notice->isVisible());
    QTest::mouseClick(screen->findChild<QPushButton*>(qs("openFileMenuButton")), Qt::LeftButton);
    // Exactly one request, for index 0; a second navigation would make the list longer and fail
    // too.
    EXPECT_EQ(navigated, QList<int>{0});
    // Keys do nothing to the design while the generator shows.
    const qsizetype count = n().state().template_.elements.size();
    // Gives Delete something it could remove; without a selection the unchanged count would prove
    // nothing.
    n().selectElement(qs("el_title"));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Sent to the mode button, which lies outside the hidden designer, so an ignored key climbs
    // through the page's own widgets.
    QApplication::sendEvent(screen->findChild<QToolButton*>(qs("modeGenerator")), &del);
    EXPECT_EQ(n().state().template_.elements.size(), count);
    QTest::mouseClick(screen->findChild<QToolButton*>(qs("modeDesigner")), Qt::LeftButton);
    EXPECT_EQ(n().state().activeTab, 0);
    // Switching back also returns the focus, so that editing keys work without a click on the
    // canvas first.
    EXPECT_EQ(QApplication::focusWidget(), screen->designer());
}

} // namespace
} // namespace vorda
