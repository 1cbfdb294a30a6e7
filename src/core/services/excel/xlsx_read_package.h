#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

struct zip;
struct zip_source;

namespace vorda::xlsx {

// No single part of a workbook may inflate past this; a larger stream is a
// hostile or broken package, not a spreadsheet we could hold anyway.
inline constexpr qint64 kPartSizeCap = 512LL * 1024 * 1024;

// "File ini bukan workbook .xlsx yang valid: " + detail
QString notWorkbookText(const QString& detail);

// Read-only view of a ZIP package held in memory. Raises VordaError for bytes
// that are not a ZIP archive (with a dedicated message for the old binary
// format, which is also the container of password-protected workbooks).
class Package {
public:
    explicit Package(const QByteArray& bytes);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // The stored entry name for a part name (exact first, then ignoring case).
    std::optional<QString> locate(const QString& partName) const;
    // The whole part, inflated; raises past kPartSizeCap or on a broken entry.
    QByteArray read(const QString& entryName) const;
    // Inflates the part chunk by chunk: `prepare(n)` gives room for n bytes,
    // `commit(got)` hands over what was written there.
    void stream(const QString& entryName, const std::function<char*(qsizetype)>& prepare,
                const std::function<void(qsizetype)>& commit) const;

private:
    QByteArray m_bytes;
    zip_source* m_source = nullptr;
    zip* m_archive = nullptr;
};

} // namespace vorda::xlsx
