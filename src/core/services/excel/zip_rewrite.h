#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "core/services/excel/zip_writer.h"

namespace vorda::xlsx {

// An archive written anew from another archive's bytes: every entry that is
// neither replaced nor removed is copied as it lies in the source, its local
// header, compressed bytes and central record included, so nothing is
// inflated or deflated again and nothing goes through libzip's buffers.
// Only plain archives are taken (see open()); libzip edits the others.
// Failures raise ZipArchive::Failure.
class ZipRewrite {
public:
    // None for an archive whose entries cannot all be copied that way: ZIP64,
    // split or prefixed archives, encrypted entries, entries with a data
    // descriptor, methods other than store and deflate, names that are not
    // plain (neither ASCII nor marked UTF-8) or stored twice, headers that
    // disagree or point outside the bytes. `bytes` must outlive the object.
    static std::unique_ptr<ZipRewrite> open(const QByteArray& bytes);

    bool contains(const QString& name) const;
    // A source entry's compressed bytes as they lie in the source, with what
    // the archive records of them; none for a missing or rewritten entry.
    struct Packed {
        QByteArrayView bytes;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t rawSize = 0;
    };
    std::optional<Packed> packed(const QString& name) const;
    // An entry's bytes as they are now; refuses entries that inflate past
    // `limit` and entries whose CRC does not match.
    QByteArray read(const QString& name, qint64 limit = qint64(256) << 20) const;
    // Adds or replaces an entry; level 0 stores it, else it is deflated
    // (ISA-L, levels 1-3) on up to `threads` threads.
    void write(const QString& name, const QByteArray& bytes, int level = 1, int threads = 1);
    // Adds or replaces an entry with runs deflated elsewhere.
    void writeDeflated(const QString& name, std::vector<DeflatedRun> runs);
    void remove(const QString& name);
    // The archive: the source's entries in their order (a replaced one where
    // it was), then the new ones. The object is spent afterwards.
    QByteArray finish();
    // The same bytes handed to `sink` piece by piece, in order, so that they
    // can go out without being joined; the pieces live until `sink` returns.
    void finish(const std::function<void(QByteArrayView)>& sink);

private:
    struct Entry {
        QByteArray name;
        // Copied from the source while `written` is -1.
        QByteArrayView local;   // local header and compressed bytes
        QByteArrayView central; // the central record
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t packedSize = 0;
        std::uint64_t rawSize = 0;
        int written = -1; // index into m_written
        bool removed = false;
    };
    struct Written {
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t rawSize = 0;
        std::uint64_t packedSize = 0;
        std::vector<QByteArray> blocks;
    };

    ZipRewrite() = default;
    Entry* find(const QString& name);
    const Entry* find(const QString& name) const;
    void place(const QString& name, Written written);

    QByteArrayView m_comment;
    std::vector<Entry> m_entries;
    std::vector<Written> m_written;
    qsizetype m_total = 0;
};

} // namespace vorda::xlsx
