#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vorda::xlsx {

// A run of one entry's bytes deflated on its own. Runs deflated in order with
// `last` set only on the final one concatenate into one deflate stream, so the
// runs of a large part can be compressed on several threads.
struct DeflatedRun {
    std::vector<QByteArray> blocks;
    std::uint32_t crc = 0;
    std::uint64_t rawSize = 0;
};

// Streams bytes through the deflater into compressed blocks, never holding
// the uncompressed run whole.
class RunDeflater {
public:
    // zlibWrapped: the stream carries the zlib header and checksum (as PDF's
    // FlateDecode wants) instead of bare deflate data.
    RunDeflater(int level, bool last, bool zlibWrapped = false);
    ~RunDeflater();
    RunDeflater(const RunDeflater&) = delete;
    RunDeflater& operator=(const RunDeflater&) = delete;

    // Starts a new run, keeping the working memory of the last one.
    void restart(bool last);
    void feed(const char* data, std::size_t size);
    DeflatedRun finish();

private:
    void pump(bool end);

    struct State;
    std::unique_ptr<State> m_state;
    DeflatedRun m_run;
};

// Bytes given as pieces in order, deflated as one stream cut into runs of a
// few MiB on up to `threads` threads, for ZipWriter::addDeflated. Without
// `endsStream` the last run ends on a full flush too, so that more runs may
// follow it.
std::vector<DeflatedRun> deflateInRuns(const std::vector<QByteArrayView>& pieces, int level, int threads,
                                       bool endsStream = true);

// The CRC-32 of two runs one after the other, from their CRCs and the second's length.
std::uint32_t combineCrc(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize);
std::uint32_t crcOf(const char* data, std::size_t size);

// A new ZIP archive built in memory from entries in order: sizes and CRCs are
// known before each entry is placed, so every header is final as written.
// Sizes past 4 GiB use the ZIP64 extensions.
class ZipWriter {
public:
    // level 0 stores the bytes; 1-3 deflate them.
    void add(const QString& name, const QByteArray& bytes, int level = 1);
    // An entry made of runs deflated elsewhere (see DeflatedRun).
    void addDeflated(const QString& name, std::vector<DeflatedRun> runs);
    QByteArray finish();

private:
    struct Entry {
        QByteArray name;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t rawSize = 0;
        std::uint64_t packedSize = 0;
        std::uint64_t offset = 0;
        std::vector<DeflatedRun> runs; // released once placed
        QByteArray stored;
    };
    std::vector<Entry> m_entries;
};

} // namespace vorda::xlsx
