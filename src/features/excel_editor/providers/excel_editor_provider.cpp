/*
 * Holds the editing state of one opened file and writes it back. An edit builds a new record
 * instead of changing the old one, so untouched rows keep sharing memory with earlier records, and
 * comparing data pointers tells what was touched. Beside the state, m_origins keeps for each sheet
 * a baseline table, where its rows and columns came from, and the moves made since; methods that
 * move rows or columns log there before they replace the state. On save, _saveWorkbook compares
 * each sheet with its baseline, _patchOf lists the differing cells, and new baselines are set
 * after the write. CSV files skip this and write a single sheet.
 */
#include "features/excel_editor/providers/excel_editor_provider.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/formula_evaluator_service.h"
#include "core/utils/file_dialogs.h"
#include "core/utils/parallel_for.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

// Removes the digits from a cell coordinate, so that AB1 leaves AB.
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

// Rows are compared by the address of their list, not by content, which costs the same for any
// size. This works because the baseline holds its own reference to the list: an edit then has to
// detach and gets a new address. An edit that puts the old value back still counts as a
// difference.
bool sameTable(const TableData& a, const TableData& b)
{
    return a.name == b.name && a.headers == b.headers && a.rows.size() == b.rows.size()
        && a.rows.constData() == b.rows.constData();
}

// Starts with a space because it is appended directly to the success message.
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
    // Assigned without a check, unlike the fields above: a change that names no message clears the
    // previous one, so a status lasts until the next state change.
    next.statusMessage = std::move(changes.statusMessage);
    return next;
}

// An index outside the list falls back to the first sheet; null is returned just when the file has
// no sheets. The pointer leads into this state's list, so it must not be used after the state has
// been replaced.
const TableData* ExcelEditorState::activeSheet() const
{
    if (activeSheetIndex >= 0 && activeSheetIndex < file.sheets.size())
        return &file.sheets.at(activeSheetIndex);
    if (!file.sheets.isEmpty())
        return &file.sheets.first();
    return nullptr;
}

// Gives an empty text when nothing valid is selected, including a column beyond the end of a short
// row, so callers need no range check.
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

// Checks for negative positions alone; a selection past the last row or column still gets a
// coordinate.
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

namespace {

// Blocking work on the thread pool; its error comes back as a pointer since
// QFuture carries only QException subclasses.
QCoro::Task<EditedWorkbookResult> writeOnPool(QString source, QString output, QList<EditedWorkbookSheet> sheets,
                                              QStringList removed)
{
    // The lambda captures copies, so the pool thread works on its own values and does not touch
    // the notifier.
    QFuture<std::pair<EditedWorkbookResult, std::exception_ptr>> running = QtConcurrent::run(
        [source, output, sheets, removed]() -> std::pair<EditedWorkbookResult, std::exception_ptr> {
            try {
                return {writeEditedWorkbook(source, output, sheets, removed), {}};
            } catch (...) {
                return {{}, std::current_exception()};
            }
        });
    const std::pair<EditedWorkbookResult, std::exception_ptr> done = co_await running;
    // Thrown again in the awaiting coroutine, so that the catch blocks of saveChanges and
    // exportToPath see a failed write like any other error.
    if (done.second)
        std::rethrow_exception(done.second);
    co_return done.first;
}

// The formula a cell was read with, or the empty text.
QString formulaOf(const CellOrigin* origin)
{
    if (!origin)
        return {};
    // Looks for an f tag without attributes. A cell whose tag carries attributes counts as having
    // no formula here, and so does one whose closing tag is missing, since end is then -1.
    const QByteArray& xml = origin->xml;
    const qsizetype start = xml.indexOf("<f>");
    const qsizetype end = xml.indexOf("</f>");
    if (start < 0 || end < start)
        return {};
    QString text = QString::fromUtf8(xml.mid(start + 3, end - start - 3));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // The ampersand is replaced last. Done first, an escaped ampersand followed by the letters lt
    // and a semicolon would turn into a less-than sign instead of staying the text that was
    // written.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// The rows holding a cell read with a formula, in order. Every cell of the
// sheet is looked at, so large sheets are scanned in pieces on several
// threads; the scan only reads.
std::vector<qsizetype> rowsWithReadFormulas(const QList<Row>& rows)
{
    const auto holdsFormula = [](const Row& row) {
        for (const CellValue& cell : row) {
            const CellOrigin* origin = cell.origin();
            if (origin && origin->xml.contains("<f>"))
                return true;
        }
        return false;
    };
    constexpr qsizetype kPiece = 16384;
    // Rounds up: 40000 rows make 3 pieces, the last one ending at row 40000 and not at 49152. No
    // rows make no pieces.
    const qsizetype pieces = (rows.size() + kPiece - 1) / kPiece;
    std::vector<std::vector<qsizetype>> found(std::size_t(std::max<qsizetype>(pieces, 0)));
    // hardware_concurrency may return 0; the inner max keeps the upper limit at 1 or more, as
    // clamp requires a lower limit that is not above the upper one.
    const int threads = int(std::clamp<qsizetype>(pieces, 1, std::max(1u, std::thread::hardware_concurrency())));
    parallelFor(pieces, threads, [&](qsizetype piece, int) {
        // A piece appends to its own vector, so the threads need no lock.
        const qsizetype end = std::min(rows.size(), (piece + 1) * kPiece);
        for (qsizetype r = piece * kPiece; r < end; ++r) {
            if (holdsFormula(rows.at(r)))
                found[std::size_t(piece)].push_back(r);
        }
    });
    // Joining the parts in piece order gives ascending row numbers, however the threads finished.
    std::vector<qsizetype> all;
    for (const auto& part : found)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A formula cell whose saved result is a number (or that has none yet).
bool formulaHoldsNumber(const CellOrigin* origin)
{
    // Looks for a type attribute in the cell's XML ahead of the formula; a cell without one holds
    // a number. The space before the t keeps attributes that merely end in t from matching. The
    // origin must not be null.
    const QByteArray& xml = origin->xml;
    const qsizetype f = xml.indexOf("<f>");
    const QByteArray attributes = xml.left(f < 0 ? xml.size() : f);
    return !attributes.contains(" t=\"");
}

// Optional minus, digits, at most one decimal point; no leading zero but
// for "0.x", no thousands separator.
bool isPlainNumber(const QString& text)
{
    // Accepts 0, -12 and 0.50; rejects 007, 1,000, .5 and 1e3, which therefore stay text as they
    // were typed.
    static const QRegularExpression pattern(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    return pattern.match(text).hasMatch();
}

// Expects text that passed isPlainNumber, as the conversions are not checked for bad input. 12
// becomes an integer and 2.5 a real; a whole number too large for 64 bits also becomes a real.
CellValue numberOf(const QString& text)
{
    if (!text.contains(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return CellValue::integer(whole);
    }
    return CellValue::real(text.toDouble());
}

// Treats an empty cell and an empty text alike, because the editor fills new and padded cells with
// empty texts.
bool isBlankValue(const CellValue& cell)
{
    return cell.isEmpty() || (cell.kind() == CellValue::Kind::Text && cell.textValue().isEmpty());
}

// What a typed text becomes in the file: a spreadsheet user's expectation
// from the text and the cell it replaced.
CellValue typedValue(const QString& typed, const CellValue& before)
{
    if (typed.isEmpty())
        return CellValue();
    // A cell read with a formula is shown as text, so its kind no longer tells what it held; the
    // XML kept in its origin does.
    const CellOrigin* origin = before.origin();
    const bool readFormula = origin && !formulaOf(origin).isEmpty();
    if (before.kind() == CellValue::Kind::Boolean
        && (typed.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0
            || typed.compare(QStringLiteral("FALSE"), Qt::CaseInsensitive) == 0))
        return CellValue::boolean(typed.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0);
    // A number is made when the old cell held one, was blank, or was read with a formula giving
    // one. Typing 15 over 12 or into a blank cell gives the integer 15; typing it over the text A7
    // keeps the text 15.
    const bool heldNumber = (!readFormula && before.isNumber()) || isBlankValue(before)
        || (readFormula && formulaHoldsNumber(origin));
    if (heldNumber && isPlainNumber(typed))
        return numberOf(typed);
    return CellValue::text(typed);
}

} // namespace

ExcelEditorNotifier::ExcelEditorNotifier(ParsedFileModel file, int sheetIndex, Writers writers,
                                         QList<int> headerRowIndexes)
    : Notifier<ExcelEditorState>()
    , m_writers(std::move(writers))
{
    // The state is set before anything else, because the writers and _showFormulas read it. The
    // index is checked before the file is moved from, and one outside the sheets becomes 0.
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
            // A workbook exported as CSV has no dialect of its own to keep.
            const QString source = isCsvByPath(state().file.filePath) ? state().file.filePath : QString();
            return m_excelService.exportToCsvFileInDialectOf(std::move(path), source, std::move(sheet));
        };
    if (!m_writers.excelInPlace)
        m_writers.excelInPlace = &writeOnPool;
    // Has to run before the origins are made. The baselines must hold the rows with their formulas
    // as shown; otherwise an untouched sheet with formulas would differ from its baseline and be
    // written as changed.
    if (!isCsvByPath(state().file.filePath))
        _showFormulas(headerRowIndexes);
    QStringList names;
    for (const TableData& sheet : state().file.sheets)
        names << sheet.name;
    // The names found at opening are kept as the names in the package. A later rename changes the
    // table's name but not these, so the sheet can still be found there. Missing or negative
    // header rows count as 0.
    m_origins.clear();
    for (qsizetype i = 0; i < state().file.sheets.size(); ++i)
        m_origins.append(_originOf(names.at(i), state().file.sheets.at(i),
                                   i < headerRowIndexes.size() ? std::max(0, headerRowIndexes.at(i)) : 0));
    m_packageSheets = names;
    m_originsKnown = true;
}

// Replaces the value of each cell read with a formula by the formula's text, so that the grid can
// compute it and the user can edit it. What was read is remembered in two maps, by cell origin and
// by row, from which _workspaceRecord restores it. The state is not marked as modified, since the
// user has changed nothing.
void ExcelEditorNotifier::_showFormulas(const QList<int>& headerRowIndexes)
{
    QList<TableData> sheets = state().file.sheets;
    bool any = false;
    QHash<const CellOrigin*, std::shared_ptr<const CellOrigin>> shownOrigins; // read origin to shown one
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        const int header = s < headerRowIndexes.size() ? std::max(0, headerRowIndexes.at(s)) : 0;
        const TableData& sheet = sheets.at(s);
        QList<Row> rows = sheet.rows;
        bool changed = false;
        for (const qsizetype r : rowsWithReadFormulas(sheet.rows)) {
            const Row& row = sheet.rows.at(r);
            Row shown = row;
            for (CellValue& cell : shown) {
                const CellOrigin* origin = cell.origin();
                const QString formula = formulaOf(origin);
                if (formula.isEmpty())
                    continue;
                // Cells that share one read origin also share one copy of it, so the formula is
                // translated once.
                auto copy = shownOrigins.constFind(origin);
                if (copy == shownOrigins.cend()) {
                    auto pin = std::make_shared<const CellOrigin>(*origin);
                    const QString text = QLatin1Char('=') + xlsx::editorFormulaFromSheet(formula, header, sheet.name);
                    // The map is keyed by the copy's address. Storing the pin in the entry keeps
                    // the copy alive, so the address cannot be reused for another origin.
                    m_readFormulas.insert(pin.get(), ReadFormula{text, cell, pin});
                    copy = shownOrigins.insert(origin, pin);
                }
                // The shown cell keeps what was read, so a save that finds it untouched keeps its XML.
                cell = CellValue::withOrigin(CellValue::text(m_readFormulas.value(copy->get()).shown), *copy);
            }
            // Keyed by the address of the shown row's data, with the row itself stored beside it.
            // That second reference makes a later write to the row detach, so finding this address
            // again proves that the row is untouched.
            m_readRows.insert(shown.constData(), {shown, row});
            rows[r] = std::move(shown);
            changed = true;
        }
        if (changed) {
            sheets[s] = sheet.copyWith({.rows = std::move(rows)});
            any = true;
        }
    }
    if (any)
        setState(state().copyWith({.file = state().file.copyWith({.sheets = std::move(sheets)})}));
}

// The reverse of _showFormulas for the workspace: cells whose formula was not edited get back the
// value they were read with, and edited ones keep their new text. Without any read formula the
// record is returned as it is.
ParsedFileModel ExcelEditorNotifier::_workspaceRecord(const ParsedFileModel& edited) const
{
    if (m_readFormulas.isEmpty())
        return edited;
    QList<TableData> sheets = edited.sheets;
    for (TableData& sheet : sheets) {
        QList<Row> rows = sheet.rows;
        bool changed = false;
        for (Row& row : rows) {
            // The quick way for most large sheets: an untouched row is swapped back whole, without
            // looking at its cells.
            if (const auto read = m_readRows.constFind(row.constData()); read != m_readRows.cend()) {
                row = read->second; // untouched since it was read
                changed = true;
                continue;
            }
            bool has = false;
            for (const CellValue& cell : row)
                has = has || (cell.origin() && m_readFormulas.contains(cell.origin()));
            if (!has)
                continue;
            for (CellValue& cell : row) {
                // The origin alone is not enough; the text must still be the one shown at opening.
                // A cell without an origin finds no entry and stays as it is.
                const auto known = m_readFormulas.constFind(cell.origin());
                if (known != m_readFormulas.cend() && cell.kind() == CellValue::Kind::Text
                    && cell.textValue() == known->shown)
                    cell = known->read;
            }
            changed = true;
        }
        if (changed)
            sheet = sheet.copyWith({.rows = std::move(rows)});
    }
    return edited.copyWith({.sheets = std::move(sheets)});
}

ExcelEditorNotifier::SheetOrigin ExcelEditorNotifier::_originOf(std::optional<QString> packageName,
                                                                const TableData& sheet, int headerIndex)
{
    // Starts with every row and column as its own source: three rows give 0, 1, 2. Later edits
    // remove entries or insert new ids at the same positions as in the table.
    SheetOrigin origin;
    origin.packageName = std::move(packageName);
    origin.baseline = sheet;
    origin.headerIndex = headerIndex;
    origin.rowSource.reserve(sheet.rows.size());
    // Rows can be longer than the header. With 3 headers and a row of 5 cells the columns run from
    // 0 to 4, so that the extra cells have a source too.
    qsizetype width = sheet.headers.size();
    for (qsizetype i = 0; i < sheet.rows.size(); ++i) {
        origin.rowSource.append(int(i));
        width = std::max(width, sheet.rows.at(i).size());
    }
    for (qsizetype c = 0; c < width; ++c)
        origin.columnSource.append(int(c));
    return origin;
}

void ExcelEditorNotifier::_resetOrigins(const QList<TableData>& sheets, const QStringList& packageNames,
                                        const QList<std::vector<int>>& rowPositions)
{
    // Makes the tables just written the new baselines. A sheet patched in place or left alone
    // keeps its header row, and its row positions come from the writer or from the old origin. The
    // old origins are matched by index, so the sheet list must not have changed since the write
    // began.
    QList<SheetOrigin> next;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const bool same = i < m_origins.size() && m_origins.at(i).packageName && i < packageNames.size()
            && sameTable(m_origins.at(i).baseline, sheets.at(i));
        // A sheet written from its table has its header on the first row.
        const bool patched = i < rowPositions.size() && !rowPositions.at(i).empty();
        const int header = (same || patched) && i < m_origins.size() ? m_origins.at(i).headerIndex : 0;
        SheetOrigin origin = _originOf(i < packageNames.size() ? std::optional<QString>(packageNames.at(i)) : std::nullopt,
                                       sheets.at(i), header);
        if (patched)
            origin.rowPositions = rowPositions.at(i);
        else if (same)
            origin.rowPositions = m_origins.at(i).rowPositions;
        else if (i < packageNames.size() && !sheets.at(i).rows.isEmpty()) {
            // Written from its table, the sheet has its data right below the header: three rows
            // get the positions 1, 2, 3.
            std::vector<int> written(std::size_t(sheets.at(i).rows.size()));
            for (std::size_t r = 0; r < written.size(); ++r)
                written[r] = int(r) + 1;
            origin.rowPositions = std::move(written);
        }
        next.append(std::move(origin));
    }
    m_origins = std::move(next);
    m_packageSheets = packageNames;
    m_originsKnown = true;
}

// Returns null when the bookkeeping does not match the sheets; callers then edit the table without
// logging. The pointer leads into m_origins and is good until that list changes.
ExcelEditorNotifier::SheetOrigin* ExcelEditorNotifier::_activeOrigin()
{
    const int index = state().activeSheetIndex;
    if (!m_originsKnown || m_origins.size() != state().file.sheets.size() || index < 0 || index >= m_origins.size())
        return nullptr;
    return &m_origins[index];
}

std::shared_ptr<const xlsx::SheetPatch> ExcelEditorNotifier::_patchOf(const SheetOrigin& origin,
                                                                      const TableData& sheet) const
{
    // Describes the sheet as the moves made since the baseline plus the cells that differ from
    // their source, with cells given at their present positions. After deleting row 0 of three,
    // rowSource is 1, 2: present row 0 is compared with baseline row 1 and found equal, so the
    // patch holds the deletion and no cells.
    auto patch = std::make_shared<xlsx::SheetPatch>();
    patch->headerIndex = origin.headerIndex;
    patch->dataRows = origin.baseline.rows.size();
    patch->rowPositions = origin.rowPositions;
    patch->steps = origin.steps;
    const TableData& base = origin.baseline;
    const auto sourceColumn = [&origin](qsizetype column) {
        return column < origin.columnSource.size() ? origin.columnSource.at(column) : -1;
    };
    for (qsizetype c = 0; c < sheet.headers.size(); ++c) {
        const int from = sourceColumn(c);
        const QString before = from >= 0 && from < base.headers.size() ? base.headers.at(from) : QString();
        if (sheet.headers.at(c) == before)
            continue;
        // Headers are kept as text, so the old one is first turned back into the value it stands
        // for. Renaming 2023 to 2024 then writes a number, while renaming Year to 2024 writes
        // text. Row -1 marks a header cell.
        const CellValue was = isPlainNumber(before) ? numberOf(before) : CellValue::text(before);
        patch->cells.append({-1, int(c), typedValue(sheet.headers.at(c), was)});
    }
    // Once a column has been deleted, the shortcut by shared row data below is not used, and rows
    // are compared cell by cell through columnSource.
    bool columnsMoved = false;
    for (const xlsx::SheetPatch::Step& step : origin.steps)
        columnsMoved = columnsMoved || step.kind == xlsx::SheetPatch::StepKind::DeleteColumn;
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        const int from = r < origin.rowSource.size() ? origin.rowSource.at(r) : -1; // negative: a new row
        const Row& row = sheet.rows.at(r);
        const Row* before = from >= 0 && from < base.rows.size() ? &base.rows.at(from) : nullptr;
        if (before && !columnsMoved && before->constData() == row.constData() && before->size() == row.size())
            continue;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const int fromColumn = sourceColumn(c);
            const CellValue was = before && fromColumn >= 0 && fromColumn < before->size() ? before->at(fromColumn)
                                                                                           : CellValue();
            const CellValue& now = row.at(c);
            // A new row is filled with empty texts and has no source, so without the blank test
            // all its cells would be written. A cell that held something and is now blank does get
            // past this line and is written as empty.
            if (now == was || (isBlankValue(now) && isBlankValue(was)))
                continue;
            if (now.kind() != CellValue::Kind::Text) {
                patch->cells.append({int(r), int(c), now});
                continue;
            }
            const QString typed = now.textValue();
            const QString trimmed = typed.trimmed();
            // The text is split into formula and result: with spaces around =A1+B1 the formula
            // stored is A1+B1, next to its computed value. A lone = is too short and is treated as
            // plain text.
            if (trimmed.startsWith(QLatin1Char('=')) && trimmed.size() > 1) {
                // The cell's own coordinate is entered before evaluation starts, so that a formula
                // leading back to its own cell meets it among those being visited.
                const QSet<QString> visiting{FormulaEvaluatorService::getCellCoordinate(r, c)};
                const CellValue result = FormulaEvaluatorService::evaluateCell(sheet.rows, now, visiting);
                patch->cells.append({int(r), int(c), result, trimmed.mid(1).trimmed()});
                continue;
            }
            patch->cells.append({int(r), int(c), typedValue(typed, was)});
        }
    }
    return patch;
}

QCoro::Task<void> ExcelEditorNotifier::_saveWorkbook(ParsedFileModel written, QString outputPath, bool inPlace)
{
    // The notifier may be destroyed while a write is awaited; this pointer then turns null, and
    // members must not be used any more.
    QPointer<ExcelEditorNotifier> self(this);
    // Without origins that match the sheets one to one no patch can be worked out, so the whole
    // workbook is written from its tables.
    if (!m_originsKnown || m_origins.size() != written.sheets.size()) {
        co_await m_writers.excel(outputPath, written.sheets);
        co_return;
    }
    QList<EditedWorkbookSheet> sheets;
    QStringList kept;
    for (qsizetype i = 0; i < written.sheets.size(); ++i) {
        const SheetOrigin& origin = m_origins.at(i);
        const TableData& table = written.sheets.at(i);
        // A renamed sheet counts as changed as well, since sameTable compares names. A sheet added
        // in the editor has no package name and gets no patch, so its table is what the writer has
        // to go by.
        const bool changed = !origin.packageName || !sameTable(origin.baseline, table);
        std::shared_ptr<const xlsx::SheetPatch> patch;
        if (changed && origin.packageName)
            patch = _patchOf(origin, table);
        sheets.append({origin.packageName, changed, table, std::move(patch)});
        if (origin.packageName)
            kept << *origin.packageName;
    }
    // Names in the package that no remaining origin refers to belong to deleted sheets.
    QStringList removed;
    for (const QString& name : m_packageSheets)
        if (!kept.contains(name))
            removed << name;
    // Taken before the wait, because the user can go on editing while the file is written; both
    // are compared with the later state below.
    const int changesAtStart = m_sheetListChanges;
    const QList<SheetOrigin> atStart = m_origins;
    const EditedWorkbookResult result = co_await m_writers.excelInPlace(written.filePath, outputPath, sheets, removed);
    // An export leaves the opened file as it was, so its baselines still hold and must not be
    // replaced.
    if (!self || !inPlace)
        co_return;
    if (m_sheetListChanges != changesAtStart || result.sheetNames.size() != written.sheets.size()) {
        m_originsKnown = false; // sheets added or removed meanwhile: the next save writes them all
        co_return;
    }
    // Copied before the reset overwrites them, as they hold the moves made during the write. If
    // the file's identity is still the written one there were no edits, and the fresh origins are
    // right as they are.
    const QList<SheetOrigin> since = m_origins;
    _resetOrigins(written.sheets, result.sheetNames, result.rowPositions);
    if (state().file.identity() == written.identity())
        co_return;
    // Edits typed meanwhile: their moves now count from the written sheets.
    for (qsizetype i = 0; i < m_origins.size(); ++i) {
        // Translates sources from the old baseline to the written one. If the ids were 0, 2, -7
        // when writing began, they now stand for written rows 0, 1, 2; had the user deleted the
        // first row meanwhile, the remaining 2, -7 become 1, 2. An id unknown at the start belongs
        // to a row or column added since and gets a new one. The counter moves on for known ids
        // too, which only leaves gaps, as new ids need just be distinct.
        const auto rebase = [this](const QList<int>& now, const QList<int>& written) {
            QHash<int, int> at;
            at.reserve(written.size());
            for (qsizetype k = 0; k < written.size(); ++k)
                at.insert(written.at(k), int(k));
            QList<int> out;
            out.reserve(now.size());
            for (const int id : now)
                out.append(at.value(id, m_nextNewId--));
            return out;
        };
        SheetOrigin& origin = m_origins[i];
        origin.rowSource = rebase(since.at(i).rowSource, atStart.at(i).rowSource);
        origin.columnSource = rebase(since.at(i).columnSource, atStart.at(i).columnSource);
        // The first steps are already in the written file; keeping them would apply those moves
        // twice at the next save.
        origin.steps = since.at(i).steps.mid(atStart.at(i).steps.size());
    }
}

// The common end of edits to the active sheet: it puts the table in place and marks the file as
// modified. It does not touch m_origins, so callers that move rows or columns log that themselves.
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
    // An index outside the sheets is ignored. The selection goes back to the first cell, as the
    // old position may not exist in the other sheet.
    if (index < 0 || index >= state().file.sheets.size())
        return;
    setState(state().copyWith({.activeSheetIndex = index, .selectedRow = 0, .selectedCol = 0}));
}

void ExcelEditorNotifier::addSheet(const QString& name)
{
    const ExcelEditorState& s = state();
    // A blank name becomes Sheet plus the new count, so a file with two sheets gets Sheet3.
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
    // Appended at the same end as the sheet, to keep both lists parallel. Having no package name,
    // it marks the sheet as not yet in the file.
    m_origins.append(SheetOrigin{});
    // Lets a save that is still running notice that its origins no longer fit the sheet list.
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
    // A name that is blank after trimming is ignored. The origin keeps the old package name on
    // purpose of matching: the save finds the sheet by it and sees the new name in the table.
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
    // The last sheet cannot be deleted, so the file keeps at least one.
    if (s.file.sheets.size() <= 1 || index < 0 || index >= s.file.sheets.size())
        return;
    QList<TableData> sheets = s.file.sheets;
    sheets.removeAt(index);
    // The origin goes with its sheet. Its package name is then missing among the kept ones, which
    // is how _saveWorkbook learns that the sheet was removed.
    if (index < m_origins.size())
        m_origins.removeAt(index);
    ++m_sheetListChanges;
    // The sheet that moves up becomes active, or the new last one: deleting index 2 of three
    // activates 1, deleting index 0 activates the new 0.
    const int active = index < sheets.size() ? index : int(sheets.size()) - 1;
    setState(s.copyWith({.file = s.file.copyWith({.sheets = std::move(sheets)}),
                         .activeSheetIndex = active,
                         .selectedRow = 0,
                         .selectedCol = 0,
                         .isModified = true}));
}

void ExcelEditorNotifier::selectCell(int row, int col)
{
    // Positions are stored unchecked; selectedCellValue and selectedCellCoordinate deal with those
    // outside the sheet.
    setState(state().copyWith({.selectedRow = row, .selectedCol = col}));
}

// Stores the typed text as text, whatever it looks like; numbers, booleans and formulas are worked
// out by _patchOf at saving. Nothing is logged in the origin, because changed values are found by
// comparing with the baseline.
void ExcelEditorNotifier::updateCell(int row, int col, const QString& value)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet || row < 0 || row >= sheet->rows.size() || col < 0)
        return;
    // Other rows stay shared with the previous record: they are never changed in place.
    QList<Row> rows = sheet->rows;
    Row target = rows.at(row);
    // Fills a short row up to the column: writing to column 4 of a two-cell row first makes it
    // five cells long.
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
    // An index equal to the row count is allowed and appends.
    if (atIndex && (*atIndex < 0 || *atIndex > count))
        return;
    const qsizetype width = std::max<qsizetype>(1, sheet->headers.size());
    QList<Row> rows = sheet->rows;
    const int position = atIndex ? *atIndex : int(count);
    rows.insert(position, Row(width, CellValue::text(QString())));
    if (SheetOrigin* origin = _activeOrigin()) {
        // The new id is no baseline row, so _patchOf finds no source and compares the cells with
        // empty ones. The step must carry the same position as the insertion, since the patch
        // relies on the steps in order.
        origin->rowSource.insert(position, m_nextNewId--);
        origin->steps.append({xlsx::SheetPatch::StepKind::InsertRow, position});
    }
    _updateCurrentSheet(sheet->copyWith({.rows = std::move(rows)}));
    // A second state change for the selection, as _updateCurrentSheet does not set it. The sheet
    // pointer led into the replaced state and must not be read from here on.
    setState(state().copyWith({.selectedRow = position}));
}

void ExcelEditorNotifier::deleteRow(int index)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet || sheet->rows.isEmpty() || index < 0 || index >= sheet->rows.size())
        return;
    QList<Row> rows = sheet->rows;
    rows.removeAt(index);
    if (SheetOrigin* origin = _activeOrigin(); origin && index < origin->rowSource.size()) {
        origin->rowSource.removeAt(index);
        // The index counts in the table as it is at this moment, after all earlier steps, so steps
        // must be logged in the order of the edits.
        origin->steps.append({xlsx::SheetPatch::StepKind::DeleteRow, index});
    }
    const int last = int(rows.size()) - 1;
    _updateCurrentSheet(sheet->copyWith({.rows = std::move(rows)}));
    // Selects the row that moved up, or the new last one: deleting row 2 of three selects 1. After
    // the only row is deleted last is -1, and the selection stays at 0.
    setState(state().copyWith({.selectedRow = std::max(0, std::min(index, last))}));
}

void ExcelEditorNotifier::updateHeader(int index, const QString& name)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet || index < 0 || index >= sheet->headers.size())
        return;
    // No step is logged; _patchOf finds a changed header by comparing it with the baseline's.
    QStringList headers = sheet->headers;
    headers[index] = name;
    _updateCurrentSheet(sheet->copyWith({.headers = std::move(headers)}));
}

void ExcelEditorNotifier::addColumn(std::optional<QString> headerName)
{
    const TableData* sheet = state().activeSheet();
    if (!sheet)
        return;
    // The column is added at the end, at the index equal to the present header count. Without a
    // name, or with a blank one, it gets Kolom and its column letters.
    const int newIndex = int(sheet->headers.size());
    QString name = headerName ? headerName->trimmed() : QString();
    if (name.isEmpty())
        name = QStringLiteral("Kolom ") + columnLetters(newIndex);
    QStringList headers = sheet->headers;
    headers.push_back(name);
    // The new column comes after every cell the rows hold, so nothing moves.
    if (SheetOrigin* origin = _activeOrigin())
        while (origin->columnSource.size() <= newIndex)
            origin->columnSource.append(m_nextNewId--);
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
    if (SheetOrigin* origin = _activeOrigin()) {
        // Dropping the source entry lets the columns behind it keep their own sources, so that
        // their cells are compared with the right baseline cells after moving left.
        if (index < origin->columnSource.size())
            origin->columnSource.removeAt(index);
        origin->steps.append({xlsx::SheetPatch::StepKind::DeleteColumn, index});
    }
    // Rows that end before the deleted column have nothing to remove and are left as they are.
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
    // Changes the display alone, so the file is not marked as modified.
    setState(state().copyWith({.showEvaluatedFormulas = !state().showEvaluatedFormulas}));
}

// ---- writing ----

QCoro::Task<QString> ExcelEditorNotifier::_write(QString path, QList<TableData> sheets, int activeIndex, bool asCsv)
{
    // A CSV file holds one sheet, so the active one is written, or the first if the index is out
    // of range. The returned note is empty unless the CSV writer reports that it had to change the
    // encoding.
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
    // Works on the record as it is when the save begins and returns whether the file was written.
    // Errors derived from std::exception do not leave the coroutine; they become a status message
    // and the result false.
    QPointer<ExcelEditorNotifier> self(this);
    setState(state().copyWith({.isSaving = true}));
    const ParsedFileModel written = state().file;
    const int activeIndex = state().activeSheetIndex;
    try {
        // The workspace gets the record before the file is written, with unedited formula cells
        // turned back into the values they were read with. If the write then fails, this update
        // stays and the file remains marked as modified.
        workspaceFilesProvider(scope).updateFileByPath(written.filePath, _workspaceRecord(written));
        QString note;
        if (isCsvByPath(written.filePath))
            note = co_await _write(written.filePath, written.sheets, activeIndex, true);
        else
            co_await _saveWorkbook(written, written.filePath, true);
        // The editor is gone but the write has finished, so the result is still true; there is no
        // state left to update.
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
    // isSaving is set for as long as the dialog is open, so every way out has to clear it; after a
    // path is picked, exportToPath does that.
    QPointer<ExcelEditorNotifier> self(this);
    setState(state().copyWith({.isSaving = true}));
    const QString fileName = state().file.fileName;
    std::optional<QString> path;
    try {
        path = co_await FileDialogs::pickSaveSpreadsheetPath(fileName);
    } catch (const std::exception& error) {
        if (self)
            setState(state().copyWith(
                {.isSaving = false, .statusMessage = QStringLiteral("Gagal mengekspor berkas: ") + errorText(error)}));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    // No path means that the user cancelled, which ends without a message.
    if (!path) {
        setState(state().copyWith({.isSaving = false}));
        co_return std::nullopt;
    }
    co_return co_await exportToPath(*path);
}

QCoro::Task<std::optional<QString>> ExcelEditorNotifier::exportToPath(QString path)
{
    // Writes a copy and leaves isModified as it is, since the opened file does not receive the
    // edits. Gives the path on success and nothing on failure.
    QPointer<ExcelEditorNotifier> self(this);
    setState(state().copyWith({.isSaving = true}));
    const ParsedFileModel file = state().file;
    const int activeIndex = state().activeSheetIndex;
    try {
        QString note;
        // CSV is used when either the opened file or the target is one, and then just one sheet
        // goes out. Otherwise the workbook is written to the new path with the opened file as its
        // source.
        if (isCsvByPath(file.filePath) || isCsvByPath(path))
            note = co_await _write(path, file.sheets, activeIndex, true);
        else
            co_await _saveWorkbook(file, path, false);
        if (!self)
            co_return path;
        setState(state().copyWith(
            {.isSaving = false, .statusMessage = QStringLiteral("Berkas berhasil diekspor ke: ") + path + note}));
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

// Gives the notifier for a record and sheet index, making it on first use; the same record with
// another index gets its own. Whoever keeps the returned reference must also keep the record,
// because once its identity has expired the next call erases the entry and its notifier.
ExcelEditorNotifier& ExcelEditorFamily::get(const ParsedFileModel& file, int sheetIndex)
{
    // A record nobody holds can never be passed in again: its entries go.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->first.first.expired())
            it = m_entries.erase(it);
        else
            ++it;
    }
    // The key holds a weak pointer, so the map itself does not keep a record's identity alive and
    // expired entries can be found.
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
