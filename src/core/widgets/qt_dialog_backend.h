#pragma once

#include "core/utils/file_dialogs.h"

namespace vorda {

// The desktop's file and folder pickers through QFileDialog, shown without a
// nested event loop: the task completes when the dialog closes.
class QtDialogBackend final : public DialogBackend {
public:
    QCoro::Task<QStringList> openFiles(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> chooseFolder(QString title, std::optional<QString> startFolder) override;

    // Installs it as FileDialogs' back end (once, from main).
    static void install();
};

} // namespace vorda
