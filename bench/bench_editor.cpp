/*
 * Drives the spreadsheet editor's notifier without widgets, for two commands. benchEditor times
 * formula evaluation over a generated sheet, then an edit passed from the notifier to the
 * evaluation cache, then saving one changed cell in a three-sheet workbook. benchEdit collects its
 * options, reads the file, applies the edits in the order given and only then saves or exports, so
 * a rejected option or edit ends the run before that write. Both block on the coroutine tasks
 * through test::await, which hands a task's exception to the caller.
 */
#include <cstdio>
#include <exception>

#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QCoroTask>

#include "bench.h"
#include "support/await.h"
#include "core/providers/provider_scope.h"
#include "core/services/excel_service.h"
#include "core/services/formula_evaluation_cache.h"
#include "core/services/formula_evaluator_service.h"
#include "features/excel_editor/providers/excel_editor_provider.h"

namespace {

using namespace vorda;

// 12 columns; D holds =B{n}*C{n} and E a running =E{n-1}+C{n}.
TableData makeSheet(int rows, const QString& name)
{
    QStringList headers;
    for (int c = 0; c < 12; ++c)
        headers << QStringLiteral("K%1").arg(c + 1);
    QList<Row> data;
    data.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const int n = i + 1;
        Row row;
        row.reserve(12);
        // For the third row (i = 2) this gives B = 2, C = 3.5, D "=B3*C3" and E "=E2+C3". The
        // first row has no total above it and starts with "=C1". Each E needs the E above, so the
        // last one depends on every row.
        row << CellValue::text(QStringLiteral("Baris ") + QString::number(n)) << CellValue::integer(i % 97)
            << CellValue::real(1.5 + i % 13) << CellValue::text(QStringLiteral("=B%1*C%1").arg(n))
            << CellValue::text(n == 1 ? QStringLiteral("=C1") : QStringLiteral("=E%1+C%2").arg(n - 1).arg(n));
        // F to L are plain text that no formula refers to; the third row starts them with "v19".
        for (int c = 5; c < 12; ++c)
            row << CellValue::text(QStringLiteral("v%1").arg((i * 7 + c) % 1000));
        data.push_back(std::move(row));
    }
    return TableData(name, headers, data);
}

// Waits for the task and drops its value. An exception is printed and becomes false, so callers
// can stop with a plain if.
template <class T>
bool run(QCoro::Task<T> task)
{
    try {
        test::await(std::move(task));
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
        return false;
    }
    return true;
}

} // namespace

// editor [--rows 100000]
int benchEditor(const QStringList& args)
{
    const int rows = option(args, QStringLiteral("--rows"), QStringLiteral("100000")).toInt();
    const TableData sheet = makeSheet(rows, QStringLiteral("Data"));

    QElapsedTimer timer;
    timer.start();
    const auto evaluated = FormulaEvaluatorService::evaluateMatrix(sheet.rows);
    // Printing the last total shows that the whole E chain was evaluated; it needs at least one
    // row.
    std::printf("evaluateMatrix      %8d rows x 12   %8.3f s   last running total %s\n", rows, seconds(timer),
                qPrintable(evaluated.last().at(4).toText()));

    // One edit as the grid sees it: the notifier's new state, then the cache's computed rows.
    ParsedFileModel file(QStringLiteral("/tmp/bench.xlsx"), QStringLiteral("bench.xlsx"), 0, {sheet});
    ExcelEditorNotifier notifier(file, 0);
    FormulaEvaluationCache cache;
    cache.setRows(notifier.state().activeSheet()->rows);
    const auto paintRows = [&cache](int first) {
        // What a view of 30 rows around the edit asks for.
        for (int r = first; r < first + 30; ++r)
            for (int c = 0; c < 12; ++c)
                cache.value(r, c);
    };
    // Reads the window once before timing, so the first edit is not charged for the first read.
    paintRows(rows / 2);
    const int target = rows / 2;
    // Column A is text that no formula uses. Column C feeds D in its own row and, through E, the
    // running total of that row and all rows below, so the two edits show the cheap and the costly
    // case.
    for (const int col : {0, 2}) {
        timer.restart();
        notifier.updateCell(target, col, QStringLiteral("7"));
        const double copy = seconds(timer);
        // The cache has to be given the rows of the new state before the window is read again.
        // With 100000 rows the window is indexes 50000 to 50029, and the printed total is from its
        // last row.
        cache.setRows(notifier.state().activeSheet()->rows);
        paintRows(target);
        std::printf("edit round trip     column %c, row %d   %8.3f s   (state copy %.4f s)  %s\n", 'A' + col,
                    target + 1, seconds(timer), copy, qPrintable(cache.value(target + 29, 4).toText()));
    }

    // Saving a three-sheet workbook with one changed cell, against writing that sheet alone.
    QTemporaryDir scratch;
    const QString book = QDir(scratch.path()).filePath(QStringLiteral("three.xlsx"));
    const QString alone = QDir(scratch.path()).filePath(QStringLiteral("alone.xlsx"));
    const ExcelService service;
    // The sheet written alone is the second one, the same sheet that is edited and saved below, so
    // the two times are comparable.
    const QList<TableData> three{sheet, makeSheet(rows, QStringLiteral("Dua")), makeSheet(rows, QStringLiteral("Tiga"))};
    if (!run(service.exportToExcelFile(book, three)))
        return 1;
    timer.restart();
    if (!run(service.exportToExcelFile(alone, {three.at(1)})))
        return 1;
    const double single = seconds(timer);
    ParsedFileModel loaded;
    // The lambda is a temporary whose captures the coroutine uses. It lives until the end of this
    // full expression, and run waits inside it, so the captures stay valid; storing the task for
    // later would break that.
    if (!run([&]() -> QCoro::Task<void> { loaded = co_await service.readFile(book); }()))
        return 1;
    // The scope's data goes to the temporary folder instead of a lasting one. The folder is
    // declared earlier, so it is removed only after the scope is gone.
    ProviderScope scope(ScopeOptions{.dataDirectory = QDir(scratch.path()).filePath(QStringLiteral("data"))});
    ExcelEditorNotifier saver(loaded, 1);
    saver.updateCell(10, 0, QStringLiteral("diubah"));
    // Started after the edit, so only the save is measured.
    timer.restart();
    if (!run(saver.saveChanges(scope)))
        return 1;
    const double save = seconds(timer);
    // A ratio near 1 means the save costs about as much as writing one sheet, near 3 as much as
    // writing all of them.
    std::printf("one-cell save       3 sheets x %d rows   %8.3f s   one sheet alone %.3f s   ratio %.2f\n", rows, save,
                single, save / single);
    return 0;
}

namespace {

int failWith(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    return 1;
}

} // namespace

// edit FILE [--header-row SHEET=N]... [--set 'SHEET!B3=10']... [--insert-row 'SHEET!4']...
//      [--delete-column 'SHEET!C']... (--save | --export PATH)
// Coordinates are the editor's: row 1 is the first data row.
int benchEdit(const QStringList& args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: vorda_bench edit FILE [--header-row SHEET=N]... [--set 'SHEET!B3=10']... "
                             "[--insert-row 'SHEET!4']... [--delete-column 'SHEET!C']... (--save | --export PATH)\n");
        return 2;
    }
    const QString path = args.first();
    // Header rows are kept apart from the edits because they decide how the file is read, before
    // any edit can run.
    QList<std::pair<QString, int>> headerRows;
    QList<std::pair<QString, QString>> actions;
    bool save = false;
    std::optional<QString> exportPath;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const bool takesValue = arg == QStringLiteral("--header-row") || arg == QStringLiteral("--set")
            || arg == QStringLiteral("--insert-row") || arg == QStringLiteral("--delete-column")
            || arg == QStringLiteral("--export");
        if (arg == QStringLiteral("--save")) {
            save = true;
        } else if (takesValue && i + 1 < args.size()) {
            // Consumes the value as well. An option standing last without its value fails the
            // condition above and is reported as incomplete.
            const QString value = args.at(++i);
            if (arg == QStringLiteral("--export")) {
                exportPath = value;
            } else if (arg == QStringLiteral("--header-row")) {
                // Splitting at the last '=' lets a sheet name contain one. "Data=3" is stored as
                // Data with index 2, since the reader counts header rows from 0.
                const qsizetype eq = value.lastIndexOf(QLatin1Char('='));
                bool ok = false;
                const int row = eq > 0 ? value.mid(eq + 1).toInt(&ok) : 0;
                if (!ok || row < 1)
                    return failWith(QStringLiteral("--header-row wants SHEET=N with N from 1: ") + value);
                headerRows.append({value.left(eq), row - 1});
            } else {
                actions.append({arg, value});
            }
        } else {
            return failWith(QStringLiteral("unknown or incomplete option: ") + arg);
        }
    }
    // Equal when both or neither are given, so past this point exactly one target is set.
    if (save == exportPath.has_value())
        return failWith(QStringLiteral("give either --save or --export PATH"));

    const ExcelService service;
    ParsedFileModel file;
    QList<int> headerIndexes;
    try {
        file = test::await(service.readFile(path));
        if (!headerRows.isEmpty()) {
            QList<SheetRequest> requests;
            for (const auto& [sheet, row] : headerRows)
                requests.append({row, sheet});
            const QList<std::optional<TableData>> read = test::await(service.readSheets(path, requests));
            QList<TableData> sheets = file.sheets;
            // Results are matched to requests by position. If a sheet is named twice, the later
            // request wins.
            for (qsizetype r = 0; r < requests.size(); ++r) {
                qsizetype at = -1;
                for (qsizetype s = 0; s < sheets.size(); ++s)
                    if (sheets.at(s).name == requests.at(r).sheetName)
                        at = s;
                if (at < 0 || !read.at(r))
                    return failWith(QStringLiteral("no sheet named ") + requests.at(r).sheetName);
                sheets[at] = *read.at(r);
                // The list is indexed by sheet, so gaps are filled with 0, the first row. A single
                // request for the third sheet with header row 4 gives 0, 0, 3.
                while (headerIndexes.size() <= at)
                    headerIndexes.append(0);
                headerIndexes[at] = requests.at(r).headerRowIndex;
            }
            file = file.copyWith({.sheets = std::move(sheets)});
        }
    } catch (const std::exception& error) {
        return failWith(QString::fromUtf8(error.what()));
    }

    ExcelEditorNotifier notifier(file, 0, {}, headerIndexes);
    // Makes the named sheet active and puts the text after the last '!' into rest, so a sheet name
    // may itself contain '!'. Names must match exactly; false means no '!' or no such sheet.
    const auto selectSheet = [&notifier](const QString& target, QString& rest) {
        const qsizetype bang = target.lastIndexOf(QLatin1Char('!'));
        if (bang < 0)
            return false;
        const QString name = target.left(bang);
        rest = target.mid(bang + 1);
        const QList<TableData>& sheets = notifier.state().file.sheets;
        for (qsizetype s = 0; s < sheets.size(); ++s) {
            if (sheets.at(s).name == name) {
                notifier.selectSheet(int(s));
                return true;
            }
        }
        return false;
    };
    // The lazy first group ends at the first '!' that is followed by a cell and '=', which leaves
    // later '!' and '=' to the value: "Data!B3==Lain!A1" splits into "Data!", "B3" and "=Lain!A1".
    // The option lets the value span lines.
    static const QRegularExpression setPattern(QStringLiteral("^(.*?!)([A-Za-z]+[0-9]+)=(.*)$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    for (const auto& [action, target] : actions) {
        QString rest;
        if (action == QStringLiteral("--set")) {
            // Only sheet and cell are passed to selectSheet. It splits at the last '!', which
            // could otherwise be one inside the value.
            const QRegularExpressionMatch match = setPattern.match(target);
            if (!match.hasMatch() || !selectSheet(match.captured(1) + match.captured(2), rest))
                return failWith(QStringLiteral("--set wants SHEET!CELL=VALUE of a sheet of the file: ") + target);
            const auto cell = FormulaEvaluatorService::parseCellCoordinate(rest);
            // Fetched after the switch and anew for each action, because the selection and every
            // edit change the notifier's state.
            const TableData* sheet = notifier.state().activeSheet();
            if (!cell || cell->first < 0 || cell->first >= sheet->rows.size())
                return failWith(QStringLiteral("no data row for ") + target);
            notifier.updateCell(int(cell->first), int(cell->second), match.captured(3));
        } else if (action == QStringLiteral("--insert-row")) {
            bool ok = false;
            // When the sheet is not found ok stays false, so the check below covers both a bad
            // sheet and a bad number.
            const int row = selectSheet(target, rest) ? rest.toInt(&ok) : 0;
            const TableData* sheet = notifier.state().activeSheet();
            // One past the last row is allowed and appends: with 5 data rows, N = 6 becomes index
            // 5.
            if (!ok || row < 1 || row > sheet->rows.size() + 1)
                return failWith(QStringLiteral("--insert-row wants SHEET!N within the data rows: ") + target);
            notifier.addRow(row - 1);
        } else {
            qint64 column = -1;
            if (selectSheet(target, rest)) {
                // The parser wants a full cell, so a row is added to the letters: "C" is read as
                // "C1", column index 2. Without a sheet or a valid column the value stays -1 and
                // is refused below.
                if (const auto cell = FormulaEvaluatorService::parseCellCoordinate(rest + QStringLiteral("1")))
                    column = cell->second;
            }
            const TableData* sheet = notifier.state().activeSheet();
            if (column < 0 || column >= sheet->headers.size())
                return failWith(QStringLiteral("--delete-column wants SHEET!LETTERS of a column: ") + target);
            notifier.deleteColumn(int(column));
        }
    }

    QTemporaryDir scratch;
    ProviderScope scope(ScopeOptions{.dataDirectory = QDir(scratch.path()).filePath(QStringLiteral("data"))});
    QElapsedTimer timer;
    timer.start();
    // Saving reports a bool; an export counts as written when its result holds a value.
    bool written = false;
    if (save)
        written = test::await(notifier.saveChanges(scope));
    else
        written = test::await(notifier.exportToPath(*exportPath)).has_value();
    const double took = seconds(timer);
    const QString status = notifier.state().statusMessage.value_or(QString());
    // The editor's own status message goes to stdout and the varying time to stderr, so stdout can
    // be compared between runs.
    std::printf("%s\n", qPrintable(status));
    std::fprintf(stderr, "written in %.3f s\n", took);
    return written ? 0 : 1;
}
