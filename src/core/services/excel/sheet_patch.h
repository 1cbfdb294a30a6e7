#pragma once

#include <list>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "core/models/cell_value.h"
#include "core/utils/large_page_buffer.h"

namespace vorda::xlsx {

// What the sheet editor changed in one worksheet it read, so the worksheet
// part can be patched instead of written anew: every cell, row and setting
// not named here keeps its XML. Rows are the table's data rows (the header
// row not counted), columns zero-based from A.
struct SheetPatch {
    enum class StepKind { InsertRow, DeleteRow, DeleteColumn };
    // A row or column insert or delete, at the data row (or column) it had
    // when it was done.
    struct Step {
        StepKind kind;
        int index = 0;
    };
    struct Cell {
        int row = 0; // data row after every step; -1 is the header row
        int column = 0;
        CellValue value; // an empty value clears the cell and keeps its style
        // Without "=", in the editor's coordinates; `value` is its saved result.
        std::optional<QString> formula = std::nullopt;
    };

    int headerIndex = 0;   // zero-based sheet row the table's header was read from
    qsizetype dataRows = 0; // data rows of the table as it was read
    // Zero-based sheet rows of those data rows, when an earlier save placed them.
    std::optional<std::vector<int>> rowPositions;
    QList<Step> steps;
    QList<Cell> cells;
};

// A formula of the sheet as the editor shows it: references below the header
// row move to data-row numbers; those at or above it keep their row and name
// their sheet, so they translate back unchanged.
QString editorFormulaFromSheet(const QString& formula, int headerIndex, const QString& sheetName);

// A formula typed in the editor as the sheet holds it: data row n is the
// sheet row positions[n - 1] (rows past the last continue from it).
QString sheetFormulaFromEditor(const QString& formula, const std::vector<int>& positions, int headerIndex);

// Where `needle` first occurs in `text` from `from`, or -1. Qt's search sets up
// a table on every call, which a scan pays on each of a part's rows.
qsizetype findIn(QByteArrayView text, QByteArrayView needle, qsizetype from);

// A part's root start tag: where it starts and ends, its name and the prefix
// (with its colon) that the part's elements take. None without one.
struct RootTag {
    qsizetype start = 0, end = 0; // `end` is past its '>'
    QByteArray name, prefix;
};
std::optional<RootTag> rootTagOf(QByteArrayView xml);

// The zero-based sheet row of a data row (-1 the header row): data row n
// lies at positions[n], and rows past the last continue from it.
int sheetRowOf(const std::vector<int>& positions, int headerIndex, int dataRow);

// A worksheet part of the package as the reader inflates it (the fast way),
// into memory mapped for it alone: a large part takes large pages where the
// system gives them (a page fault per 4 KiB is much of the time of a large
// part on a busy machine), and it is never copied as it grows.
class InflatedPart {
public:
    InflatedPart(const QByteArray& package, const QString& part);
    ~InflatedPart();
    InflatedPart(const InflatedPart&) = delete;
    InflatedPart& operator=(const InflatedPart&) = delete;

    const QByteArray& bytes() const { return m_bytes; }

private:
    LargePageBuffer m_pages;
    QByteArray m_bytes; // over the pages, or its own bytes when there are none
};

// A patched worksheet part as spans of the part as read and bytes written
// anew, in order, so that a large part is never copied whole. The spans
// point into the part given to the patch, which must outlive them.
struct PatchedPart {
    PatchedPart() = default;
    PatchedPart(PatchedPart&&) = default;
    PatchedPart& operator=(PatchedPart&&) = default;
    PatchedPart(const PatchedPart&) = delete; // a copy's pieces would point into this one
    PatchedPart& operator=(const PatchedPart&) = delete;

    std::vector<QByteArrayView> pieces;
    std::list<QByteArray> written; // what the new pieces point into
    qsizetype size() const;
    QByteArray joined() const;
};

// The worksheet part with the patch applied. `positions` gives the sheet rows
// of the table's data rows as read; on return it holds them after the patch.
// Without them, they are taken from the part when every row below the header
// is a data row (the usual case); none is returned when they cannot be.
std::optional<QByteArray> patchSheetXml(const QByteArray& xml, const SheetPatch& patch,
                                        std::optional<std::vector<int>>& positions);
std::optional<PatchedPart> patchSheetPart(const QByteArray& xml, const SheetPatch& patch,
                                          std::optional<std::vector<int>>& positions);

} // namespace vorda::xlsx
