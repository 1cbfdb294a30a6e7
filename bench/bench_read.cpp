// read FILE... [--repeat N]: times ExcelService::readFile on each file.
#include <cstdio>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "bench.h"
#include "support/await.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/services/excel_service.h"

namespace {

vorda::ParsedFileModel readOnce(const QString& path)
{
    const vorda::ExcelService service;
    return vorda::test::await(service.readFile(path));
}

} // namespace

int benchRead(const QStringList& args)
{
    QStringList files;
    int repeat = 3;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--repeat") && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else
            files.append(args[i]);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: vorda_bench read FILE... [--repeat N]\n");
        return 2;
    }
    for (const QString& file : files) {
        double best = 1e300;
        qsizetype rows = 0;
        for (int r = 0; r < repeat; ++r) {
            QElapsedTimer timer;
            timer.start();
            try {
                const vorda::ParsedFileModel model = readOnce(file);
                // the read ends when the model is there; freeing it is not part of it
                best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
                rows = model.totalRows();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(file), error.what());
                return 1;
            }
        }
        std::printf("%-40s rows=%lld  best of %d: %.3f s  %.0f rows/s  peak %.0f MiB\n",
                    qPrintable(QFileInfo(file).fileName()), static_cast<long long>(rows), repeat, best,
                    static_cast<double>(rows) / best, peakMemoryMiB());
        if (file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) || file.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) {
            // the decoding step alone, on this thread, without the file read
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                QElapsedTimer timer;
                timer.start();
                const auto grids = vorda::xlsx::decodeGrids(bytes);
                const double grid = static_cast<double>(timer.nsecsElapsed()) / 1e9;
                qsizetype tableRows = 0;
                for (const auto& g : grids)
                    tableRows += vorda::xlsx::tableFromGrid(g, 0, g.name, file).rowCount();
                std::printf("%-40s decode on this thread: grids %.3f s, tables %.3f s (%lld rows)\n",
                            qPrintable(QFileInfo(file).fileName()), grid,
                            static_cast<double>(timer.nsecsElapsed()) / 1e9 - grid, static_cast<long long>(tableRows));
            }
        }
        std::fflush(stdout);
    }
    return 0;
}
