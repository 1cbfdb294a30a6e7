/*
 * Runs Qt's file and folder dialogs as coroutines. Each picker creates and configures a dialog,
 * then awaits runDialog, which opens it, waits for it to finish and schedules its deletion.
 * Cancelling gives an empty list of files, or no folder.
 */
#include "core/widgets/qt_dialog_backend.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include <QCoroSignal>

namespace vorda {

namespace {

// Window-modal and asynchronous; gives the accepted URLs, nothing when cancelled.
QCoro::Task<std::optional<QList<QUrl>>> runDialog(QFileDialog* dialog)
{
    // The dialog is a child of the active window, if there is one, and can be destroyed with it
    // during the wait. After the wait it is reached only through this guard.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    if (!guard)
        co_return std::nullopt;
    std::optional<QList<QUrl>> chosen;
    // The selection is copied out before the dialog is queued for deletion.
    if (guard->result() == QDialog::Accepted)
        chosen = guard->selectedUrls();
    guard->deleteLater();
    co_return chosen;
}

} // namespace

QCoro::Task<QStringList> QtDialogBackend::openFiles(QString title, QStringList nameFilters)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    const std::optional<QList<QUrl>> urls = co_await runDialog(dialog);
    QStringList paths;
    if (urls) {
        for (const QUrl& url : *urls) {
            // Locations that are not local files are dropped, so an accepted dialog can still give
            // an empty list.
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        }
    }
    co_return paths;
}

QCoro::Task<std::optional<QString>> QtDialogBackend::chooseFolder(QString title, std::optional<QString> startFolder)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (startFolder && !startFolder->isEmpty())
        dialog->setDirectory(*startFolder);
    const std::optional<QList<QUrl>> urls = co_await runDialog(dialog);
    // Cancelled, empty and non-local choices all come back as no folder.
    if (!urls || urls->isEmpty() || !urls->first().isLocalFile())
        co_return std::nullopt;
    co_return urls->first().toLocalFile();
}

void QtDialogBackend::install()
{
    FileDialogs::setDialogBackend(std::make_shared<QtDialogBackend>());
}

} // namespace vorda
