#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QDialog>
#include <QMap>

#include <QCoroTask>

#include "core/models/parsed_file_model.h"
#include "features/excel_editor/providers/excel_editor_provider.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class QHBoxLayout;
class QWidget;

namespace vorda {

class ElidedLabel;
class ExcelEditorCellDelegate;
class ExcelEditorGridModel;
class ExcelEditorHeaderView;
class ProviderScope;
class SpinnerWidget;

// The sheet editor's window: header bar, status banner, formula bar, grid and
// sheets bar over one file. Holds no part of the file: it shows the state of
// its family entry (excelEditorProviderFamily) and calls its actions.
class ExcelEditorDialog final : public QDialog {
    Q_OBJECT
public:
    // Completes when the window has been closed; callers need not wait.
    // A sheet index outside the file's sheets shows the first sheet. The
    // record passed in is never changed.
    static QCoro::Task<void> show(QWidget* context, ProviderScope& scope, ParsedFileModel file, int sheetIndex = 0);
    // Reads the file (without adding it to the workspace) and shows its first
    // sheet; a failed read shows "Gagal membuka file di editor: " + the error.
    // Never raises.
    static QCoro::Task<void> showFromFilePath(QWidget* context, ProviderScope& scope, QString path);

    const ParsedFileModel& file() const { return m_file; }
    int sheetIndex() const { return m_sheetIndex; }
    ExcelEditorNotifier& notifier() const { return *m_notifier; }
    const ExcelEditorState& state() const;

    // Column widths by position, shared by every sheet of the file while the
    // window is open: 140 unless set; every width is kept within 60..1000.
    double _getColumnWidth(int column) const;
    void _setColumnWidth(int column, double width);
    void _setAllColumnsWidth(int columnCount, double width);

    // The cell edited in place, if any.
    std::optional<std::pair<int, int>> editingCell() const;
    QTableView* gridView() const { return m_view; }
    ExcelEditorHeaderView* columnHeader() const { return m_columnHeader; }
    ExcelEditorHeaderView* rowHeader() const { return m_rowHeader; }
    QString chipText() const;

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ExcelEditorDialog(QWidget* parent, ProviderScope& scope, ParsedFileModel file, int sheetIndex);

    void _buildHeaderBar(QWidget* bar);
    void _buildFormulaBar(QWidget* bar);
    void _buildGridArea();
    void _refresh();
    void _refreshTexts();
    void _refreshSheetsBar();
    void _syncFormulaBar();
    void _applyColumnWidths();
    void _applyColors();
    void _fitToWindow();

    void _requestClose();
    QCoro::Task<void> _save();
    QCoro::Task<void> _saveAndClose();
    QCoro::Task<void> _export();

    void _promptAddColumn();
    void _promptAddSheet();
    void _promptRenameSheet(int index);
    void _promptEditHeader(int column, const QString& currentName);
    void _promptSetColumnWidth(int column, const QString& columnName, int columnCount, bool allColumns);
    void _showSheetMenu(int index);
    void _showColumnMenu(int column, QPoint globalPos);
    void _showRowMenu(int row, QPoint globalPos);
    void _showWidthMenu();
    void _onCellDoubleClicked(int row, int col);

    ProviderScope& m_scope;
    ParsedFileModel m_file;
    int m_sheetIndex = 0;
    std::pair<ParsedFileModel, int> _providerKey;
    ExcelEditorNotifier* m_notifier = nullptr;
    QMap<int, double> _columnWidths;
    std::optional<int> _editingRow;
    std::optional<int> _editingCol;
    bool m_closing = false;
    bool m_applyingWidths = false;

    // header bar
    QLabel* m_fileBadge = nullptr;
    ElidedLabel* m_title = nullptr;
    QLabel* m_editedBadge = nullptr;
    QLabel* m_pathLabel = nullptr;
    QToolButton* m_formulaToggle = nullptr;
    QPushButton* m_addRowButton = nullptr;
    QPushButton* m_addColumnButton = nullptr;
    QToolButton* m_widthMenuButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    SpinnerWidget* m_saveSpinner = nullptr;
    QToolButton* m_closeButton = nullptr;
    // banner and formula bar
    QFrame* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    QLabel* m_bannerText = nullptr;
    QLabel* m_cellName = nullptr;
    QLabel* m_fxLabel = nullptr;
    QLineEdit* m_formulaField = nullptr;
    // grid area
    QStackedWidget* m_gridStack = nullptr;
    QWidget* m_emptyState = nullptr;
    QTableView* m_view = nullptr;
    ExcelEditorGridModel* m_model = nullptr;
    ExcelEditorCellDelegate* m_delegate = nullptr;
    ExcelEditorHeaderView* m_columnHeader = nullptr;
    ExcelEditorHeaderView* m_rowHeader = nullptr;
    // sheets bar
    QScrollArea* m_tabsScroll = nullptr;
    QWidget* m_tabsHost = nullptr;
    QHBoxLayout* m_tabsLayout = nullptr;
    QLabel* m_chip = nullptr;
    QStringList m_shownTabs;
    int m_shownActiveTab = -1;
};

} // namespace vorda
