/*
 * Drives real QFileDialog windows through QtDialogBackend. Each test starts a request, finds the
 * dialog that has appeared, accepts or rejects it as a user would, and then awaits the result.
 * That order matters: awaiting first would wait for a dialog nobody answers. Both tests end with a
 * cancelled request on the same back end.
 */
#include "core/widgets/qt_dialog_backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

#include "support/await.h"
#include "support/temp_dir.h"

using namespace vorda;

namespace {

// The dialog is shown without a nested loop; find it once it is up.
QFileDialog* shownDialog()
{
    // Runs the event loop in slices of about 10 ms for some 5 seconds at most. A null result means
    // no dialog came up, so callers check it before use.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            // A finished dialog may still be in the list, hidden, when the second request is made.
            if (dialog && dialog->isVisible())
                return dialog;
        }
    }
    return nullptr;
}

// What a user types into the name field (selectFile leaves a focused field alone).
void typeName(QFileDialog* dialog, const QString& path)
{
    // The object name belongs to Qt's own dialog; a native one has no such child.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A failure here leaves typeName alone, not the calling test, which goes on.
    ASSERT_NE(edit, nullptr);
    edit->setText(path);
}

TEST(QtDialogBackend, OpenFilesGivesTheAcceptedFilesAndNothingWhenCancelled)
{
    test::TempDir dir;
    const QString a = dir.write(QStringLiteral("a.xlsx"), "a");
    QtDialogBackend backend;

    auto picked = backend.openFiles(FileDialogs::spreadsheetTitle, FileDialogs::spreadsheetFilters);
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Pilih Berkas Excel / CSV"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->nameFilters(), FileDialogs::spreadsheetFilters);
    typeName(dialog, a);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    EXPECT_EQ(test::await(std::move(picked)), QStringList{a});

    auto cancelled = backend.openFiles(FileDialogs::attachmentTitle, {});
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    EXPECT_TRUE(test::await(std::move(cancelled)).isEmpty());
}

TEST(QtDialogBackend, ChooseFolderStartsInTheGivenFolder)
{
    test::TempDir dir;
    const QString out = dir.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    QtDialogBackend backend;

    auto chosen = backend.chooseFolder(FileDialogs::outputFolderTitle, dir.path());
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Pilih Folder Tujuan Penyimpanan"));
    // Canonical paths, since the temporary folder may be reached through a symbolic link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    typeName(dialog, out);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    EXPECT_EQ(test::await(std::move(chosen)), out);

    auto cancelled = backend.chooseFolder(FileDialogs::outputFolderTitle, std::nullopt);
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    EXPECT_EQ(test::await(std::move(cancelled)), std::nullopt);
}

} // namespace
