#include "core/services/excel_service.h"

#include <exception>

#include <QtConcurrent/QtConcurrentRun>
#include <QFile>

#include <QCoroFuture>

#include "core/services/excel/csv_codec.h"
#include "core/utils/atomic_file.h"

namespace vorda {

QCoro::Task<QString> ExcelService::exportToCsvFile(QString outputPath, TableData table) const
{
    // Encoding and writing run on the pool; an error travels back as a pointer
    // because QFuture only carries QException subclasses. The future is a named
    // local: g++ 12 destroys a capturing lambda twice when it is a temporary
    // inside the co_await expression.
    QFuture<std::exception_ptr> work = QtConcurrent::run([outputPath, table = std::move(table)]() -> std::exception_ptr {
        try {
            writeFileAtomically(outputPath, csv::encodeCsv(table));
            return {};
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr failure = co_await work;
    if (failure)
        std::rethrow_exception(failure);
    co_return outputPath;
}

QCoro::Task<ExcelService::CsvWritten> ExcelService::exportToCsvFileInDialectOf(QString outputPath, QString dialectSource,
                                                                               TableData table) const
{
    struct Done {
        bool reencoded = false;
        std::exception_ptr failure;
    };
    QFuture<Done> work = QtConcurrent::run([outputPath, dialectSource, table = std::move(table)]() -> Done {
        try {
            csv::Dialect dialect;
            QFile source(dialectSource);
            if (!dialectSource.isEmpty() && source.open(QIODevice::ReadOnly))
                dialect = csv::detectDialect(source.readAll());
            source.close();
            const csv::EncodedCsv encoded = csv::encodeCsv(table, dialect);
            writeFileAtomically(outputPath, encoded.bytes);
            return {encoded.reencoded, {}};
        } catch (...) {
            return {false, std::current_exception()};
        }
    });
    const Done done = co_await work;
    if (done.failure)
        std::rethrow_exception(done.failure);
    CsvWritten written;
    written.path = outputPath;
    written.reencoded = done.reencoded;
    co_return written;
}

} // namespace vorda
