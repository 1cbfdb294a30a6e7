#pragma once

#include <list>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

struct zip;
struct zip_source;

namespace vorda::xlsx {

// A ZIP archive held in memory, over libzip. Entries that are not touched
// are copied as they are (their compressed bytes included) when the archive
// is finished. Failures raise ZipFailure with libzip's reason.
class ZipArchive {
public:
    struct Failure : std::exception {
        explicit Failure(QByteArray reason) : reason(std::move(reason)) {}
        const char* what() const noexcept override { return reason.constData(); }
        QByteArray reason;
    };

    // A new, empty archive.
    ZipArchive();
    // An existing archive's bytes, to read or edit.
    explicit ZipArchive(const QByteArray& bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    QStringList entryNames() const;
    bool contains(const QString& name) const;
    // An entry's bytes; refuses entries that inflate past `limit`.
    QByteArray read(const QString& name, qint64 limit = qint64(256) << 20) const;
    // Adds or replaces an entry; level 0 stores it, 1-9 deflate at that level.
    void write(const QString& name, QByteArray bytes, int level = 6);
    // Adds or replaces an entry with the only entry of another archive (as
    // ZipWriter builds one), its compressed bytes copied as they are.
    void writeCompressed(const QString& name, QByteArray oneEntryArchive);
    void remove(const QString& name);
    // Writes the archive and gives its bytes; the object is spent afterwards.
    QByteArray finish();

private:
    [[noreturn]] void fail(const char* step) const;

    zip_source* m_source = nullptr;
    struct zip* m_archive = nullptr;
    std::list<QByteArray> m_keep; // entry bytes libzip reads at finish()
    std::vector<struct zip*> m_donors; // archives whose entries are copied at finish()
};

} // namespace vorda::xlsx
