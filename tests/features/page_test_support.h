#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "core/utils/file_dialogs.h"
#include "support/wait_until.h"

namespace vorda::test {

// Answers the pickers from a script instead of showing a dialog.
class ScriptedDialogs final : public DialogBackend {
public:
    QStringList nextFiles; // what the next open-files dialog answers
    QStringList titles;

    QCoro::Task<QStringList> openFiles(QString title, QStringList) override
    {
        titles.append(title);
        co_return nextFiles;
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QString title, std::optional<QString>) override
    {
        titles.append(title);
        co_return std::nullopt;
    }
};

// Records what would have been handed to the desktop.
class RecordingShell final : public ShellActions {
public:
    QStringList shownFolders;
    QStringList openedFiles;
    void showFolder(const QString& folderPath) override { shownFolders.append(folderPath); }
    void openFile(const QString& filePath) override { openedFiles.append(filePath); }
    bool noViewer = false; // no program takes a file
    bool tryOpenFile(const QString& filePath) override
    {
        openFile(filePath);
        return !noViewer;
    }
};

// Installs the fakes for one test and puts the defaults back afterwards.
struct FakeDesktop {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    FakeDesktop()
    {
        FileDialogs::setDialogBackend(dialogs);
        FileDialogs::setShellActions(shell);
    }
    ~FakeDesktop()
    {
        FileDialogs::setDialogBackend(nullptr);
        FileDialogs::setShellActions(nullptr);
    }
};

// Every text a user can read on the visible part of `root`: labels, buttons,
// placeholders and tooltips.
inline QStringList visibleTexts(const QWidget* root)
{
    QStringList texts;
    const auto add = [&](const QString& text) {
        if (!text.trimmed().isEmpty())
            texts.append(text);
    };
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        if (auto* label = qobject_cast<const QLabel*>(w))
            add(label->text());
        else if (auto* button = qobject_cast<const QAbstractButton*>(w))
            add(button->text());
        else if (auto* edit = qobject_cast<const QLineEdit*>(w))
            add(edit->placeholderText());
        add(w->toolTip());
    }
    return texts;
}

// One notch of the mouse wheel over the middle of `widget` (`notches` < 0
// turns it towards the user). Sent directly, so Qt does not hand it on to
// the parents itself: what reaches the page is the wheel rule's doing.
inline void wheelOver(QWidget* widget, int notches = -1)
{
    const QPointF local = QRectF(widget->rect()).center();
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The open dialog of the given object name, if any.
template <class T = QDialog>
T* openDialog(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(objectName) && w->isVisible())
            if (auto* dialog = qobject_cast<T*>(w))
                return dialog;
    return nullptr;
}

} // namespace vorda::test
