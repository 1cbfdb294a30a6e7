#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include "core/models/parsed_file_model.h"
#include "core/models/table_data.h"
#include "core/providers/notifier.h"
#include "core/services/edited_workbook.h"
#include "core/services/excel/sheet_patch.h"
#include "core/services/excel_service.h"

namespace vorda {

class ProviderScope;

struct ExcelEditorState {
    ParsedFileModel file;
    int activeSheetIndex = 0;
    int selectedRow = 0; // data row; the header row is not one
    int selectedCol = 0;
    bool showEvaluatedFormulas = true;
    bool isModified = false;
    bool isSaving = false;
    std::optional<QString> statusMessage;

    struct Changes {
        std::optional<ParsedFileModel> file = std::nullopt;
        std::optional<int> activeSheetIndex = std::nullopt;
        std::optional<int> selectedRow = std::nullopt;
        std::optional<int> selectedCol = std::nullopt;
        std::optional<bool> showEvaluatedFormulas = std::nullopt;
        std::optional<bool> isModified = std::nullopt;
        std::optional<bool> isSaving = std::nullopt;
        // Always replaces the old message: leaving it out clears the banner.
        std::optional<QString> statusMessage = std::nullopt;
    };
    ExcelEditorState copyWith(Changes changes) const;

    // The sheet at activeSheetIndex, else the first, else none.
    const TableData* activeSheet() const;
    // Raw value of the selected cell; the empty text outside the sheet.
    CellValue selectedCellValue() const;
    // "B3" for row 2, column 1; empty when either index is negative.
    QString selectedCellCoordinate() const;
};

// Edits one loaded file in memory and writes it back. Never changes the
// records it was given: every edit builds a new sheet and a new file record.
// Formula cells read from a workbook show as their formulas ("=" and the
// editor's data-row coordinates); a save patches the sheets it changed.
class ExcelEditorNotifier final : public Notifier<ExcelEditorState> {
    Q_OBJECT
public:
    // How the notifier writes; tests slow or fail a write through it.
    struct Writers {
        std::function<QCoro::Task<QString>(QString path, QList<TableData> sheets)> excel;
        // A CSV file, in the dialect of the file being edited.
        std::function<QCoro::Task<ExcelService::CsvWritten>(QString path, TableData sheet)> csv;
        // A workbook written back edited: into itself, or into a copy at `output`.
        std::function<QCoro::Task<EditedWorkbookResult>(QString source, QString output,
                                                        QList<EditedWorkbookSheet> sheets, QStringList removed)>
            excelInPlace;
    };

    ExcelEditorNotifier(ParsedFileModel file, int sheetIndex);
    // `headerRowIndexes`: the zero-based sheet row each sheet's header was
    // read from (0 for sheets not listed), as given to the reader.
    ExcelEditorNotifier(ParsedFileModel file, int sheetIndex, Writers writers, QList<int> headerRowIndexes = {});

    void selectSheet(int index);
    void addSheet(const QString& name);
    void renameSheet(int index, const QString& newName);
    void deleteSheet(int index);

    void selectCell(int row, int col);
    void updateCell(int row, int col, const QString& value);
    void addRow(std::optional<int> atIndex = std::nullopt);
    void deleteRow(int index);
    void updateHeader(int index, const QString& name);
    void addColumn(std::optional<QString> headerName = std::nullopt);
    void deleteColumn(int index);
    void toggleFormulaEvaluation();

    // Replaces the workspace entry of the file's path with the edited record,
    // then writes the file (CSV: the active sheet; else every sheet). Never
    // raises: the outcome is the status text; true when written. Edits made
    // while it writes keep the modified mark.
    QCoro::Task<bool> saveChanges(ProviderScope& scope);
    // Writes a copy into a chosen folder under the file's name. The written
    // path, or none when cancelled or failed (the status says which).
    QCoro::Task<std::optional<QString>> exportAsNewFile();
    // Writes at `path` exactly what a save would write (a CSV file as CSV).
    // The path, or none when it failed (the status says why).
    QCoro::Task<std::optional<QString>> exportToPath(QString path);

private:
    void _updateCurrentSheet(const TableData& sheet);
    // Gives a note for the status text (empty when there is none).
    QCoro::Task<QString> _write(QString path, QList<TableData> sheets, int activeIndex, bool asCsv);

    // Where each sheet of the state comes from in the file on disk, how it
    // looked there, and how its rows and columns moved since, so a save
    // rewrites only what changed.
    struct SheetOrigin {
        std::optional<QString> packageName;
        TableData baseline;
        int headerIndex = 0;
        std::optional<std::vector<int>> rowPositions; // sheet rows of the baseline's data rows, when known
        QList<int> rowSource;    // per data row: its baseline row, or a negative id when inserted
        QList<int> columnSource; // per column: its baseline column, or a negative id when added
        QList<xlsx::SheetPatch::Step> steps;
    };
    static SheetOrigin _originOf(std::optional<QString> packageName, const TableData& sheet, int headerIndex);
    void _resetOrigins(const QList<TableData>& sheets, const QStringList& packageNames,
                       const QList<std::vector<int>>& rowPositions = {});
    SheetOrigin* _activeOrigin();
    std::shared_ptr<const xlsx::SheetPatch> _patchOf(const SheetOrigin& origin, const TableData& sheet) const;
    QCoro::Task<void> _saveWorkbook(ParsedFileModel written, QString outputPath, bool inPlace);
    // Shows the workbook's formula cells as formulas; `workspaceRecord` gives them back as read.
    void _showFormulas(const QList<int>& headerRowIndexes);
    ParsedFileModel _workspaceRecord(const ParsedFileModel& edited) const;

    ExcelService m_excelService;
    Writers m_writers;
    QList<SheetOrigin> m_origins; // one per sheet of state().file
    QStringList m_packageSheets;  // the file's sheets the record holds
    bool m_originsKnown = true;
    int m_sheetListChanges = 0;
    int m_nextNewId = -1; // ids of inserted rows and columns count down from here
    // Formula cells as shown, by the origin of the shown cell (held here, so
    // no other origin can take its address).
    struct ReadFormula {
        QString shown;
        CellValue read;
        std::shared_ptr<const CellOrigin> pin;
    };
    QHash<const CellOrigin*, ReadFormula> m_readFormulas;
    // Rows shown with formulas, by their cells' address: the shown row (held,
    // so no other row can take that address) and the row as read.
    QHash<const CellValue*, std::pair<Row, Row>> m_readRows;
};

// One notifier per opened (file record, sheet index as passed). Records are
// told apart by identity, not contents; an entry lives as long as its record
// can still be passed in again.
class ExcelEditorFamily final {
public:
    explicit ExcelEditorFamily(ProviderScope& scope);
    ExcelEditorNotifier& get(const ParsedFileModel& file, int sheetIndex);
    // Entries held; records that nobody holds any more are dropped on the next get.
    std::size_t size() const { return m_entries.size(); }

private:
    using Key = std::pair<std::weak_ptr<const int>, int>;
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const
        {
            if (a.first.owner_before(b.first))
                return true;
            if (b.first.owner_before(a.first))
                return false;
            return a.second < b.second;
        }
    };
    std::map<Key, std::unique_ptr<ExcelEditorNotifier>, KeyLess> m_entries;
};

ExcelEditorNotifier& excelEditorProviderFamily(ProviderScope& scope, const ParsedFileModel& file, int sheetIndex);

} // namespace vorda
