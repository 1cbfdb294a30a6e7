#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/services/excel/memory_budget.h"
#include "core/services/excel/xlsx_read_package.h"
#include "core/services/excel/xlsx_read_sheet.h"

namespace vorda::xlsx {

namespace {

// A piece that finds no row to cut at grows up to this, then the sheet is
// read in one pass instead: in-flight memory stays bounded whatever the part holds.
constexpr size_t kMaxPiece = 2u << 20;

struct Buffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;

    void reserve(size_t want)
    {
        if (want <= capacity)
            return;
        // grown to what is asked only: a piece that finds no cut is given up at a few MiB anyway
        const size_t grown = want;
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

// Takes the pieces back in order as they come, checking each cut: a cut
// holds only where the piece after it starts as one pass would be there.
class Joiner {
public:
    bool take(SheetPiece& piece)
    {
        if (!m_any) {
            if (!piece.sawElement)
                return false;
            if (piece.dimensionRows > 0) {
                m_rows.reserve(piece.dimensionRows);
                m_rowIndexes.reserve(size_t(piece.dimensionRows));
            }
        } else if (!m_endsClean || piece.unresolved || piece.firstRow < 0 || piece.firstRow < m_lastRow) {
            return false;
        }
        m_any = true;
        m_lastRow = std::max(m_lastRow, piece.lastRow);
        if (!piece.rowIndexes.empty()) {
            m_sorted = m_sorted && piece.sorted && piece.rowIndexes.front() > m_lastAppended;
            m_lastAppended = piece.rowIndexes.back();
        }
        m_maxColumns = std::max(m_maxColumns, piece.maxColumns);
        m_maxRows = std::max(m_maxRows, piece.maxRows);
        m_blankRows += piece.blankRows;
        for (Row& row : piece.rows)
            m_rows.append(std::move(row));
        m_rowIndexes.insert(m_rowIndexes.end(), piece.rowIndexes.begin(), piece.rowIndexes.end());
        m_endsClean = piece.consumed && piece.between;
        m_endsWhole = piece.consumed && !piece.trailingText;
        piece = SheetPiece();
        return true;
    }

    // Nothing when the last piece left markup cut short or stray text.
    std::optional<SheetGrid> finish(const QString& name)
    {
        if (!m_any || !m_endsWhole)
            return std::nullopt;
        return assembleGrid(name, std::move(m_rows), std::move(m_rowIndexes), m_sorted, m_maxColumns, m_maxRows,
                            m_blankRows);
    }

private:
    bool m_any = false;
    bool m_endsClean = false;
    bool m_endsWhole = false;
    int m_lastRow = -1;
    int m_lastAppended = -1;
    bool m_sorted = true;
    int m_maxColumns = 0;
    int m_maxRows = 0;
    qint64 m_blankRows = 0;
    QList<Row> m_rows;
    std::vector<int> m_rowIndexes;
};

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
    struct Slot {
        bool ready = false;
        SheetPiece piece;
    };
    std::deque<Slot> pieces; // from piece `taken` on
    size_t taken = 0;
    Joiner joiner;
    size_t inFlight = 0;
    // room for a held-back worker's piece while the others go on
    const size_t maxInFlight = 2 * size_t(workers) + 2;
    bool done = false;
    std::atomic<bool> failed{false};

    const auto worker = [&] {
        // each worker's heap holds the rows of its share of the pieces
        SheetContext share = context;
        share.readers = workers;
        prepareThreadHeap(share.readerShare());
        SheetScanner scanner(std::move(share));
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
            // Let go of the chunk under the lock: whoever refills it sees
            // the count drop only after this piece's reads of it.
            lock.lock();
            task.buffer.reset();
            pieces[task.index - taken] = Slot{true, std::move(piece)};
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
    // the pieces back so far join the grid, so no more than are in flight are held apart
    const auto join = [&] {
        std::unique_lock lock(mutex);
        while (!pieces.empty() && pieces.front().ready) {
            Slot slot = std::move(pieces.front());
            pieces.pop_front();
            ++taken;
            lock.unlock();
            if (!failed && !joiner.take(slot.piece))
                failed = true;
            lock.lock();
        }
    };
    const auto dispatch = [&](const std::shared_ptr<Buffer>& buffer, size_t offset, size_t size) {
        {
            std::unique_lock lock(mutex);
            room.wait(lock, [&] { return inFlight < maxInFlight; });
            pieces.emplace_back();
            queue.push_back(Task{count++, buffer, offset, size});
            ++inFlight;
        }
        work.notify_one();
        join();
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
                if (current->size - start > kMaxPiece)
                    throw Abandon{};
                if (current->capacity - current->size < size_t(n)) {
                    // pieces handed out still read this chunk: the tail moves to another
                    const bool unshared = start == 0 && [&] {
                        std::lock_guard lock(mutex);
                        return current.use_count() == 2;
                    }();
                    std::shared_ptr<Buffer> next = unshared ? current : freshBuffer();
                    if (next != current) {
                        // one size for every chunk, so chunks are filled again rather than
                        // given back and faulted in afresh
                        next->reserve(std::max(current->size - start + size_t(n), size_t(n) + 2 * pieceSize));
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
    join();
    if (failed)
        return std::nullopt;
    return joiner.finish(context.sheetName);
}

} // namespace vorda::xlsx
