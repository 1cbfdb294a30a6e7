#include "core/services/excel_service.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "core/services/excel/csv_codec.h"
#include "core/services/excel/xlsx_read_package.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/services/excel/xlsx_repair.h"
#include "core/utils/heap_pages.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

enum class FileKind { Missing, Csv, Workbook, Unsupported };

struct FileFacts {
    FileKind kind = FileKind::Missing;
    QString extension; // lower-cased, with its point
    QString baseName;  // without the extension
    QString fileName;
    qint64 size = 0;
    QDateTime modified;
};

FileFacts inspect(const QString& path)
{
    FileFacts facts;
    const QFileInfo info(path);
    // only a regular file counts: a folder named x.xlsx is not found, a FIFO is never opened
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return facts;
    const QString suffix = info.suffix();
    facts.extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
    facts.baseName = info.completeBaseName();
    facts.fileName = info.fileName();
    facts.size = info.size();
    facts.modified = info.lastModified();
    if (facts.extension == QLatin1String(".csv"))
        facts.kind = FileKind::Csv;
    else if (facts.extension == QLatin1String(".xlsx") || facts.extension == QLatin1String(".xls"))
        facts.kind = FileKind::Workbook;
    else
        facts.kind = FileKind::Unsupported;
    return facts;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VordaError(QStringLiteral("Gagal membuka file ") + path + QStringLiteral(": ") + file.errorString());
    const auto failed = [&] {
        return VordaError(QStringLiteral("Gagal membaca file ") + path + QStringLiteral(": ") + file.errorString());
    };
    constexpr qint64 kLarge = qint64(8) << 20;
    const qint64 size = file.size();
    QByteArray bytes;
    if (size >= kLarge) {
        bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
        // faulting a large buffer in 4 KiB at a time costs far more than
        // reading the file into it
        adviseHugePages(bytes.data(), std::size_t(bytes.size()));
        qint64 got = 0;
        while (got < size) {
            const qint64 read = file.read(bytes.data() + got, size - got);
            if (read <= 0)
                break;
            got += read;
        }
        if (file.error() != QFileDevice::NoError)
            throw failed();
        bytes.truncate(qsizetype(got)); // a file that shrank meanwhile
    }
    bytes += file.readAll(); // all of a small file, what a large one grew by
    if (file.error() != QFileDevice::NoError)
        throw failed();
    return bytes;
}

// A CSV file's bytes; one whose first record is already too wide is refused
// from its first bytes, without reading it all.
QByteArray readCsvBytes(const QString& path, const FileFacts& facts)
{
    if (facts.size > csv::kHeadBytes) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            csv::refuseWideFirstRecord(file.read(csv::kHeadBytes), path);
    }
    return readBytes(path);
}

// One decode, and on any refusal one more on the repaired bytes; the second
// attempt's error is the one that counts.
template <typename Decode>
auto decodeWithRepair(const QByteArray& bytes, Decode decode) -> decltype(decode(bytes))
{
    try {
        return decode(bytes);
    } catch (const xlsx::PackageRefusal&) {
        throw; // hostile sizes and duplicate entries: mending the styles changes nothing
    } catch (const std::exception&) {
        const QByteArray repaired = ExcelService::_sanitizeExcelBytes(bytes);
        if (repaired.isSharedWith(bytes) || repaired == bytes)
            throw; // nothing mended: the same bytes would fail the same way
        return decode(repaired);
    }
}

QList<xlsx::SheetGrid> decodeGridsWithRepair(const QByteArray& bytes)
{
    return decodeWithRepair(bytes, [](const QByteArray& b) { return xlsx::decodeGrids(b); });
}

const xlsx::SheetGrid* findSheet(const QList<xlsx::SheetGrid>& grids, const QString& name)
{
    for (const xlsx::SheetGrid& grid : grids) {
        if (grid.name == name)
            return &grid;
    }
    return nullptr;
}

constexpr int kRawRows = 20; // what header detection looks at

// The first rows of every sheet of the workbooks read lately, for header
// detection: a file just added to the workspace is not decoded a second time
// to look at its top. An entry counts only while the file keeps the size and
// time of change it had when its read began.
class FirstRowsMemo {
public:
    void remember(const QString& path, const FileFacts& facts, const QList<xlsx::SheetGrid>& grids)
    {
        Entry entry{path, facts.size, facts.modified, {}, {}};
        for (const xlsx::SheetGrid& grid : grids) {
            if (entry.sheets.isEmpty())
                entry.firstSheet = grid.name;
            if (entry.sheets.contains(grid.name))
                continue; // findSheet takes the first of a name
            Top top{grid.rowCount, grid.columnCount, {}};
            // Kept as the grid holds them (shared with the table, not padded).
            for (std::size_t k = 0; k < grid.rowIndexes.size() && grid.rowIndexes[k] < kRawRows; ++k)
                top.rows.append({grid.rowIndexes[k], grid.rows.at(qsizetype(k))});
            entry.sheets.insert(grid.name, std::move(top));
        }
        const QMutexLocker lock(&m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->path == path) {
                m_entries.erase(it);
                break;
            }
        }
        m_entries.push_back(std::move(entry));
        if (m_entries.size() > kKept)
            m_entries.pop_front();
    }

    // What readFirstRows would give for the named sheet, or the first; none
    // when the file is not known as it stands now.
    std::optional<QList<Row>> find(const QString& path, const FileFacts& facts, const std::optional<QString>& sheetName)
    {
        const QMutexLocker lock(&m_mutex);
        for (const Entry& entry : m_entries) {
            if (entry.path != path)
                continue;
            if (entry.size != facts.size || !facts.modified.isValid() || entry.modified != facts.modified)
                return std::nullopt;
            const auto top = entry.sheets.constFind(sheetName.value_or(entry.firstSheet));
            if (top == entry.sheets.cend())
                return QList<Row>{};
            QList<Row> rows;
            qsizetype next = 0;
            for (int i = 0; i < std::min(top->rowCount, kRawRows); ++i) {
                Row row;
                if (next < top->rows.size() && top->rows.at(next).first == i)
                    row = top->rows.at(next++).second;
                if (row.size() < top->columnCount)
                    row.resize(top->columnCount);
                rows.append(std::move(row));
            }
            return rows;
        }
        return std::nullopt;
    }

private:
    struct Top {
        int rowCount = 0;
        int columnCount = 0;
        QList<std::pair<int, Row>> rows; // grid row index, cells
    };
    struct Entry {
        QString path;
        qint64 size = 0;
        QDateTime modified;
        QHash<QString, Top> sheets;
        QString firstSheet;
    };
    static constexpr std::size_t kKept = 16;

    QMutex m_mutex;
    std::deque<Entry> m_entries;
};

FirstRowsMemo& firstRowsMemo()
{
    static FirstRowsMemo memo;
    return memo;
}

QList<TableData> readTables(const QString& path, const FileFacts& facts)
{
    if (facts.kind == FileKind::Csv)
        return {csv::parseCsvBytes(readCsvBytes(path, facts), 0, facts.baseName, path)};
    try {
        QList<xlsx::SheetGrid> grids = xlsx::decodeGridsFile(path);
        firstRowsMemo().remember(path, facts, grids);
        QList<TableData> tables;
        for (xlsx::SheetGrid& grid : grids) {
            if (grid.rowCount > 0)
                tables.append(xlsx::tableFromGrid(std::move(grid), 0, grid.name, path));
        }
        return tables;
    } catch (const xlsx::PackageRefusal&) {
        throw; // final, as in the retry below
    } catch (const std::exception&) {
        // the retry works on the bytes, and says what is wrong with them
    }
    // The file as it stands has failed once already: decode it again only when
    // nothing can be mended, for the bytes' own message.
    const QByteArray bytes = readBytes(path);
    const QByteArray repaired = ExcelService::_sanitizeExcelBytes(bytes);
    if (repaired.isSharedWith(bytes) || repaired == bytes)
        return xlsx::decodeWorkbook(bytes, path);
    return xlsx::decodeWorkbook(repaired, path);
}

std::optional<TableData> readOneSheet(const QString& path, const FileFacts& facts, int headerRowIndex,
                                      const QString& sheetName)
{
    const QByteArray bytes = facts.kind == FileKind::Csv ? readCsvBytes(path, facts) : readBytes(path);
    if (facts.kind == FileKind::Csv)
        return csv::parseCsvBytes(bytes, headerRowIndex, facts.baseName, path);
    const QList<xlsx::SheetGrid> grids = decodeGridsWithRepair(bytes);
    const xlsx::SheetGrid* grid = findSheet(grids, sheetName);
    if (!grid || grid->rowCount == 0)
        return std::nullopt;
    return xlsx::tableFromGrid(*grid, headerRowIndex, sheetName, path);
}

QList<std::optional<TableData>> readManySheets(const QString& path, const FileFacts& facts,
                                               const QList<SheetRequest>& requests)
{
    QList<std::optional<TableData>> out;
    const QByteArray bytes = readBytes(path);
    if (facts.kind == FileKind::Csv) {
        const QString text = csv::decodeCsvBytes(bytes);
        for (const SheetRequest& request : requests)
            out.append(csv::parseCsv(text, request.headerRowIndex, facts.baseName, path));
        return out;
    }
    QSet<QString> wanted;
    for (const SheetRequest& request : requests)
        wanted.insert(request.sheetName);
    const QList<xlsx::SheetGrid> grids
        = decodeWithRepair(bytes, [&](const QByteArray& b) { return xlsx::decodeGrids(b, wanted); });
    for (const SheetRequest& request : requests) {
        const xlsx::SheetGrid* grid = findSheet(grids, request.sheetName);
        if (!grid || grid->rowCount == 0)
            out.append(std::nullopt);
        else
            out.append(xlsx::tableFromGrid(*grid, request.headerRowIndex, request.sheetName, path));
    }
    return out;
}

QList<Row> readFirstRows(const QString& path, const FileFacts& facts, const std::optional<QString>& sheetName)
{
    if (facts.kind == FileKind::Workbook) {
        if (std::optional<QList<Row>> known = firstRowsMemo().find(path, facts, sheetName))
            return std::move(*known);
    }
    const QByteArray bytes = facts.kind == FileKind::Csv ? readCsvBytes(path, facts) : readBytes(path);
    if (facts.kind == FileKind::Csv)
        return csv::readRecordsFromBytes(bytes, kRawRows, path);
    const QList<xlsx::SheetGrid> grids = decodeGridsWithRepair(bytes);
    const xlsx::SheetGrid* grid = sheetName ? findSheet(grids, *sheetName) : (grids.isEmpty() ? nullptr : &grids.first());
    if (!grid)
        return {};
    QList<Row> rows;
    for (int i = 0; i < std::min(grid->rowCount, kRawRows); ++i)
        rows.append(grid->rowAt(i));
    return rows;
}

// A thread-pool result that carries our error across the thread: QFuture
// keeps only QException types and turns anything else into a bare one.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    T take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <auto Function, typename... Args>
auto guarded(Args... args) -> Outcome<decltype(Function(args...))>
{
    Outcome<decltype(Function(args...))> outcome;
    try {
        outcome.value.emplace(Function(args...));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

} // namespace

QList<TableData> ExcelService::_decodeExcelBytes(const QByteArray& bytes, const QString& sourcePath,
                                                 const Decoder& decoder)
{
    const Decoder decode = decoder ? decoder : Decoder(&xlsx::decodeWorkbook);
    return decodeWithRepair(bytes, [&](const QByteArray& b) { return decode(b, sourcePath); });
}

QByteArray ExcelService::_sanitizeExcelBytes(const QByteArray& bytes)
{
    return xlsx::repairPackage(bytes);
}

// The file system and decoding steps run on the thread pool. Each future is
// held in a named local before it is awaited: g++ 12 destroys lambda captures
// of a temporary awaited in place twice.

QCoro::Task<ParsedFileModel> ExcelService::readFile(QString path) const
{
    QFuture<FileFacts> inspecting = QtConcurrent::run(&inspect, path);
    const FileFacts facts = co_await inspecting;
    if (facts.kind == FileKind::Missing)
        throw VordaError(QStringLiteral("File tidak ditemukan: ") + path);
    if (facts.kind == FileKind::Unsupported)
        throw VordaError(QStringLiteral("Format file tidak didukung: ") + facts.extension
                         + QStringLiteral(". Harap pilih file .xlsx atau .csv"));
    QFuture<Outcome<QList<TableData>>> reading
        = QtConcurrent::run(&guarded<readTables, QString, FileFacts>, path, facts);
    QList<TableData> sheets = (co_await reading).take();
    co_return ParsedFileModel(path, facts.fileName, facts.size, std::move(sheets));
}

QCoro::Task<std::optional<TableData>> ExcelService::readSpecificSheet(QString path, int headerRowIndex,
                                                                      QString sheetName) const
{
    QFuture<FileFacts> inspecting = QtConcurrent::run(&inspect, path);
    const FileFacts facts = co_await inspecting;
    if (facts.kind != FileKind::Csv && facts.kind != FileKind::Workbook)
        co_return std::nullopt;
    QFuture<Outcome<std::optional<TableData>>> reading = QtConcurrent::run(
        &guarded<readOneSheet, QString, FileFacts, int, QString>, path, facts, headerRowIndex, sheetName);
    co_return (co_await reading).take();
}

QCoro::Task<QList<std::optional<TableData>>> ExcelService::readSheets(QString path,
                                                                       QList<SheetRequest> requests) const
{
    QFuture<FileFacts> inspecting = QtConcurrent::run(&inspect, path);
    const FileFacts facts = co_await inspecting;
    if (facts.kind != FileKind::Csv && facts.kind != FileKind::Workbook) {
        QList<std::optional<TableData>> none;
        none.resize(requests.size());
        co_return none;
    }
    QFuture<Outcome<QList<std::optional<TableData>>>> reading = QtConcurrent::run(
        &guarded<readManySheets, QString, FileFacts, QList<SheetRequest>>, path, facts, requests);
    co_return (co_await reading).take();
}

QCoro::Task<QList<Row>> ExcelService::readRawRows(QString path, std::optional<QString> sheetName) const
{
    QFuture<FileFacts> inspecting = QtConcurrent::run(&inspect, path);
    const FileFacts facts = co_await inspecting;
    if (facts.kind != FileKind::Csv && facts.kind != FileKind::Workbook)
        co_return QList<Row>{};
    QFuture<Outcome<QList<Row>>> reading = QtConcurrent::run(
        &guarded<readFirstRows, QString, FileFacts, std::optional<QString>>, path, facts, sheetName);
    co_return (co_await reading).take();
}

} // namespace vorda
