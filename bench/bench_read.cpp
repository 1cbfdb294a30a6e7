// read FILE... [--repeat N] [--bound]: times ExcelService::readFile on each
// file; --bound times instead what no reader of the workbook can skip.
#include <cstdio>
#include <cstring>
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "bench.h"
#include "support/await.h"
#include "core/services/excel/xlsx_read_package.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/services/excel_service.h"

namespace {

// The service lives only for this call, and await returns once the model is there. An error raised
// by the read reaches the try block in benchRead.
vorda::ParsedFileModel readOnce(const QString& path)
{
    const vorda::ExcelService service;
    return vorda::test::await(service.readFile(path));
}

// Inflates the shared strings and every worksheet of a workbook on this
// thread into one reused buffer, optionally counting its tags (a bare scan):
// seconds taken, bytes inflated and tags seen.
struct Bound {
    double seconds = 0;
    qint64 bytes = 0;
    qint64 tags = 0;
};

// The timer starts before the package is opened, so opening it and looking up its parts count as
// well. Sheets are probed by number from 1 until the first that cannot be located: with sheet1 to
// sheet3 present, the list holds the shared strings and three sheets.
Bound inflateParts(const QString& path, bool scan)
{
    QElapsedTimer timer;
    timer.start();
    const vorda::xlsx::Package package(vorda::xlsx::Package::File{path});
    QStringList parts{QStringLiteral("xl/sharedStrings.xml")};
    for (int n = 1;; ++n) {
        const QString sheet = QStringLiteral("xl/worksheets/sheet%1.xml").arg(n);
        if (!package.locate(sheet))
            break;
        parts.append(sheet);
    }
    Bound bound;
    std::unique_ptr<char[]> buffer;
    qsizetype capacity = 0;
    for (const QString& part : parts) {
        // The shared strings were listed without a check, so a workbook that has no such part is
        // passed over here.
        const std::optional<QString> entry = package.locate(part);
        if (!entry)
            continue;
        package.stream(
            *entry,
            [&](qsizetype n) {
                // Grows only when a request exceeds the capacity: requests of 4000, 9000 and 5000
                // bytes allocate twice. The old content is dropped, since every block is counted
                // before the next is asked for.
                if (n > capacity) {
                    buffer = std::make_unique_for_overwrite<char[]>(std::size_t(n));
                    capacity = n;
                }
                return buffer.get();
            },
            [&](qsizetype got) {
                bound.bytes += got;
                if (!scan)
                    return;
                const char* p = buffer.get();
                const char* end = p + got;
                // Every '<' counts, so <a></a> gives two tags. When '<' is the last byte, p
                // reaches end, memchr searches zero bytes and returns null, which ends the loop.
                while ((p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p))))) {
                    ++bound.tags;
                    ++p;
                }
            });
    }
    // Taken before the package and the buffer are released, so freeing them is not counted.
    bound.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return bound;
}

int benchBound(const QStringList& files, int repeat)
{
    for (const QString& file : files) {
        // Sets only the seconds, to a value any real run beats. As repeat is at least 1, the first
        // round replaces both.
        Bound inflate{1e300};
        Bound scan{1e300};
        try {
            for (int r = 0; r < repeat; ++r) {
                const Bound a = inflateParts(file, false);
                const Bound b = inflateParts(file, true);
                // The whole Bound is kept, so its bytes and tags come from the same run as the
                // best time.
                if (a.seconds < inflate.seconds)
                    inflate = a;
                if (b.seconds < scan.seconds)
                    scan = b;
            }
        } catch (const std::exception& error) {
            // One failing file ends the benchmark, and the files after it are not measured.
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), error.what());
            return 1;
        }
        std::printf("%-40s parts %.1f MB  best of %d: inflating %.3f s, inflating and counting %lld tags %.3f s\n",
                    qPrintable(QFileInfo(file).fileName()), static_cast<double>(scan.bytes) / 1e6, repeat,
                    inflate.seconds, static_cast<long long>(scan.tags), scan.seconds);
    }
    return 0;
}

} // namespace

int benchRead(const QStringList& args)
{
    QStringList files;
    int repeat = 3;
    bool bound = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A value that is not a number converts to 0 and is raised to 1, so each file is read at
        // least once. The ++i consumes the value, which would otherwise be taken for a file name.
        if (args[i] == QStringLiteral("--repeat") && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (args[i] == QStringLiteral("--bound"))
            bound = true;
        else
            files.append(args[i]);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: vorda_bench read FILE... [--repeat N] [--bound]\n");
        return 2;
    }
    if (bound)
        return benchBound(files, repeat);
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
            // A file that cannot be opened here simply gets no decoding line.
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                QElapsedTimer timer;
                timer.start();
                const auto grids = vorda::xlsx::decodeGrids(bytes);
                const double grid = static_cast<double>(timer.nsecsElapsed()) / 1e9;
                qsizetype tableRows = 0;
                // Each table is dropped once its rows are counted, so the table time covers
                // building and freeing them one by one.
                for (const auto& g : grids)
                    tableRows += vorda::xlsx::tableFromGrid(g, 0, g.name, file).rowCount();
                // The same timer ran through both steps: 1.5 s in total with 1.1 s for the grids
                // leaves 0.4 s for the tables.
                std::printf("%-40s decode on this thread: grids %.3f s, tables %.3f s (%lld rows)\n",
                            qPrintable(QFileInfo(file).fileName()), grid,
                            static_cast<double>(timer.nsecsElapsed()) / 1e9 - grid, static_cast<long long>(tableRows));
            }
        }
        // Shows each file's result at once, even when the output goes to a pipe.
        std::fflush(stdout);
    }
    return 0;
}
