#include <cstdio>
#include <exception>

#include <QDir>
#include <QElapsedTimer>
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
        row << CellValue::text(QStringLiteral("Baris ") + QString::number(n)) << CellValue::integer(i % 97)
            << CellValue::real(1.5 + i % 13) << CellValue::text(QStringLiteral("=B%1*C%1").arg(n))
            << CellValue::text(n == 1 ? QStringLiteral("=C1") : QStringLiteral("=E%1+C%2").arg(n - 1).arg(n));
        for (int c = 5; c < 12; ++c)
            row << CellValue::text(QStringLiteral("v%1").arg((i * 7 + c) % 1000));
        data.push_back(std::move(row));
    }
    return TableData(name, headers, data);
}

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
    paintRows(rows / 2);
    const int target = rows / 2;
    for (const int col : {0, 2}) {
        timer.restart();
        notifier.updateCell(target, col, QStringLiteral("7"));
        const double copy = seconds(timer);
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
    const QList<TableData> three{sheet, makeSheet(rows, QStringLiteral("Dua")), makeSheet(rows, QStringLiteral("Tiga"))};
    if (!run(service.exportToExcelFile(book, three)))
        return 1;
    timer.restart();
    if (!run(service.exportToExcelFile(alone, {three.at(1)})))
        return 1;
    const double single = seconds(timer);
    ParsedFileModel loaded;
    if (!run([&]() -> QCoro::Task<void> { loaded = co_await service.readFile(book); }()))
        return 1;
    ProviderScope scope(ScopeOptions{.dataDirectory = QDir(scratch.path()).filePath(QStringLiteral("data"))});
    ExcelEditorNotifier saver(loaded, 1);
    saver.updateCell(10, 0, QStringLiteral("diubah"));
    timer.restart();
    if (!run(saver.saveChanges(scope)))
        return 1;
    const double save = seconds(timer);
    std::printf("one-cell save       3 sheets x %d rows   %8.3f s   one sheet alone %.3f s   ratio %.2f\n", rows, save,
                single, save / single);
    return 0;
}
