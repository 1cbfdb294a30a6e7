#include "features/excel_editor/providers/excel_editor_provider.h"

#include <algorithm>

#include <QPointer>
#include <QRegularExpression>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/formula_evaluator_service.h"
#include "core/utils/file_dialogs.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

QString columnLetters(qint64 index)
{
    QString name = FormulaEvaluatorService::getCellCoordinate(0, index);
    name.remove(QRegularExpression(QStringLiteral("[0-9]")));
    return name;
}

bool isCsvByPath(const QString& path)
{
    return path.toLower().split(u'.').last() == u"csv";
}

const QString kReencodedNote = QStringLiteral(
    " Berkas ditulis sebagai UTF-8 dengan BOM karena ada karakter yang tidak dapat ditulis dalam Windows-1252.");

} // namespace

// ---- state ----

ExcelEditorState ExcelEditorState::copyWith(Changes changes) const
{
    ExcelEditorState next = *this;
    if (changes.file)
        next.file = std::move(*changes.file);
    if (changes.activeSheetIndex)
        next.activeSheetIndex = *changes.activeSheetIndex;
    if (changes.selectedRow)
        next.selectedRow = *changes.selectedRow;
    if (changes.selectedCol)
        next.selectedCol = *changes.selectedCol;
    if (changes.showEvaluatedFormulas)
        next.showEvaluatedFormulas = *changes.showEvaluatedFormulas;
    if (changes.isModified)
        next.isModified = *changes.isModified;
    if (changes.isSaving)
        next.isSaving = *changes.isSaving;
    next.statusMessage = std::move(changes.statusMessage);
    return next;
}

const TableData* ExcelEditorState::activeSheet() const
{
    if (activeSheetIndex >= 0 && activeSheetIndex < file.sheets.size())
        return &file.sheets.at(activeSheetIndex);
    if (!file.sheets.isEmpty())
        return &file.sheets.first();
    return nullptr;
}

CellValue ExcelEditorState::selectedCellValue() const
{
    const TableData* sheet = activeSheet();
    if (!sheet || selectedRow < 0 || selectedRow >= sheet->rows.size())
        return CellValue::text(QString());
    const Row& row = sheet->rows.at(selectedRow);
    if (selectedCol < 0 || selectedCol >= row.size())
        return CellValue::text(QString());
    return row.at(selectedCol);
}

QString ExcelEditorState::selectedCellCoordinate() const
{
    if (selectedRow < 0 || selectedCol < 0)
        return {};
    return FormulaEvaluatorService::getCellCoordinate(selectedRow, selectedCol);
}

// ---- notifier ----

ExcelEditorNotifier::ExcelEditorNotifier(ParsedFileModel file, int sheetIndex)
    : ExcelEditorNotifier(std::move(file), sheetIndex, Writers{})
{
}

ExcelEditorNotifier::ExcelEditorNotifier(ParsedFileModel file, int sheetIndex, Writers writers)
    : Notifier<ExcelEditorState>()
    , m_writers(std::move(writers))
{
    ExcelEditorState initial;
    initial.activeSheetIndex = sheetIndex >= 0 && sheetIndex < file.sheets.size() ? sheetIndex : 0;
    initial.file = std::move(file);
    setState(std::move(initial));
    if (!m_writers.excel)
        m_writers.excel = [this](QString path, QList<TableData> sheets) {
            return m_excelService.exportToExcelFile(std::move(path), std::move(sheets));
        };
    if (!m_writers.csv)
        m_writers.csv = [this](QString path, TableData sheet) {
            return m_excelService.exportToCsvFileInDialectOf(std::move(path), state().file.filePath, std::move(sheet));
        };
    if (!m_writers.excelInPlace)
        m_writers.excelInPlace = [this](QString path, QList<ExcelService::EditedSheet> sheets, QStringList removed) {
            return m_excelService.saveEditedWorkbook(std::move(path), std::move(sheets), std::move(removed));
        };
    QStringList names;
    for (const TableData& sheet : state().file.sheets)
        names << sheet.name;
    _resetOrigins(state().file.sheets, names);
}

void ExcelEditorNotifier::_resetOrigins(const QList<TableData>& sheets, const QStringList& packageNames)
{
    m_origins.clear();
    for (qsizetype i = 0; i < sheets.size(); ++i)
        m_origins.append({i < packageNames.size() ? std::optional<QString>(packageNames.at(i)) : std::nullopt,
                          sheets.at(i)});
    m_packageSheets = packageNames;
    m_originsKnown = true;
}

namespace {

bool sameTable(const TableData& a, const TableData& b)
{
    return a.name == b.name && a.headers == b.headers && a.rows.size() == b.rows.size()
        && a.rows.constData() == b.rows.constData();
}

} // namespace

QCoro::Task<void> ExcelEditorNotifier::_saveWorkbook(ParsedFileModel written)
{
    QPointer<ExcelEditorNotifier> self(this);
    if (!m_originsKnown || m_origins.size() != written.sheets.size()) {
        co_await m_writers.excel(written.filePath, written.sheets);
        co_return;
    }
    QList<ExcelService::EditedSheet> sheets;
    QStringList kept;
    for (qsizetype i = 0; i < written.sheets.size(); ++i) {
        const SheetOrigin& origin = m_origins.at(i);
        const bool changed = !origin.packageName || !sameTable(origin.baseline, written.sheets.at(i));
        sheets.append({origin.packageName, changed, written.sheets.at(i)});
        if (origin.packageName)
            kept << *origin.packageName;
    }
    QStringList removed;
    for (const QString& name : m_packageSheets)
        if (!kept.contains(name))
            removed << name;
    const int changesAtStart = m_sheetListChanges;
    const QStringList names = co_await m_writers.excelInPlace(written.filePath, sheets, removed);
    if (!self)
        co_return;
    if (m_sheetListChanges == changesAtStart && names.size() == written.sheets.size())
        _resetOrigins(written.sheets, names);
    else
        m_originsKnown = false; // sheets added or removed meanwhile: the next save writes them all
}

void ExcelEditorNotifier::_updateCurrentSheet(const TableData& sheet)
{
    const ExcelEditorState& s = state();
    QList<TableData> sheets = s.file.sheets;
    if (s.activeSheetIndex >= 0 && s.activeSheetIndex < sheets.size())
        sheets[s.activeSheetIndex] = sheet;
    setState(s.copyWith({.file = s.file.copyWith({.sheets = std::move(sheets)}), .isModified = true}));
}

void ExcelEditorNotifier::selectSheet(int index)
{
    if (index < 0 || index >= state().file.sheets.size())
        return;
    setState(state().copyWith({.activeSheetIndex = index, .selectedRow = 0, .selectedCol = 0}));
}

void ExcelEditorNotifier::addSheet(const QString& name)
{
    const ExcelEditorState& s = state();
    QString sheetName = name.trimmed();
    if (sheetName.isEmpty())
        sheetName = QStringLiteral("Sheet") + QString::number(s.file.sheets.size() + 1);
    QList<Row> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(Row(4, CellValue::text(QString())));
    TableData sheet(sheetName, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")},
                    rows, s.file.filePath);
    QList<TableData> sheets = s.file.sheets;
    sheets.push_back(std::move(sheet));
    m_origins.append({std::nullopt, TableData()});
    ++m_sheetListChanges;
    const int active = int(sheets.size()) - 1;
    setState(s.copyWith({.file = s.file.copyWith({.sheets = std::move(sheets)}),
                         .activeSheetIndex = active,
                         .selectedRow = 0,
                         .selectedCol = 0,
                         .isModified = true}));
}

void ExcelEditorNotifier::renameSheet(int index, const QString& newName)
{
    const ExcelEditorState& s = state();
    const QString trimmed = newName.trimmed();
    if (index < 0 || index >= s.file.sheets.size() || trimmed.isEmpty())
        return;
    QList<TableData> sheets = s.file.sheets;
    sheets[index] = sheets.at(index).copyWith({.name = trimmed});
    setState(s.copyWith({.file = s.file.copyWith({.sheets = std::move(sheets)}), .isModified = true}));
}

void ExcelEditorNotifier::deleteSheet(int index)
{
    const ExcelEditorState& s = state();
    if (s.file.sheets.size() <= 1 || index < 0 || index >= s.file.sheets.size())
        return;
    QList<TableData> sheets = s.file.sheets;
    sheets.removeAt(index);
    if (index < m_origins.size())
        m_origins.removeAt(index);
    ++m_sheetListChanges;
    const int active = index < sheets.size() ? index : int(sheets.size()) - 1;
    setState(s.copyWith({.file = s.file.copyWith({.sheets = std::move(sheets)}),
                         .activeSheetIndex = active,
                         .selectedRow = 0,
                         .selectedCol = 0,
                         .isModified = true}));
}

void ExcelEditorNotifier::selectCell(int row, int col)
{
    setState(state().copyWith({.selectedRow = row, .selectedCol = col}));
}

void ExcelEditorNotifier::updateCell(int row, int col, const QString& value)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet || row < 0 || row >= sheet->rows.size() || col < 0)
        return;
    // Other rows stay shared with the previous record: they are never changed in place.
    QList<Row> rows = sheet->rows;
    Row target = rows.at(row);
    while (target.size() < col + 1)
        target.push_back(CellValue::text(QString()));
    target[col] = CellValue::text(value);
    rows[row] = std::move(target);
    _updateCurrentSheet(sheet->copyWith({.rows = std::move(rows)}));
}

void ExcelEditorNotifier::addRow(std::optional<int> atIndex)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet)
        return;
    const qsizetype count = sheet->rows.size();
    if (atIndex && (*atIndex < 0 || *atIndex > count))
        return;
    const qsizetype width = std::max<qsizetype>(1, sheet->headers.size());
    QList<Row> rows = sheet->rows;
    const int position = atIndex ? *atIndex : int(count);
    rows.insert(position, Row(width, CellValue::text(QString())));
    _updateCurrentSheet(sheet->copyWith({.rows = std::move(rows)}));
    setState(state().copyWith({.selectedRow = position}));
}

void ExcelEditorNotifier::deleteRow(int index)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet || sheet->rows.isEmpty() || index < 0 || index >= sheet->rows.size())
        return;
    QList<Row> rows = sheet->rows;
    rows.removeAt(index);
    const int last = int(rows.size()) - 1;
    _updateCurrentSheet(sheet->copyWith({.rows = std::move(rows)}));
    setState(state().copyWith({.selectedRow = std::max(0, std::min(index, last))}));
}

void ExcelEditorNotifier::updateHeader(int index, const QString& name)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet || index < 0 || index >= sheet->headers.size())
        return;
    QStringList headers = sheet->headers;
    headers[index] = name;
    _updateCurrentSheet(sheet->copyWith({.headers = std::move(headers)}));
}

void ExcelEditorNotifier::addColumn(std::optional<QString> headerName)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet)
        return;
    const int newIndex = int(sheet->headers.size());
    QString name = headerName ? headerName->trimmed() : QString();
    if (name.isEmpty())
        name = QStringLiteral("Kolom ") + columnLetters(newIndex);
    QStringList headers = sheet->headers;
    headers.push_back(name);
    QList<Row> rows = sheet->rows;
    for (Row& row : rows)
        row.push_back(CellValue::text(QString()));
    _updateCurrentSheet(sheet->copyWith({.headers = std::move(headers), .rows = std::move(rows)}));
    setState(state().copyWith({.selectedCol = newIndex}));
}

void ExcelEditorNotifier::deleteColumn(int index)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet || sheet->headers.isEmpty() || index < 0 || index >= sheet->headers.size())
        return;
    QStringList headers = sheet->headers;
    headers.removeAt(index);
    QList<Row> rows = sheet->rows;
    for (Row& row : rows)
        if (index < row.size())
            row.removeAt(index);
    const int last = int(headers.size()) - 1;
    _updateCurrentSheet(sheet->copyWith({.headers = std::move(headers), .rows = std::move(rows)}));
    setState(state().copyWith({.selectedCol = std::max(0, std::min(index, last))}));
}

void ExcelEditorNotifier::toggleFormulaEvaluation()
{
    setState(state().copyWith({.showEvaluatedFormulas = !state().showEvaluatedFormulas}));
}

// ---- writing ----

QCoro::Task<QString> ExcelEditorNotifier::_write(QString path, QList<TableData> sheets, int activeIndex, bool asCsv)
{
    if (asCsv) {
        if (sheets.isEmpty())
            throw VordaError(QStringLiteral("Tidak ada sheet untuk disimpan."));
        const int index = activeIndex >= 0 && activeIndex < sheets.size() ? activeIndex : 0;
        const ExcelService::CsvWritten written = co_await m_writers.csv(std::move(path), sheets.at(index));
        co_return written.reencoded ? kReencodedNote : QString();
    }
    co_await m_writers.excel(std::move(path), std::move(sheets));
    co_return QString();
}

QCoro::Task<bool> ExcelEditorNotifier::saveChanges(ProviderScope& scope)
{
    QPointer<ExcelEditorNotifier> self(this);
    setState(state().copyWith({.isSaving = true}));
    const ParsedFileModel written = state().file;
    const int activeIndex = state().activeSheetIndex;
    try {
        workspaceFilesProvider(scope).updateFileByPath(written.filePath, written);
        QString note;
        if (isCsvByPath(written.filePath))
            note = co_await _write(written.filePath, written.sheets, activeIndex, true);
        else
            co_await _saveWorkbook(written);
        if (!self)
            co_return true;
        // An edit typed meanwhile is not in the file: it stays marked.
        const bool unchanged = state().file.identity() == written.identity();
        setState(state().copyWith({.isModified = !unchanged && state().isModified,
                                   .isSaving = false,
                                   .statusMessage = QStringLiteral("Perubahan berhasil disimpan!") + note}));
        co_return true;
    } catch (const std::exception& error) {
        if (self)
            setState(state().copyWith(
                {.isSaving = false, .statusMessage = QStringLiteral("Gagal menyimpan berkas: ") + errorText(error)}));
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> ExcelEditorNotifier::exportAsNewFile()
{
    QPointer<ExcelEditorNotifier> self(this);
    setState(state().copyWith({.isSaving = true}));
    const ParsedFileModel file = state().file;
    const int activeIndex = state().activeSheetIndex;
    try {
        const std::optional<QString> path = co_await FileDialogs::pickSaveSpreadsheetPath(file.fileName);
        if (!self)
            co_return std::nullopt;
        if (!path) {
            setState(state().copyWith({.isSaving = false}));
            co_return std::nullopt;
        }
        const QString note
            = co_await _write(*path, file.sheets, activeIndex, path->toLower().endsWith(QStringLiteral(".csv")));
        if (!self)
            co_return path;
        setState(state().copyWith(
            {.isSaving = false, .statusMessage = QStringLiteral("Berkas berhasil diekspor ke: ") + *path + note}));
        co_return path;
    } catch (const std::exception& error) {
        if (self)
            setState(state().copyWith(
                {.isSaving = false, .statusMessage = QStringLiteral("Gagal mengekspor berkas: ") + errorText(error)}));
    }
    co_return std::nullopt;
}

// ---- family ----

ExcelEditorFamily::ExcelEditorFamily(ProviderScope&) {}

ExcelEditorNotifier& ExcelEditorFamily::get(const ParsedFileModel& file, int sheetIndex)
{
    // A record nobody holds can never be passed in again: its entries go.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->first.first.expired())
            it = m_entries.erase(it);
        else
            ++it;
    }
    Key key{std::weak_ptr<const int>(file.identity()), sheetIndex};
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        it = m_entries.emplace(std::move(key), std::make_unique<ExcelEditorNotifier>(file, sheetIndex)).first;
    return *it->second;
}

ExcelEditorNotifier& excelEditorProviderFamily(ProviderScope& scope, const ParsedFileModel& file, int sheetIndex)
{
    return scope.get<ExcelEditorFamily>().get(file, sheetIndex);
}

} // namespace vorda
