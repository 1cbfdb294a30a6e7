/*
 * Times ExcelService writing generated tables as a new workbook, as a CSV file and as a sheet
 * appended to a workbook. One table is built for each size and shared by its repeats. Each write
 * goes through measure, which resets the memory peak, waits for the task and prints one line. The
 * workbook step must come before the append step, which is given the path it writes. An error
 * derived from std::exception is printed as a failed line and the next step still runs.
 */
#include <cstdio>
#include <exception>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <QCoroTask>

#include "bench.h"
#include "core/services/excel_service.h"

namespace {

using namespace vorda;

// 12 mixed columns: texts, integers, decimals, dates, booleans and blanks.
TableData makeTable(int rows)
{
    // The headers must match the cells appended below in number and order. Values derive from the
    // row number alone, so every run writes the same data.
    QStringList headers;
    for (const char* name : {"Nama", "Kota", "Kode", "Jumlah", "Harga", "Diskon", "Tanggal", "Waktu", "Aktif",
                             "Catatan", "Nilai", "Kosong"})
        headers.append(QString::fromLatin1(name));
    static const QString cities[] = {QStringLiteral("Jakarta"), QStringLiteral("Bandung"), QStringLiteral("Surabaya"),
                                     QStringLiteral("Medan"), QStringLiteral("Makassar")};
    QList<Row> data;
    data.reserve(rows);
    const QDate start(2024, 1, 1);
    for (int i = 0; i < rows; ++i) {
        Row row;
        row.reserve(12);
        row.append(CellValue::text(QStringLiteral("Pelanggan ") + QString::number(i)));
        row.append(CellValue::text(cities[i % 5]));
        row.append(CellValue::text(QStringLiteral("K-") + QString::number(100000 + i)));
        row.append(CellValue::integer(i % 1000));
        row.append(CellValue::real(i * 1.25 + 0.01));
        row.append(CellValue::real((i % 7) / 10.0));
        row.append(CellValue::dateTime(QDateTime(start.addDays(i % 3650), QTime(0, 0))));
        // Row 1500 gives day 40 and 12:00:00.500, which is 10 February 2024, so this column
        // carries milliseconds.
        row.append(CellValue::dateTime(QDateTime(start.addDays(i % 365), QTime(i % 24, i % 60, i % 60, i % 1000))));
        row.append(CellValue::boolean(i % 2 == 0));
        row.append(i % 3 == 0 ? CellValue() : CellValue::text(QStringLiteral("catatan baris ") + QString::number(i)));
        // Widened before multiplying, since the product passes the int range from row 271,182 on.
        row.append(CellValue::integer(qint64(i) * 7919));
        row.append(CellValue());
        data.append(row);
    }
    return TableData(QStringLiteral("Data"), headers, data);
}

// QCoro 0.8's waitFor never returns when the task raises: carry the error out.
QCoro::Task<void> capture(QCoro::Task<QString> task, std::exception_ptr& error)
{
    // On success error stays null and the task's result is dropped. The reference must stay valid
    // until the task ends, which holds in measure because it waits.
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

// Peak memory of one step alone: writing 5 to clear_refs resets the high-water mark.
void resetPeak()
{
    // Where this file cannot be opened, the peak is not reset and also covers earlier steps.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

template <class Step>
void measure(const char* label, int rows, const QString& path, Step&& step)
{
    // Resets to the memory in use now, so the peak still includes the table being written.
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    std::exception_ptr failure;
    QCoro::waitFor(capture(step(), failure));
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            std::printf("%-8s %8d rows  failed: %s\n", label, rows, error.what());
        }
        return;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-8s %8d rows  %7.3f s  %10.0f rows/s  %7.1f MiB peak  %7.1f MiB file\n", label, rows, seconds,
                rows / seconds, peakMemoryMiB(), double(QFileInfo(path).size()) / (1024.0 * 1024.0));
    std::fflush(stdout);
}

} // namespace

// write [--rows 10000,100000,500000] [--out DIR] [--repeat N]
int benchWrite(const QStringList& args)
{
    QList<int> sizes{10000, 100000, 500000};
    QString outDir;
    int repeat = 1;
    // Arguments are taken in pairs of name and value; an unknown pair is skipped and a single one
    // at the end ignored.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QStringLiteral("--rows")) {
            sizes.clear();
            for (const QString& n : args.at(i + 1).split(QLatin1Char(',')))
                sizes.append(n.toInt());
        } else if (args.at(i) == QStringLiteral("--out")) {
            outDir = args.at(i + 1);
        } else if (args.at(i) == QStringLiteral("--repeat")) {
            repeat = std::max(1, args.at(i + 1).toInt());
        }
    }
    // Deletes its directory when the function returns, so the written files remain only with
    // --out.
    QTemporaryDir scratch;
    const QDir dir(outDir.isEmpty() ? scratch.path() : outDir);
    QDir().mkpath(dir.path());
    const ExcelService service;
    for (const int rows : sizes) {
        const TableData table = makeTable(rows);
        const QString xlsx = dir.filePath(QStringLiteral("write_%1.xlsx").arg(rows));
        const QString csv = dir.filePath(QStringLiteral("write_%1.csv").arg(rows));
        const QString appended = dir.filePath(QStringLiteral("append_%1.xlsx").arg(rows));
        // Every repeat prints its own lines; no best time is picked.
        for (int r = 0; r < repeat; ++r) {
            measure("xlsx", rows, xlsx, [&] { return service.exportToExcelFile(xlsx, {table}); });
            measure("csv", rows, csv, [&] { return service.exportToCsvFile(csv, table); });
            measure("append", rows, appended,
                    [&] { return service.appendSheetToExistingWorkbook(appended, xlsx, table); });
        }
    }
    return 0;
}
