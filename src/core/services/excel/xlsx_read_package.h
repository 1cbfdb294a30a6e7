#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include "core/utils/vorda_error.h"

struct zip;
struct zip_source;
struct zip_error;
typedef struct zip_error zip_error_t;

namespace vorda::xlsx {

// No single part of a workbook may inflate past this; a larger stream is a
// hostile or broken package, not a spreadsheet we could hold anyway.
inline constexpr qint64 kPartSizeCap = 512LL * 1024 * 1024;

// How far a part may inflate: its declared size plus a little slack, never past
// the cap (declared sizes can lie; counting what really inflates bounds the cost).
qint64 inflateLimit(bool sizeKnown, quint64 declaredSize);

// "File ini bukan workbook .xlsx yang valid: " + detail
QString notWorkbookText(const QString& detail);

// A refusal that repairing the package cannot change (hostile sizes, duplicate
// entries): the repaired retry is skipped for it.
class PackageRefusal : public VordaError {
public:
    using VordaError::VordaError;
};

// Read-only view of a ZIP package held in memory. Raises VordaError for bytes
// that are not a ZIP archive (with a dedicated message for the old binary
// format, which is also the container of password-protected workbooks), and
// PackageRefusal for one entry name stored twice (readers disagree on which counts).
class Package {
public:
    explicit Package(const QByteArray& bytes);
    // A package read from its file as the parts are read, so its bytes are
    // never held in memory all at once.
    struct File {
        QString path;
    };
    explicit Package(const File& file);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // The stored entry name for a part name (exact first, then ignoring case).
    std::optional<QString> locate(const QString& partName) const;
    // The size the archive records for the inflated part, -1 when it records none.
    qint64 recordedSize(const QString& entryName) const;
    // The whole part, inflated; raises past its inflate limit or on a broken entry.
    QByteArray read(const QString& entryName) const;
    // Inflates the part chunk by chunk: `prepare(n)` gives room for n bytes,
    // `commit(got)` hands over what was written there. A part in UTF-16 (by its
    // byte-order mark or its first "<") is handed over as UTF-8.
    void stream(const QString& entryName, const std::function<char*(qsizetype)>& prepare,
                const std::function<void(qsizetype)>& commit) const;

private:
    void open(const QByteArray& head, qint64 size, zip_source* source, zip_error_t* error);

    QByteArray m_bytes;
    zip_source* m_source = nullptr;
    zip* m_archive = nullptr;
};

} // namespace vorda::xlsx
