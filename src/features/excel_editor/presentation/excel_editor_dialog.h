#pragma once

#include <QDialog>

#include <QCoroTask>

#include "core/models/parsed_file_model.h"

class QWidget;

namespace vorda {

class DataTablePreviewWidget;
class ProviderScope;

// Opens one sheet of a loaded file in a modal window. For now a read-only
// view of the sheet; editing arrives with the sheet editor.
class ExcelEditorDialog final : public QDialog {
    Q_OBJECT
public:
    // Completes when the window has been closed; callers need not wait.
    // A sheet index outside the file's sheets shows the first sheet.
    static QCoro::Task<void> show(QWidget* context, ProviderScope& scope, ParsedFileModel file, int sheetIndex = 0);
    // Reads the file (without adding it to the workspace) and shows its first
    // sheet; a failed read shows "Gagal membuka file di editor: " + the error.
    // Never raises.
    static QCoro::Task<void> showFromFilePath(QWidget* context, ProviderScope& scope, QString path);

    const ParsedFileModel& file() const { return m_file; }
    int sheetIndex() const { return m_sheetIndex; }
    DataTablePreviewWidget* preview() const { return m_preview; }

private:
    ExcelEditorDialog(QWidget* parent, ProviderScope& scope, ParsedFileModel file, int sheetIndex);
    void refreshTexts();

    ProviderScope& m_scope;
    ParsedFileModel m_file;
    int m_sheetIndex = 0;
    DataTablePreviewWidget* m_preview = nullptr;
    class QPushButton* m_closeButton = nullptr;
};

} // namespace vorda
