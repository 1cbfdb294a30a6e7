#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/services/excel/xlsx_read_package.h"
#include "core/services/excel/xlsx_read_sheet.h"

namespace vorda::xlsx {

namespace {

// A piece that finds no row to cut at grows up to this, then the sheet is
// read in one pass instead: in-flight memory stays bounded whatever the part holds.
constexpr size_t kMaxPiece = 4u << 20;

struct Buffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;

    void reserve(size_t want)
    {
        if (want <= capacity)
            return;
        const size_t grown = std::max(want, capacity * 2);
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        if (size > 0)
            std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        capacity = grown;
    }
};

// Where the first row tag at or after `from` starts, or npos (also when the
// byte after its name has not come yet).
size_t nextRowStart(const char* data, size_t from, size_t size)
{
    while (from < size) {
        const void* found = memmem(data + from, size - from, "<row", 4);
        if (!found)
            return std::string_view::npos;
        const size_t p = static_cast<size_t>(static_cast<const char*>(found) - data);
        if (p + 4 >= size)
            return std::string_view::npos;
        const char next = data[p + 4];
        if (next == ' ' || next == '>' || next == '/' || next == '\t' || next == '\n' || next == '\r')
            return p;
        from = p + 1;
    }
    return std::string_view::npos;
}

struct Abandon {};

} // namespace

std::optional<SheetGrid> scanSheetInPieces(const Package& package, const SheetContext& context, size_t pieceSize,
                                           unsigned workers)
{
    workers = std::max(1u, workers);
    pieceSize = std::max<size_t>(pieceSize, 1);
    struct Task {
        size_t index = 0;
        std::shared_ptr<Buffer> buffer; // several pieces may share one inflated chunk
        size_t offset = 0;
        size_t size = 0;
    };
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable room;
    std::deque<Task> queue;
    std::deque<SheetPiece> pieces;
    size_t inFlight = 0;
    const size_t maxInFlight = size_t(workers) + 2;
    bool done = false;
    std::atomic<bool> failed{false};

    const auto worker = [&] {
        SheetScanner scanner(context);
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return done || !queue.empty(); });
            if (queue.empty())
                return;
            Task task = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            SheetPiece piece;
            if (!failed) {
                try {
                    piece = scanner.scanPiece(task.buffer->data.get() + task.offset, task.size, task.index == 0);
                } catch (...) {
                    failed = true;
                }
            }
            task.buffer.reset();
            lock.lock();
            pieces[task.index] = std::move(piece);
            --inFlight;
            room.notify_one();
        }
    };
    std::vector<std::thread> threads;
    const auto stopWorkers = [&] {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        work.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    };

    // chunks no piece reads any more are filled again
    std::vector<std::shared_ptr<Buffer>> chunks;
    const auto freshBuffer = [&] {
        std::lock_guard lock(mutex);
        for (const std::shared_ptr<Buffer>& chunk : chunks) {
            if (chunk.use_count() == 1) {
                chunk->size = 0;
                return chunk;
            }
        }
        chunks.push_back(std::make_shared<Buffer>());
        return chunks.back();
    };
    size_t count = 0;
    const auto dispatch = [&](const std::shared_ptr<Buffer>& buffer, size_t offset, size_t size) {
        {
            std::unique_lock lock(mutex);
            room.wait(lock, [&] { return inFlight < maxInFlight; });
            pieces.emplace_back();
            queue.push_back(Task{count++, buffer, offset, size});
            ++inFlight;
        }
        work.notify_one();
    };
    std::shared_ptr<Buffer> current = freshBuffer();
    size_t start = 0; // where the piece not yet handed out begins in `current`
    try {
        threads.reserve(workers);
        for (unsigned t = 0; t < workers; ++t)
            threads.emplace_back(worker);
        package.stream(
            context.partName,
            [&](qsizetype n) {
                if (current->capacity - current->size < size_t(n)) {
                    // pieces handed out still read this chunk: the tail moves to another
                    std::shared_ptr<Buffer> next = start == 0 && current.use_count() == 2 ? current : freshBuffer();
                    if (next != current) {
                        next->reserve(current->size - start + std::max(size_t(n), 4 * pieceSize));
                        std::memcpy(next->data.get(), current->data.get() + start, current->size - start);
                        next->size = current->size - start;
                        current = std::move(next);
                        start = 0;
                    }
                    current->reserve(current->size + size_t(n));
                }
                return current->data.get() + current->size;
            },
            [&](qsizetype got) {
                current->size += size_t(got);
                if (failed)
                    throw Abandon{};
                for (;;) {
                    if (current->size - start <= pieceSize)
                        return;
                    const size_t cut = nextRowStart(current->data.get(), start + pieceSize, current->size);
                    if (cut == std::string_view::npos) {
                        if (current->size - start > kMaxPiece)
                            throw Abandon{};
                        return;
                    }
                    dispatch(current, start, cut - start);
                    start = cut;
                }
            });
        dispatch(current, start, current->size - start);
    } catch (...) {
        // a refusal or a broken part: one pass reads up to it and says which comes first
        stopWorkers();
        return std::nullopt;
    }
    stopWorkers();
    current.reset();
    chunks.clear();
    if (failed || pieces.empty() || !pieces.front().sawElement)
        return std::nullopt;

    // the cuts hold only where each piece starts as one pass would have been there
    int lastRow = -1;
    int lastAppended = -1;
    bool sorted = true;
    int maxColumns = 0;
    int maxRows = 0;
    qsizetype total = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const SheetPiece& piece = pieces[k];
        if (k > 0) {
            const SheetPiece& before = pieces[k - 1];
            if (!before.consumed || !before.between || piece.unresolved || piece.firstRow < 0 || piece.firstRow < lastRow)
                return std::nullopt;
        }
        lastRow = std::max(lastRow, piece.lastRow);
        if (!piece.rowIndexes.empty()) {
            sorted = sorted && piece.sorted && piece.rowIndexes.front() > lastAppended;
            lastAppended = piece.rowIndexes.back();
        }
        maxColumns = std::max(maxColumns, piece.maxColumns);
        maxRows = std::max(maxRows, piece.maxRows);
        total += piece.rows.size();
    }
    if (!pieces.back().consumed || pieces.back().trailingText)
        return std::nullopt;

    QList<Row> rows;
    std::vector<int> rowIndexes;
    rows.reserve(total);
    rowIndexes.reserve(size_t(total));
    for (SheetPiece& piece : pieces) {
        for (Row& row : piece.rows)
            rows.append(std::move(row));
        rowIndexes.insert(rowIndexes.end(), piece.rowIndexes.begin(), piece.rowIndexes.end());
        piece = SheetPiece();
    }
    return assembleGrid(context.sheetName, std::move(rows), std::move(rowIndexes), sorted, maxColumns, maxRows);
}

} // namespace vorda::xlsx
