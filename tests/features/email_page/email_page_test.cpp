// The Email page driven as a user would: choosers, composer, dialogs, presets,
// preview and log.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/localization/language_notifier.h"
#include "email_page_support.h"
#include "features/email/widgets/tracked_text_field.h"

namespace vorda {
namespace {

using test::EmailPage;

// Four rows used throughout: Citra has no address, so three are ready to send, and only Budi has
// the status BELUM. The columns Nama, Email, ID and Status have the indices 0 to 3, which the
// tests use when choosing from lists.
const QByteArray kContacts = "Nama,Email,ID,Status\n"
                             "Ani,ani@contoh.id,1,LUNAS\n"
                             "Budi,budi@contoh.id,2,BELUM\n"
                             "Citra,,3,LUNAS\n"
                             "Dedi,dedi@contoh.id,4,LUNAS\n";

// Loads the contacts into the workspace and chooses them through the top bar.
void chooseContacts(EmailPage& page, const QString& path)
{
    // Only makes the file available; the choice itself goes through the combo box as a user's
    // would. A failed ASSERT in here ends this helper and not the calling test.
    test::await(workspaceFilesProvider(*page.scope).addFiles({path}));
    auto* files = page.find<QComboBox>("emailFileCombo");
    ASSERT_TRUE(files && files->isVisible());
    test::chooseInCombo(files, 0);
    // The table is read asynchronously after the click, so the state is polled before the page is
    // refreshed.
    ASSERT_TRUE(test::waitUntil([&] { return page.state().currentTableData.has_value(); }));
    page.screen->refreshNow();
}

// Follows the top bar from an empty workspace to a chosen column and checks at each step which
// choosers are shown and enabled.
TEST(EmailPageSource, FileSheetAndColumnChoosersFollowTheWorkspace)
{
    EmailPage page;
    // page.find refreshes the screen before it looks, so visibility read through it matches the
    // current state.
    EXPECT_TRUE(page.find<QPushButton>("emailPickFile")->isVisible());
    EXPECT_FALSE(page.find<QComboBox>("emailFileCombo")->isVisible());

    const QString path = page.data.write(QStringLiteral("kontak.csv"), kContacts);
    // Scripts the answer of the file picker, so the click below opens no real dialog.
    page.desktop.dialogs->nextFiles = {path};
    QTest::mouseClick(page.find<QPushButton>("emailPickFile"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return workspaceFilesProvider(*page.scope).state().hasFiles(); }));
    auto* files = page.find<QComboBox>("emailFileCombo");
    EXPECT_TRUE(files->isVisible());
    // Adding a file does not choose it. With no current entry the sheet chooser stays disabled and
    // the editor button hidden.
    EXPECT_EQ(files->currentIndex(), -1);
    EXPECT_FALSE(page.find<QComboBox>("emailSheetCombo")->isEnabled());
    EXPECT_FALSE(page.find<QPushButton>("emailEditorButton")->isVisible());

    test::chooseInCombo(files, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !page.state().recipients.isEmpty(); }));
    auto* sheets = page.find<QComboBox>("emailSheetCombo");
    EXPECT_TRUE(sheets->isEnabled());
    EXPECT_EQ(sheets->currentIndex(), 0);
    EXPECT_TRUE(page.find<QPushButton>("emailEditorButton")->isVisible());
    auto* column = page.find<QComboBox>("emailColumnCombo");
    ASSERT_TRUE(column->isVisible());
    // The address column is picked by the page itself; the combo puts a marker before the column
    // name.
    EXPECT_EQ(column->currentText(), QStringLiteral("@  Email"));
    EXPECT_EQ(page.state().selectedSource->headerRow, 1);

    // Choosing another column rebuilds the recipients with it.
    test::chooseInCombo(column, 0);
    EXPECT_EQ(page.state().selectedEmailColumn, QStringLiteral("Nama"));
    // With Nama as the address column the first address would be "Ani", which is not valid, so the
    // row is skipped.
    EXPECT_EQ(page.state().recipients.first().status, EmailSendStatus::skipped);

    // The action deck counts every row that is not skipped.
    test::chooseInCombo(column, 1);
    // Back on Email, three of the four rows count: Ani, Budi and Dedi. Citra is skipped for the
    // empty address.
    EXPECT_EQ(page.find<QLabel>("emailReadyCount")->text(), stringsProvider(*page.scope).readyToSendCount(3));
}

// Switches from a file with title rows to a plain one and back, so a header row carried over from
// the previous choice would show up.
TEST(EmailPageSource, EachChosenFileGetsTheHeaderRowOfItsOwnDetection)
{
    EmailPage page;
    // A title and a blank row stand above the header, which puts the header in row 3.
    const QString banner = page.data.write(QStringLiteral("laporan.csv"),
                                           "LAPORAN PELANGGAN MARET,,,\n,,,\n" + kContacts);
    const QString plain = page.data.write(QStringLiteral("kontak.csv"), kContacts);
    test::await(workspaceFilesProvider(*page.scope).addFiles({banner, plain}));
    auto* files = page.find<QComboBox>("emailFileCombo");
    page.screen->refreshNow();
    ASSERT_TRUE(files && files->isVisible());

    // The title rows are found and skipped without the user asking.
    test::chooseInCombo(files, 0);
    // Waits for both the header row and the columns, since a new row number alone does not show
    // that the table was read with it.
    ASSERT_TRUE(test::waitUntil([&] {
        return page.state().selectedSource && page.state().selectedSource->headerRow > 1
               && page.state().availableColumns.contains(QStringLiteral("Email"));
    }, 5000));
    const int detected = page.state().selectedSource->headerRow;
    // The header row field must show the detected value too, not just the state.
    EXPECT_EQ(page.screen->headerRowText(), QString::number(detected));
    page.screen->refreshNow();
    // Once the detected row is in use there is nothing left to advise, so the notice stays away.
    EXPECT_FALSE(page.find<QFrame>("emailHeaderNotice")->isVisibleTo(page.screen.get()));

    // The next file does not inherit row 3.
    test::chooseInCombo(files, 1);
    ASSERT_TRUE(test::waitUntil([&] {
        return page.state().selectedSource->fileName == QStringLiteral("kontak.csv")
               && page.state().availableColumns.contains(QStringLiteral("Email"));
    }));
    // The columns are already there; the short wait gives a late change of the header row a chance
    // to show before it is checked.
    QTest::qWait(50);
    EXPECT_EQ(page.state().selectedSource->headerRow, 1);
    EXPECT_EQ(page.screen->headerRowText(), QStringLiteral("1"));

    // Back to the first file: detected again, not carried from the plain one.
    test::chooseInCombo(files, 0);
    ASSERT_TRUE(test::waitUntil([&] {
        return page.state().selectedSource->fileName == QStringLiteral("laporan.csv")
               && page.state().selectedSource->headerRow == detected;
    }, 5000));
}

// Selecting through the notifier bypasses the chooser, and with it the automatic header row. The
// page then only offers the better row, and the user has to accept it.
TEST(EmailPageSource, HeaderRowNoticeOffersTheDetectedRowForASourceSetElsewhere)
{
    EmailPage page;
    const QString banner = page.data.write(QStringLiteral("laporan.csv"),
                                           "LAPORAN PELANGGAN MARET,,,\n,,,\n" + kContacts);
    test::await(workspaceFilesProvider(*page.scope).addFiles({banner}));
    // A source restored or set by a preset is read as it was stored; the notice only advises.
    test::await(page.notifier().selectSource(
        SheetSourceConfig{.filePath = banner, .fileName = QStringLiteral("laporan.csv"), .sheetName = QStringLiteral("laporan"), .headerRow = 1}));
    auto* notice = page.find<QFrame>("emailHeaderNotice");
    // Detection runs on its own after the selection, so the notice is polled with a refresh in
    // each round.
    ASSERT_TRUE(test::waitUntil([&] {
        page.screen->refreshNow();
        return notice->isVisibleTo(page.screen.get());
    }, 5000));
    // The stored row is still in force while the notice is showing.
    EXPECT_EQ(page.state().selectedSource->headerRow, 1);
    const int detected = page.screen->headerDetection()->headerRow;
    EXPECT_GT(detected, 1);
    auto* use = page.find<QPushButton>("emailHeaderNoticeButton");
    // The button names the row it would switch to, so its text is built from the detected number.
    EXPECT_EQ(use->text(), stringsProvider(*page.scope).useRowAsHeader(detected));
    QTest::mouseClick(use, Qt::LeftButton);
    // The state takes the new row before the table has been read again, hence a second wait for
    // the columns.
    ASSERT_TRUE(test::waitUntil([&] { return page.state().selectedSource->headerRow == detected; }));
    ASSERT_TRUE(test::waitUntil([&] { return page.state().availableColumns.contains(QStringLiteral("Email")); }));
    page.screen->refreshNow();
    EXPECT_FALSE(notice->isVisibleTo(page.screen.get()));
    EXPECT_EQ(page.screen->headerRowText(), QString::number(detected));
}

// Checks two separate things on one page: the editor opens for the chosen sheet, and the delay
// chooser follows values that were not set through it.
TEST(EmailPageSource, EditorButtonOpensTheChosenSheetAndDelayChooserFollowsTheState)
{
    EmailPage page;
    chooseContacts(page, page.data.write(QStringLiteral("kontak.csv"), kContacts));
    QTest::mouseClick(page.find<QPushButton>("emailEditorButton"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([] { return test::openDialog("excelEditorDialog") != nullptr; }));
    test::openDialog("excelEditorDialog")->close();

    auto* delay = page.find<QComboBox>("emailDelayCombo");
    EXPECT_EQ(delay->currentIndex(), 2); // 2 s at start
    page.notifier().setDelaySeconds(30);
    page.screen->refreshNow();
    // 30 seconds is not among the entries, so the chooser shows no selection instead of a wrong
    // one.
    EXPECT_EQ(delay->currentIndex(), -1);
    test::chooseInCombo(delay, 3);
    // Entry 3 stands for 5 seconds: the index is a position in the list, not the number of
    // seconds.
    EXPECT_EQ(page.state().delaySeconds, 5);
}

// The attachment name is worked out per recipient from the pattern, so stepping the preview
// changes the file that is looked for.
TEST(EmailPagePreview, DynamicAttachmentsBandTellsFoundFromMissing)
{
    EmailPage page;
    chooseContacts(page, page.data.write(QStringLiteral("kontak.csv"), kContacts));
    // Only the file for ID 1 exists. The pattern is left at its default of {ID}.pdf, so Ani's is
    // found and Budi's, 2.pdf, is missing.
    page.data.write(QStringLiteral("pdf/1.pdf"), "%PDF");
    page.notifier().updateTemplate({.useDynamicAttachment = true,
                                    .dynamicAttachmentMode = QStringLiteral("pattern"),
                                    .dynamicAttachmentFolder = page.data.file(QStringLiteral("pdf"))});
    auto* band = page.find<QLabel>("emailAttachmentBandText");
    EXPECT_EQ(band->toolTip(), QStringLiteral("📎 Lampiran : 1.pdf (Ada)"));
    // The band's look hangs on this property, so it is checked as well as the text.
    EXPECT_EQ(page.find<QFrame>("emailAttachmentBand")->property("pillState").toString(), QStringLiteral("found"));
    QTest::mouseClick(page.find<QToolButton>("emailPreviewNext"), Qt::LeftButton);
    page.screen->refreshNow();
    EXPECT_EQ(band->toolTip(), QStringLiteral("⚠ Lampiran : 2.pdf (Berkas Tidak Ditemukan)"));
    // The composer shows the folder and pattern fields of pattern mode.
    EXPECT_TRUE(page.find<QWidget>("emailDynamicFolder")->isVisible());
    EXPECT_EQ(page.find<TrackedLineEdit>("emailDynamicFolder")->text(), page.data.file(QStringLiteral("pdf")));
}

// Walks the insert target from body to subject to CC. The target and the cursor together decide
// where a column token goes, and each insert must reach the template in the state too.
TEST(EmailPageComposer, ColumnChipsAndSubjectMenuInsertAtTheCursorOrAtTheEnd)
{
    EmailPage page;
    // The test depends on focus events, which reach the page only while its window is active.
    ASSERT_TRUE(page.windowActive);
    chooseContacts(page, page.data.write(QStringLiteral("kontak.csv"), kContacts));
    auto* subject = page.find<TrackedLineEdit>("emailSubjectField");
    auto* body = page.find<TrackedTextEdit>("emailBodyField");
    // The automatic subject is "Halo {Nama}, Informasi dari Kami"; it is kept to work out the
    // expected texts below.
    const QString automaticSubject = page.state().template_.subject;
    EXPECT_EQ(subject->text(), automaticSubject);

    // The chips share one object name, so the wanted one is found by its column property. Returns
    // null when no chip has that column.
    const auto chip = [&](const QString& column) {
        for (auto* button : page.screen->findChildren<QPushButton*>(QStringLiteral("emailColumnChip")))
            if (button->property("column").toString() == column)
                return button;
        return static_cast<QPushButton*>(nullptr);
    };
    // Body chosen as target before it ever had focus: appended at the very end.
    QTest::mouseClick(page.find<QPushButton>("emailTarget_body"), Qt::LeftButton);
    page.screen->refreshNow();
    const QString bodyBefore = body->toPlainText();
    QTest::mouseClick(chip(QStringLiteral("ID")), Qt::LeftButton);
    EXPECT_EQ(body->toPlainText(), bodyBefore + QStringLiteral("{ID}"));
    // The state must follow the insert at once, as it does for typed text.
    EXPECT_EQ(page.state().template_.body, body->toPlainText());
    EXPECT_EQ(page.screen->activeInsertTarget(), QStringLiteral("body"));

    // A click into the subject makes it the target; the token lands at the cursor.
    ASSERT_TRUE(page.activate());
    subject->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return page.screen->activeInsertTarget() == QStringLiteral("subject"); }));
    // Position 5 lies just after "Halo ", so the token goes in front of {Nama}.
    subject->setCursorPosition(5);
    QTest::mouseClick(chip(QStringLiteral("Status")), Qt::LeftButton);
    // Clicking the chip must not take the target away from the subject.
    EXPECT_EQ(page.screen->activeInsertTarget(), QStringLiteral("subject"));
    EXPECT_EQ(subject->text(), automaticSubject.left(5) + QStringLiteral("{Status}") + automaticSubject.mid(5));
    // {Status} is 8 characters long, so the cursor ends at 13, right after the token, and typing
    // can go on there.
    EXPECT_EQ(subject->cursorPosition(), 5 + 8);

    // The subject's own menu inserts by the same rule.
    subject->setCursorPosition(0);
    // Entry 2 of the menu is the third column, ID.
    test::chooseInNextMenu(2, [&] { QTest::mouseClick(page.find<QToolButton>("emailSubjectInsert"), Qt::LeftButton); });
    EXPECT_TRUE(subject->text().startsWith(QStringLiteral("{ID}Halo"))) << subject->text().toStdString();
    EXPECT_EQ(page.state().template_.subject, subject->text());

    // CC: a separator only when the field holds text, a space counts.
    QTest::mouseClick(page.find<QPushButton>("emailCcToggle"), Qt::LeftButton);
    auto* cc = page.find<TrackedLineEdit>("emailCcField");
    ASSERT_TRUE(cc->isVisible());
    QTest::mouseClick(page.find<QPushButton>("emailTarget_cc"), Qt::LeftButton);
    page.screen->refreshNow();
    QTest::mouseClick(chip(QStringLiteral("Email")), Qt::LeftButton);
    // The field was empty, so the token goes in without a separator.
    EXPECT_EQ(cc->text(), QStringLiteral("{Email}"));
    cc->setWholeText(QStringLiteral(" "));
    // Gives the template the same single space as the field, so the two agree before the next
    // insert.
    page.notifier().updateTemplate({.cc = QStringLiteral(" ")});
    QTest::mouseClick(chip(QStringLiteral("Email")), Qt::LeftButton);
    // The single space counts as text, so a comma, a space and the token follow it.
    EXPECT_EQ(cc->text(), QStringLiteral(" , {Email}"));
    // Hiding CC keeps it the target and shows the active badge.
    QTest::mouseClick(page.find<QPushButton>("emailCcToggle"), Qt::LeftButton);
    page.screen->refreshNow();
    EXPECT_FALSE(page.find<QPushButton>("emailTarget_cc")->isVisible());
    EXPECT_TRUE(page.find<QLabel>("emailCcActiveBadge")->isVisible());
}

// Covers the three cases of the formatting buttons, which are no earlier focus, a selected word
// and a snippet that wraps nothing, and then the starter texts and the preview tab.
TEST(EmailPageComposer, FormattingButtonsAndStarterTemplates)
{
    EmailPage page;
    auto* body = page.find<TrackedTextEdit>("emailBodyField");
    body->setWholeText(QStringLiteral("Halo dunia"));
    // HTML is switched off here so that the first formatting click can be seen to turn it on.
    page.notifier().updateTemplate({.body = body->toPlainText(), .isHtml = false});
    page.screen->refreshNow();
    ASSERT_FALSE(page.find<QCheckBox>("emailHtmlSwitch")->isChecked());

    // Never focused: both tags at the end, the cursor between them.
    QTest::mouseClick(page.find<QToolButton>("formatBold"), Qt::LeftButton);
    EXPECT_EQ(body->toPlainText(), QStringLiteral("Halo dunia<b></b>"));
    // The text is 10 characters and the opening tag 3, so the cursor stands at 13, between the two
    // tags.
    EXPECT_EQ(body->textCursor().position(), 13);
    EXPECT_TRUE(page.state().template_.isHtml);
    EXPECT_TRUE(page.find<QCheckBox>("emailHtmlSwitch")->isChecked());

    // A selected word ends up inside the tags, the cursor after them.
    QTextCursor c = body->textCursor();
    // Positions 5 to 10 select "dunia".
    c.setPosition(5);
    c.setPosition(10, QTextCursor::KeepAnchor);
    body->setTextCursor(c);
    QTest::mouseClick(page.find<QToolButton>("formatItalic"), Qt::LeftButton);
    EXPECT_EQ(body->toPlainText(), QStringLiteral("Halo <i>dunia</i><b></b>"));
    // 5 characters before the word, 3 for the opening tag, 5 for the word and 4 for the closing
    // tag make 17.
    EXPECT_EQ(body->textCursor().position(), 17);

    // The table snippet goes before a selected word, which stays.
    c = body->textCursor();
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    body->setTextCursor(c);
    QTest::mouseClick(page.find<QToolButton>("formatTable"), Qt::LeftButton);
    // Entry 7 is the table snippet. Its text is taken from the screen's own list, so a changed
    // snippet does not break the test.
    const QString table = EmailScreen::formatSnippets()[7].before;
    EXPECT_TRUE(body->toPlainText().startsWith(table + QStringLiteral("Halo")));
    // The cursor goes after the kept word, 4 characters past the end of the table.
    EXPECT_EQ(body->textCursor().position(), table.size() + 4);
    EXPECT_EQ(page.state().template_.body, body->toPlainText());

    // A starter replaces the body, keeps the subject, and the next snippet appends.
    const QString subject = page.state().template_.subject;
    test::chooseInNextMenu(1, [&] { QTest::mouseClick(page.find<QToolButton>("emailStarterButton"), Qt::LeftButton); });
    const QString invoice = EmailScreen::starterTemplateText(QStringLiteral("invoice"));
    // Counting line breaks guards the multi-line starter text against a line lost or added in an
    // edit.
    EXPECT_EQ(invoice.count(QLatin1Char('\n')), 27);
    EXPECT_EQ(body->toPlainText(), invoice);
    EXPECT_EQ(page.state().template_.body, invoice);
    EXPECT_EQ(page.state().template_.subject, subject);
    QTest::mouseClick(page.find<QToolButton>("formatBreak"), Qt::LeftButton);
    // Replacing the body resets the cursor rule, so the next snippet goes to the very end and not
    // to an old position.
    EXPECT_EQ(body->toPlainText(), invoice + QStringLiteral("<br/>\n"));
    EXPECT_EQ(EmailScreen::starterTemplateText(QStringLiteral("formal")).count(QLatin1Char('\n')), 14);
    EXPECT_EQ(EmailScreen::starterTemplateText(QStringLiteral("announcement")).count(QLatin1Char('\n')), 16);

    // The preview tab renders the typed text; blank text shows the hint.
    QTest::mouseClick(page.find<QPushButton>("emailBodyPreviewTab"), Qt::LeftButton);
    EXPECT_TRUE(page.find<QWidget>("emailBodyPreview")->isVisible());
    // The format bar belongs to the editor tab and is hidden while the rendered text is shown.
    EXPECT_FALSE(page.find<QWidget>("emailFormatBar")->isVisible());
    // Spaces and line breaks alone count as blank, so the hint appears.
    body->setWholeText(QStringLiteral("  \n "));
    page.screen->refreshNow();
    EXPECT_TRUE(page.find<QLabel>("emailBodyPreviewEmpty")->isVisible());
}

// Attachments are compared by path, both within one pick and against those already in the list,
// and the order of the first pick is kept.
TEST(EmailPageAttachments, PickedFilesAddOnceAndChipsRemoveThem)
{
    EmailPage page;
    const QString a = page.data.write(QStringLiteral("a.pdf"), "a");
    const QString b = page.data.write(QStringLiteral("b.pdf"), "b");
    // The same file appears twice in one pick; only two paths may come out of it.
    page.desktop.dialogs->nextFiles = {a, b, a};
    QTest::mouseClick(page.find<QPushButton>("emailAddAttachment"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page.state().template_.attachmentPaths.size() == 2; }));
    page.desktop.dialogs->nextFiles = {b};
    QTest::mouseClick(page.find<QPushButton>("emailAddAttachment"), Qt::LeftButton);
    // Nothing should change this time, so there is no condition to wait for; the short wait gives
    // a wrong addition time to show.
    QTest::qWait(50);
    EXPECT_EQ(page.state().template_.attachmentPaths, (QStringList{a, b}));
    EXPECT_EQ(page.find<QLabel>("emailAttachmentInfo")->text(), stringsProvider(*page.scope).attachmentsAttachedForAll(2));
    // find returns the first button with this name, which belongs to a.pdf, so b.pdf is the one
    // that stays.
    auto* remove = page.find<QToolButton>("emailAttachmentRemove");
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(page.state().template_.attachmentPaths, QStringList{b});
}

// Both dialogs write to the state while they are open, so the test checks state and pills after
// single steps and not just after the dialogs close.
TEST(EmailPageSettings, FilterAndWritebackDialogsDriveThePills)
{
    EmailPage page;
    chooseContacts(page, page.data.write(QStringLiteral("kontak.csv"), kContacts));
    QTest::mouseClick(page.find<QPushButton>("emailFilterPill"), Qt::LeftButton);
    auto* dialog = test::openDialog("emailFilterDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox*>(QStringLiteral("emailFilterEnable"))->click();
    // Entry 3 is the Status column, the last of the four.
    test::chooseInCombo(dialog->findChild<QComboBox*>(QStringLiteral("emailFilterColumn")), 3);
    auto* value = dialog->findChild<QLineEdit*>(QStringLiteral("emailFilterValue"));
    ASSERT_TRUE(value->isVisible());
    QTest::keyClicks(value, QStringLiteral("LUNAS"));
    // The value takes effect as it is typed, before the save button is clicked.
    EXPECT_EQ(page.state().rowFilter.targetValue, QStringLiteral("LUNAS"));
    // Budi has the status BELUM, so the filter for LUNAS skips the row although its address is
    // valid.
    EXPECT_EQ(page.state().recipients[1].status, EmailSendStatus::skipped);
    // isEmpty hides the value but keeps it.
    test::chooseInCombo(dialog->findChild<QComboBox*>(QStringLiteral("emailFilterOperator")), 9);
    EXPECT_FALSE(value->isVisible());
    EXPECT_EQ(page.state().rowFilter.targetValue, QStringLiteral("LUNAS"));
    // Back to the first operator, equals, which needs the value that was kept.
    test::chooseInCombo(dialog->findChild<QComboBox*>(QStringLiteral("emailFilterOperator")), 0);
    dialog->findChild<QPushButton*>(QStringLiteral("emailFilterSave"))->click();
    const AppStrings s = stringsProvider(*page.scope);
    EXPECT_EQ(page.find<QPushButton>("emailFilterPill")->text(),
              QStringLiteral("⏷ ") + s.filterPillActive(QStringLiteral("Status Sama dengan (==) LUNAS")));

    QTest::mouseClick(page.find<QPushButton>("emailWritebackPill"), Qt::LeftButton);
    dialog = test::openDialog("emailWritebackDialog");
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("emailWritebackName"));
    // Selects the default name so that typing replaces it.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Hasil"));
    // Off and on again keeps the typed name.
    dialog->findChild<QCheckBox*>(QStringLiteral("emailWritebackEnable"))->click();
    EXPECT_EQ(page.find<QPushButton>("emailWritebackPill")->text(), QStringLiteral("✎ ") + s.statusPillInactive());
    dialog->findChild<QCheckBox*>(QStringLiteral("emailWritebackEnable"))->click();
    // If switching off cleared the name, the default would be back here.
    EXPECT_EQ(page.state().writebackConfig.newColumnName, QStringLiteral("Hasil"));
    dialog->findChild<QPushButton*>(QStringLiteral("emailWritebackExistingMode"))->click();
    auto* existing = dialog->findChild<QComboBox*>(QStringLiteral("emailWritebackExisting"));
    ASSERT_TRUE(existing->isVisible());
    // Entry 3 is again Status, so the pill now names an existing column instead of a new one.
    test::chooseInCombo(existing, 3);
    EXPECT_EQ(page.find<QPushButton>("emailWritebackPill")->text(), QStringLiteral("✎ ") + s.statusPillActive(QStringLiteral("Status")));
    dialog->close();
}

// Takes one preset through its life: saved from the menu, applied over an edited field, deleted in
// the manager, and followed by a reset. The presets menu has the manager at entry 0, save at 1 and
// reset at 2.
TEST(EmailPagePresets, SaveApplyAndDeleteWithForcedSync)
{
    EmailPage page;
    auto* subject = page.find<TrackedLineEdit>("emailSubjectField");
    subject->setFocus();
    subject->selectAll();
    // Typed key by key, so the text reaches the state through the field's own edit handling.
    QTest::keyClicks(subject, QStringLiteral("Tagihan {Nama}"));
    ASSERT_EQ(page.state().template_.subject, QStringLiteral("Tagihan {Nama}"));

    test::chooseInNextMenu(1, [&] { QTest::mouseClick(page.find<QToolButton>("emailPresetsButton"), Qt::LeftButton); });
    auto* save = test::openDialog("emailSaveDraftDialog");
    ASSERT_NE(save, nullptr);
    auto* name = save->findChild<QLineEdit*>(QStringLiteral("emailSaveDraftName"));
    // The current subject is offered as the name.
    EXPECT_EQ(name->text(), QStringLiteral("Tagihan {Nama}"));
    // Enter does not save; a blank name does nothing.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(save->isVisible());
    name->setText(QStringLiteral("   "));
    save->findChild<QPushButton*>(QStringLiteral("emailSaveDraftSave"))->click();
    // A name made of spaces counts as blank: the dialog stays open and nothing is saved.
    EXPECT_TRUE(save->isVisible());
    name->setText(QStringLiteral("Tagihan Bulanan"));
    save->findChild<QPushButton*>(QStringLiteral("emailSaveDraftSave"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return page.state().drafts.size() == 1; }));
    // The preset can be in the state before the dialog has closed, so the closing is waited for on
    // its own.
    EXPECT_TRUE(test::waitUntil([&] { return !test::openDialog("emailSaveDraftDialog"); }));
    const AppStrings s = stringsProvider(*page.scope);
    // The toolbar button shows the name of the active preset.
    EXPECT_TRUE(page.find<QToolButton>("emailPresetsButton")->text().contains(QStringLiteral("Tagihan Bulanan")));

    // Edit, then apply the preset: the field is overwritten from the state.
    subject->selectAll();
    QTest::keyClicks(subject, QStringLiteral("Lain"));
    test::chooseInNextMenu(0, [&] { QTest::mouseClick(page.find<QToolButton>("emailPresetsButton"), Qt::LeftButton); });
    auto* manager = test::openDialog("emailDraftsDialog");
    ASSERT_NE(manager, nullptr);
    // Editing the subject does not detach the preset; it is still marked as active.
    EXPECT_NE(manager->findChild<QLabel*>(QStringLiteral("emailDraftActiveBadge")), nullptr);
    manager->findChild<QPushButton*>(QStringLiteral("emailDraftUse"))->click();
    // The field was edited by the user and still has to take the preset's text, so applying must
    // overwrite what was typed.
    ASSERT_TRUE(test::waitUntil([&] { return subject->text() == QStringLiteral("Tagihan {Nama}"); }));
    EXPECT_TRUE(test::waitUntil([&] { return !test::openDialog("emailDraftsDialog"); }));

    // Delete from the manager: the toolbar falls back.
    test::chooseInNextMenu(0, [&] { QTest::mouseClick(page.find<QToolButton>("emailPresetsButton"), Qt::LeftButton); });
    manager = test::openDialog("emailDraftsDialog");
    ASSERT_NE(manager, nullptr);
    manager->findChild<QToolButton*>(QStringLiteral("emailDraftDelete"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return page.state().drafts.isEmpty(); }));
    // The manager stays open and rebuilds its content, so the empty title is looked up again in
    // each round.
    EXPECT_TRUE(test::waitUntil(
        [&] { return manager->findChild<QLabel*>(QStringLiteral("emailDraftsEmptyTitle")) != nullptr; }));
    // Qt reads a single & in a button text as the mark of a shortcut key, so a visible one is
    // stored doubled.
    EXPECT_TRUE(page.find<QToolButton>("emailPresetsButton")
                    ->text()
                    .contains(QString(s.templatesAndPresets()).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    manager->close();

    // Reset: default texts back in the fields.
    test::chooseInNextMenu(2, [&] { QTest::mouseClick(page.find<QToolButton>("emailPresetsButton"), Qt::LeftButton); });
    auto* reset = test::openDialog("emailResetDialog");
    ASSERT_NE(reset, nullptr);
    reset->findChild<QPushButton*>(QStringLiteral("emailResetConfirm"))->click();
    EXPECT_EQ(subject->text(), EmailTemplate::defaultSubject);
    // The reset reaches the attachment pattern too, not only the message texts.
    EXPECT_EQ(page.find<TrackedLineEdit>("emailDynamicPattern")->text(), QStringLiteral("{ID}.pdf"));
}

// Uses the same four rows for both tabs: stepping shows each recipient's own message, and the log
// lists all the rows and can be searched.
TEST(EmailPagePreview, StepsThroughRowsAndSearchesTheLog)
{
    EmailPage page;
    chooseContacts(page, page.data.write(QStringLiteral("kontak.csv"), kContacts));
    const AppStrings s = stringsProvider(*page.scope);
    // Starts at the first of four recipients. A skipped row is counted and can be stepped to like
    // any other.
    EXPECT_EQ(page.find<QLabel>("emailPreviewCounter")->text(), s.recipientCount(1, 4));
    EXPECT_FALSE(page.find<QToolButton>("emailPreviewPrev")->isEnabled());
    EXPECT_EQ(page.find<QLabel>("emailPreviewToValue")->text(), QStringLiteral("ani@contoh.id"));
    // The preview fills in the row's values, so {Nama} reads Ani here.
    EXPECT_EQ(page.find<QLabel>("emailPreviewSubjectValue")->text(), QStringLiteral("Halo Ani, Informasi dari Kami"));
    QTest::mouseClick(page.find<QToolButton>("emailPreviewNext"), Qt::LeftButton);
    // The second click leads from Budi to Citra, the row without an address.
    QTest::mouseClick(page.find<QToolButton>("emailPreviewNext"), Qt::LeftButton);
    // Row 3 is skipped for its empty address: the amber note, an empty To.
    EXPECT_TRUE(page.find<QFrame>("emailSkipBox")->isVisible());
    EXPECT_EQ(page.find<QLabel>("emailSkipText")->text(), QStringLiteral("Alamat email kosong"));
    EXPECT_EQ(page.find<QLabel>("emailPreviewToValue")->text(), QString());
    QTest::mouseClick(page.find<QToolButton>("emailPreviewLast"), Qt::LeftButton);
    // At the last row only the way back is open, the mirror of the first row above.
    EXPECT_FALSE(page.find<QToolButton>("emailPreviewNext")->isEnabled());
    EXPECT_TRUE(page.find<QToolButton>("emailPreviewFirst")->isEnabled());
    // The sender line asks for settings while no sender address is set.
    EXPECT_EQ(page.find<QLabel>("emailPreviewFromValue")->text(), QStringLiteral("(Atur di Setting SMTP)"));

    QTest::mouseClick(page.find<QPushButton>("emailLogTab"), Qt::LeftButton);
    // The tab label counts all four rows, the skipped one included.
    EXPECT_EQ(page.find<QPushButton>("emailLogTab")->text(), QStringLiteral("☰  ") + s.logTabLabel(4));
    auto* list = page.find<QListView>("emailLogList");
    EXPECT_EQ(list->model()->rowCount(), 4);
    // Capital letters must still find the lower-case address, so the search ignores case.
    QTest::keyClicks(page.find<QLineEdit>("emailLogSearch"), QStringLiteral("BUDI"));
    page.screen->refreshNow();
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("budi@contoh.id"));
    // The leading space is part of the search text and is not trimmed, so nothing matches and the
    // empty note appears.
    page.find<QLineEdit>("emailLogSearch")->setText(QStringLiteral(" budi"));
    page.screen->refreshNow();
    EXPECT_TRUE(page.find<QLabel>("emailNoLogs")->isVisible());

    // The panel hides with its action deck and comes back on the same tab.
    QTest::mouseClick(page.find<QToolButton>("emailHidePanel"), Qt::LeftButton);
    // The start button sits on the panel, so hiding the panel hides it too.
    EXPECT_FALSE(page.find<QPushButton>("emailStartButton")->isVisible());
    QTest::mouseClick(page.find<QPushButton>("emailPreviewToggle"), Qt::LeftButton);
    // The search still matches nothing, so either the list or its empty note may be showing; both
    // belong to the log tab.
    EXPECT_TRUE(page.find<QListView>("emailLogList")->isVisible() || page.find<QLabel>("emailNoLogs")->isVisible());
}

// Opens the SMTP dialog twice per language, first with a credential store that accepts writes and
// then with one that refuses them. The note must follow the state of the store at the time the
// dialog opens.
TEST(EmailPageSmtp, WithoutAKeyringTheDialogSaysThePasswordLastsOnlyUntilVordaCloses)
{
    for (const AppLanguage language : {AppLanguage::id, AppLanguage::en}) {
        EmailPage page;
        test::await(languageProvider(*page.scope).setLanguage(language));
        page.screen->refreshNow();
        // Uses EXPECT and returns null on failure, because an ASSERT cannot be used in a function
        // that returns a value; the caller then asserts on the pointer.
        const auto openedNote = [&]() -> QLabel* {
            QTest::mouseClick(page.find<QPushButton>("emailSmtpButton"), Qt::LeftButton);
            QDialog* dialog = test::openDialog("emailSmtpDialog");
            EXPECT_NE(dialog, nullptr);
            return dialog ? dialog->findChild<QLabel*>(QStringLiteral("emailSmtpPasswordNote")) : nullptr;
        };
        // A store that keeps the password: nothing to say.
        QLabel* note = openedNote();
        ASSERT_NE(note, nullptr);
        // The label exists in either case and is only hidden, so its visibility is checked and not
        // its presence.
        EXPECT_FALSE(note->isVisibleTo(note->window()));
        note->window()->close();
        // Lets the closed dialog finish before the next one is opened and looked up by the same
        // name.
        QTest::qWait(20);

        // No store answers: the note sits under the password field, in the page's language.
        page.credentials->setFailWrites(true);
        note = openedNote();
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisibleTo(note->window()));
        EXPECT_EQ(note->text(), AppStrings(language).smtpPasswordSessionOnlyNote());
        auto* password = note->window()->findChild<QLineEdit*>(QStringLiteral("emailSmtpPassword"));
        ASSERT_NE(password, nullptr);
        // Both positions are mapped to the dialog, since the two widgets may have different
        // parents. A larger y lies further down.
        EXPECT_GT(note->mapTo(note->window(), QPoint(0, 0)).y(), password->mapTo(password->window(), QPoint(0, 0)).y());
        note->window()->close();
        QTest::qWait(20);
    }
}

// Goes through the SMTP dialog in one sitting: presets of the providers, the setup guide, a
// connection test that fails and one that succeeds, and at last where the password was stored.
TEST(EmailPageSmtp, ProviderSwitchGuideAndConnectionTestAgainstLoopback)
{
    test::LoopbackSmtp server;
    if (!server.available)
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    ASSERT_NE(server.port, 0) << server.error.toStdString();
    // The page is given the server's own CA file, so the certificate of the loopback server can be
    // verified.
    EmailPage page(server.caFile);
    QTest::mouseClick(page.find<QPushButton>("emailSmtpButton"), Qt::LeftButton);
    auto* dialog = test::openDialog("emailSmtpDialog");
    ASSERT_NE(dialog, nullptr);
    const auto field = [&](const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); };
    auto* provider = dialog->findChild<QComboBox*>(QStringLiteral("emailSmtpProvider"));
    // Typed before the provider is changed, to show below that a switch keeps the user name.
    QTest::keyClicks(field("emailSmtpUsername"), QStringLiteral("tester"));
    // Entry 3 is the custom server, which clears the host and sets port 587. Entry 0 is Gmail,
    // with its fixed host and port 465.
    test::chooseInCombo(provider, 3);
    EXPECT_EQ(field("emailSmtpHost")->text(), QString());
    EXPECT_EQ(field("emailSmtpPort")->text(), QStringLiteral("587"));
    test::chooseInCombo(provider, 0);
    EXPECT_EQ(field("emailSmtpHost")->text(), EmailService::gmailHost);
    EXPECT_EQ(field("emailSmtpPort")->text(), QStringLiteral("465"));
    EXPECT_EQ(field("emailSmtpUsername")->text(), QStringLiteral("tester"));

    // The guide of the chosen provider opens its links through the opener only.
    dialog->findChild<QPushButton*>(QStringLiteral("emailSmtpGuideButton"))->click();
    auto* guide = test::openDialog("emailGuideDialog");
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->findChildren<QLabel*>(QStringLiteral("emailGuideNumber")).size(), 5);
    // Makes the opener report failure. It still records the address, so the click can be checked
    // without starting a browser.
    page.openerAnswer = false;
    guide->findChild<QPushButton*>(QStringLiteral("emailGuideLink"))->click();
    EXPECT_EQ(page.openedUrls.value(0), QUrl(QStringLiteral("https://myaccount.google.com/security")));
    guide->close();

    test::chooseInCombo(provider, 3);
    // The custom server has a guide title and no steps.
    dialog->findChild<QPushButton*>(QStringLiteral("emailSmtpGuideButton"))->click();
    guide = test::openDialog("emailGuideDialog");
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->windowTitle(), QStringLiteral("Panduan Setup SMTP Custom SMTP Server"));
    // The steps are the numbered labels, so a guide without steps has none of them.
    EXPECT_TRUE(guide->findChildren<QLabel*>(QStringLiteral("emailGuideNumber")).isEmpty());
    guide->close();
    QTest::keyClicks(field("emailSmtpHost"), QStringLiteral("127.0.0.1"));
    auto* port = field("emailSmtpPort");
    // Selects the old port so that the keys replace it instead of being added to it.
    port->selectAll();
    QTest::keyClicks(port, QStringLiteral("abc"));
    // Text that is not a number does not reach the settings; the port there reads 465.
    EXPECT_EQ(page.state().smtpConfig.port, 465);
    port->selectAll();
    QTest::keyClicks(port, QString::number(server.port));
    QTest::keyClicks(field("emailSmtpSenderEmail"), QStringLiteral("tester@contoh.id"));
    auto* password = field("emailSmtpPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // A wrong password on purpose, so the server refuses the login and the failure box can be
    // checked.
    QTest::keyClicks(password, QStringLiteral("keliru123"));
    auto* test = dialog->findChild<QPushButton*>(QStringLiteral("emailSmtpTestButton"));
    test->click();
    // Read right after the click, while the test is still running; a wait here could let it finish
    // first.
    page.screen->refreshNow();
    EXPECT_FALSE(test->isEnabled()) << "a second test cannot start while one runs";
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("emailSmtpTestSpinner"))->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return page.state().testConnectionResult.has_value(); }, 30000));
    page.screen->refreshNow();
    auto* result = dialog->findChild<QFrame*>(QStringLiteral("emailSmtpResult"));
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(result->property("pillState").toString(), QStringLiteral("failure"));
    // The message shown for a failed login must not repeat the password that was typed.
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("emailSmtpResultText"))->text().contains(QStringLiteral("keliru123")));

    // Any edit removes the box; the right password gives the green one.
    password->selectAll();
    QTest::keyClicks(password, QStringLiteral("rahasia"));
    page.screen->refreshNow();
    // A result describes the settings it was made with, so it goes as soon as they change.
    EXPECT_FALSE(result->isVisible());
    dialog->findChild<QToolButton*>(QStringLiteral("emailSmtpEye"))->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    test->click();
    // Relies on the edit having cleared the earlier result; a leftover one would end this wait at
    // once.
    ASSERT_TRUE(test::waitUntil([&] { return page.state().testConnectionResult.has_value(); }, 30000));
    page.screen->refreshNow();
    EXPECT_EQ(result->property("pillState").toString(), QStringLiteral("success"));
    // A successful test delivers one real message, and the refused login delivered none.
    EXPECT_EQ(server.received().size(), 1);
    dialog->findChild<QPushButton*>(QStringLiteral("emailSmtpDone"))->click();
    EXPECT_EQ(page.find<QPushButton>("emailSmtpButton")->text(), stringsProvider(*page.scope).smtpReady());
    // The password is in the credential store only. Every edit queued a
    // durable write of the settings before it, which takes a while on a busy disk.
    EXPECT_TRUE(test::waitUntil([&] { return page.credentials->stored() == QStringLiteral("rahasia"); }, 30000));
    // The settings file is written separately from the credential store, so it gets its own wait
    // before its content is searched.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(page.data.file(QStringLiteral("smtp_settings.json"))); }, 30000));
    EXPECT_FALSE(test::readAll(page.data.file(QStringLiteral("smtp_settings.json"))).contains("rahasia"));
}

// Keeps the pointer to the start button across the switch, so the test also shows that the widgets
// are given new texts and not built again.
TEST(EmailPageLanguage, SwitchingLanguageRetitlesThePageInPlace)
{
    EmailPage page;
    auto* start = page.find<QPushButton>("emailStartButton");
    // Indonesian is the language at start. No source is chosen, so the button counts 0 messages.
    EXPECT_TRUE(start->text().contains(AppStrings(AppLanguage::id).startEmailBlastButton(0)));
    test::await(languageProvider(*page.scope).setLanguage(AppLanguage::en));
    page.screen->refreshNow();
    // Expected texts come from a separate English string table and not from the page's own
    // provider.
    const AppStrings en(AppLanguage::en);
    EXPECT_TRUE(start->text().contains(en.startEmailBlastButton(0)));
    EXPECT_EQ(page.find<QLabel>("emailTitle")->text(), en.emailAutomationTitle());
    EXPECT_EQ(page.find<QLabel>("emailNoColumnsHint")->text(),
              QStringLiteral("Select Excel sheet from toolbar above first to view column variables."));
    // Without a source the empty state is on view, and its title has to change with the rest.
    EXPECT_EQ(page.find<QLabel>("emailEmptyTitle")->text(), en.emptyRecipientsTitle());
}

// Plays a restart with two pages, one after the other, over the same data folder. Each page has
// its own in-memory credential store, so only what was saved to the folder can carry over.
TEST(EmailPageRestart, SavedTemplateFilterAndSmtpShowInTheFields)
{
    // Declared outside the block, because the folder has to outlive both pages.
    test::TempDir data;
    {
        EmailPage first({}, data.path());
        first.notifier().updateTemplate({.subject = QStringLiteral("Simpanan {Nama}"), .body = QStringLiteral("Isi lama")});
        first.notifier().setRowFilter({.isEnabled = true, .column = QStringLiteral("Status"), .targetValue = QStringLiteral("LUNAS")});
        first.notifier().updateSmtpConfig(first.state().smtpConfig.copyWith(
            {.providerType = SmtpProviderType::custom, .host = QStringLiteral("mail.contoh.id"), .username = QStringLiteral("u")}));
        // Gives the queued saves time to start; when the block ends, the page's destructor waits
        // for writes still on the thread pool.
        QTest::qWait(300);
    }
    // The constructor waits for the restore to end and refreshes, so the fields can be read
    // straight away.
    EmailPage second({}, data.path());
    EXPECT_EQ(second.find<TrackedLineEdit>("emailSubjectField")->text(), QStringLiteral("Simpanan {Nama}"));
    EXPECT_EQ(second.find<TrackedTextEdit>("emailBodyField")->toPlainText(), QStringLiteral("Isi lama"));
    // The pill names the filter's value, so finding LUNAS there shows that the filter came back
    // enabled.
    EXPECT_TRUE(second.find<QPushButton>("emailFilterPill")->text().contains(QStringLiteral("LUNAS")));
    QTest::mouseClick(second.find<QPushButton>("emailSmtpButton"), Qt::LeftButton);
    auto* dialog = test::openDialog("emailSmtpDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("emailSmtpHost"))->text(), QStringLiteral("mail.contoh.id"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("emailSmtpUsername"))->text(), QStringLiteral("u"));
    dialog->close();
}

// A title row above the header: the first pick detects the header row before
// the automatic message is built; a later header-row change rebuilds the
// automatic texts and drops a filter on a column that is gone, while a
// message the user wrote stays.
TEST(EmailPageSource, HeaderRowChangeRebuildsTheAutomaticMessage)
{
    EmailPage page;
    // One title row stands above the contacts, so the header is in row 2.
    const QString titled = page.data.write(QStringLiteral("newsletter.csv"),
                                           "Daftar Penerima Newsletter Maret 2026,,,\n" + kContacts);
    chooseContacts(page, titled);
    ASSERT_TRUE(test::waitUntil([&] { return page.state().availableColumns.contains(QStringLiteral("Email")); }));
    page.screen->refreshNow();
    EXPECT_EQ(page.state().selectedSource->headerRow, 2);
    // The subject is built from the first real column name, which shows that detection came before
    // the message was written.
    EXPECT_EQ(page.state().template_.subject, QStringLiteral("Halo {Nama}, Informasi dari Kami"));
    EXPECT_TRUE(page.state().template_.body.contains(QStringLiteral("Email: {Email}")));

    // The filter uses Email, a column that is gone as soon as row 1 becomes the header.
    page.notifier().setRowFilter(page.state().rowFilter.copyWith(
        {.isEnabled = true, .column = QStringLiteral("Email"), .targetValue = QStringLiteral("x")}));
    // An attachment does not count as writing the message, so the texts still count as automatic
    // afterwards.
    page.notifier().updateTemplate({.attachmentPaths = QStringList{page.data.write(QStringLiteral("brosur.pdf"), "%PDF")}});
    // The call is not awaited; the wait below watches for the old column to disappear instead.
    page.notifier().selectSource(page.state().selectedSource->copyWith({.headerRow = 1}));
    ASSERT_TRUE(test::waitUntil([&] { return !page.state().availableColumns.contains(QStringLiteral("Email")); }));
    page.screen->refreshNow();
    const EmailTemplate& t = page.state().template_;
    // With the title row as header, its text becomes the first column name and so the placeholder.
    EXPECT_EQ(t.subject, QStringLiteral("Halo {Daftar Penerima Newsletter Maret 2026}, Informasi dari Kami"));
    EXPECT_EQ(t.attachmentPaths.size(), 1); // only the automatic texts are rebuilt
    EXPECT_FALSE(page.state().rowFilter.isEnabled);
    // Switching the filter off is not enough: the name of the lost column must not stay behind
    // either.
    EXPECT_NE(page.state().rowFilter.column, QStringLiteral("Email"));

    // A subject the user wrote is never replaced by a header-row change.
    page.notifier().updateTemplate({.subject = QStringLiteral("Undangan untuk {Nama}")});
    // Brings the Email column back, so a rebuild would be possible here and has to be held back by
    // the user's own subject alone.
    page.notifier().selectSource(page.state().selectedSource->copyWith({.headerRow = 2}));
    ASSERT_TRUE(test::waitUntil([&] { return page.state().availableColumns.contains(QStringLiteral("Email")); }));
    EXPECT_EQ(page.state().template_.subject, QStringLiteral("Undangan untuk {Nama}"));
}

// The custom server's TLS switch: shown for Custom only, set from the port
// when Custom is chosen, changeable, and used by the connection test.
TEST(EmailPageSmtp, CustomServerTlsSwitchReachesAnImplicitTlsServer)
{
    // The second argument starts the server with TLS from the first byte, so a client that begins
    // in plain text and waits for STARTTLS cannot get through.
    test::LoopbackSmtp server(0, true);
    if (!server.available)
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    ASSERT_NE(server.port, 0) << server.error.toStdString();
    EmailPage page(server.caFile);
    QTest::mouseClick(page.find<QPushButton>("emailSmtpButton"), Qt::LeftButton);
    auto* dialog = test::openDialog("emailSmtpDialog");
    ASSERT_NE(dialog, nullptr);
    const auto field = [&](const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); };
    auto* provider = dialog->findChild<QComboBox*>(QStringLiteral("emailSmtpProvider"));
    auto* ssl = dialog->findChild<QCheckBox*>(QStringLiteral("emailSmtpSsl"));
    ASSERT_NE(ssl, nullptr);
    EXPECT_FALSE(ssl->isVisible()); // Gmail at start
    EXPECT_EQ(ssl->text(), QStringLiteral("SSL/TLS (port 465)"));
    test::chooseInCombo(provider, 3);
    page.screen->refreshNow();
    EXPECT_TRUE(ssl->isVisible());
    EXPECT_FALSE(ssl->isChecked()); // port 587
    // The setting has to agree with the box: port 587 starts in plain text, so both are off.
    EXPECT_FALSE(page.state().smtpConfig.isSsl);

    QTest::keyClicks(field("emailSmtpHost"), QStringLiteral("127.0.0.1"));
    field("emailSmtpPort")->selectAll();
    QTest::keyClicks(field("emailSmtpPort"), QString::number(server.port));
    QTest::keyClicks(field("emailSmtpUsername"), QStringLiteral("tester"));
    QTest::keyClicks(field("emailSmtpSenderEmail"), QStringLiteral("tester@contoh.id"));
    QTest::keyClicks(field("emailSmtpPassword"), QStringLiteral("rahasia"));
    // The port is the server's own and says nothing about TLS, so the user has to switch it on
    // here.
    ssl->click();
    EXPECT_TRUE(page.state().smtpConfig.isSsl);
    dialog->findChild<QPushButton*>(QStringLiteral("emailSmtpTestButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return page.state().testConnectionResult.has_value(); }, 30000));
    // An unset outcome counts as failure, and the result text is printed to explain it.
    EXPECT_TRUE(page.state().testConnectionSuccess.value_or(false)) << page.state().testConnectionResult->toStdString();
    // The message arriving shows that TLS was really used, as this server accepts nothing else.
    EXPECT_EQ(server.received().size(), 1);

    // Another provider hides the switch; its fixed servers decide TLS themselves.
    test::chooseInCombo(provider, 0);
    page.screen->refreshNow();
    EXPECT_FALSE(ssl->isVisible());
    // Gmail is set to port 465, so TLS is on although its switch cannot be seen.
    EXPECT_TRUE(page.state().smtpConfig.isSsl);
    dialog->findChild<QPushButton*>(QStringLiteral("emailSmtpDone"))->click();
}

} // namespace
} // namespace vorda
