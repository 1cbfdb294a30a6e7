#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>

#include "core/services/excel/memory_budget.h"
#include "core/services/excel/xlsx_read_origins.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

class Package;

// Position of the ">" that ends the tag opened at `from`, skipping quoted
// attribute values (which may hold ">"); `end` when the tag is cut off.
std::size_t findTagEnd(const char* data, std::size_t from, std::size_t end);

struct SheetContext {
    QString sheetName;
    QString partName;
    const QList<CellValue>* sharedStrings = nullptr; // one rich-text cell per entry, copied into its cells
    const std::vector<bool>* dateStyles = nullptr; // by cellXfs index
    bool date1904 = false;
    qint64 partSize = -1; // as the archive records it; bounds what a sheet's own dimension may reserve
    unsigned readers = 1; // scanners sharing the part's pieces: each grows its heap for its share alone

    // the part's bytes that one of its readers scans
    qint64 readerShare() const { return partSize / qint64(readers > 0 ? readers : 1); }
};

// The entries of a shared-strings part as it is inflated: plain and rich
// text (runs joined, phonetic runs left out), escapes decoded; blanks between
// tags are never kept. Raises VordaError naming the part for XML that is cut
// short or whose tags do not match.
class SharedStringsScanner {
public:
    // More than `limit` entries raise PackageRefusal: strings no cell can
    // use must not fill the memory.
    explicit SharedStringsScanner(QString partName, qsizetype limit = std::numeric_limits<qsizetype>::max());

    char* prepare(qsizetype size);
    void commit(qsizetype got);
    QList<CellValue> finish();

private:
    void process();
    VordaError broken(const char* why) const;

    QString m_partName;
    std::string m_buffer;
    size_t m_pos = 0;
    size_t m_fill = 0;
    bool m_final = false;
    bool m_sawElement = false;
    bool m_inText = false;
    int m_phonetic = 0;
    std::string m_current;
    std::vector<std::string> m_open; // qualified names, to catch tags that do not match
    QList<CellValue> m_strings;
    qsizetype m_limit;
};

// What one piece of a sheet's XML gave, and what it needs of the pieces
// before it to read the same as one pass over the whole sheet.
struct SheetPiece {
    QList<Row> rows;
    std::vector<int> rowIndexes;
    bool sorted = true;
    int maxColumns = 0;
    int maxRows = 0;
    int lastRow = -1;      // highest row number seen, flushed or not
    int firstRow = -1;     // the numbered row that opens the piece, -1 when it is not one
    bool consumed = false; // no tag, comment or entity left cut at its end
    bool between = false;  // inside sheetData, no cell open at its end
    bool trailingText = false;
    bool sawElement = false;
    bool unresolved = false; // a shared formula whose master may be in an earlier piece
    qsizetype dimensionRows = 0; // the rows the sheet says it spans, when this piece says it
    qint64 blankRows = 0;
};

// Scans worksheet XML as it is inflated, chunk by chunk, keeping only the
// cells: no tree of the sheet is ever built. Raises VordaError naming the
// sheet for addresses past XFD1048576, shared-string indexes out of range
// and XML cut short.
class SheetScanner {
public:
    explicit SheetScanner(SheetContext context);
    ~SheetScanner();
    SheetScanner(const SheetScanner&) = delete;
    SheetScanner& operator=(const SheetScanner&) = delete;

    char* prepare(qsizetype size);
    void commit(qsizetype got);
    SheetGrid finish();

    // One piece of the sheet, cut just before a "<row" (all but the first);
    // a scanner reads any number of pieces, one after another.
    SheetPiece scanPiece(const char* data, size_t size, bool first);

private:
    enum class Capture : unsigned char { None, Value, Formula, InlineText };
    enum class CellType : unsigned char { Number, Shared, Inline, Boolean, Error, String, Date };
    struct SharedFormula {
        QString text;
        int row = 0;
        int column = 0;
    };

    void process();
    void prepareHeap(size_t fed);
    size_t scan(const char* b, size_t p, size_t e);
    void handleTag(const char* tag, size_t size);
    void appendText(const char* text, size_t size);
    void refuseHugeMarkup(size_t pending) const;
    void openRow(const char* attrs, size_t size, bool selfClosing);
    void reserveRows(const char* attrs, size_t size);
    void flushRow();
    struct CellAttributes {
        std::string_view r;
        std::string_view t;
        std::string_view s;
        bool hasR = false;
        bool hasT = false;
        bool hasS = false;
        void take(std::string_view name, std::string_view value);
    };
    void openCell(const char* attrs, size_t size, bool selfClosing);
    void startCell(const CellAttributes& attributes, bool selfClosing);
    size_t scanPlainCell(const char* b, size_t p, size_t e);
    void prefetchSharedAhead(const char* b, size_t p, size_t e);
    void closeCell();
    // adds the uncounted copies made so far, of shared strings and of dates,
    // to their cells' counts
    void settleUncountedCopies() noexcept;
    void settleDateUses() noexcept;
    void appendStyle(std::string& xml) const;
    std::shared_ptr<const CellOrigin> formulaOrigin(const QString& formula, bool date);
    std::string_view dateOriginXml();
    std::shared_ptr<const CellOrigin> dateOrigin();
    [[noreturn]] void fail(const QString& detail) const;
    QString cellName() const;

    SheetContext m_context;
    // XML fed so far, and the heap grown ahead of the cells (the caller grows
    // it before the first look)
    qint64 m_fed = 0;
    HeapAhead m_heap;
    std::string m_buffer;
    size_t m_pos = 0;
    size_t m_fill = 0;
    bool m_sawElement = false;
    bool m_strayText = false; // text after the last tag that was not blank

    bool m_inSheetData = false;
    int m_rowIndex = -1;
    int m_lastRow = -1;
    bool m_rowHasReference = false;
    bool m_rowAdopted = false;
    int m_column = -1;
    Row m_cells;
    qsizetype m_lastWidth = 0;
    qint64 m_rowValues = 0; // cells holding a value in m_cells
    qint64 m_values = 0;
    qint64 m_holes = 0; // empty cells before the last value of their rows

    bool m_cellOpen = false;
    CellType m_type = CellType::Number;
    int m_style = 0;
    bool m_hasValue = false;
    bool m_hasFormula = false;
    bool m_hasInline = false;
    bool m_inInline = false;
    bool m_inPhonetic = false;
    bool m_sharedChild = false;
    int m_sharedIndex = -1;
    bool m_sharedMaster = false;
    Capture m_capture = Capture::None;
    std::string m_value;
    std::string m_formula;
    std::string m_inline;
    QHash<int, SharedFormula> m_sharedFormulas;
    // date columns repeat their days: one cell per whole-day serial, by slot,
    // keyed by the stored text and style so it is the same whichever cell came first;
    // made at the first date cell, since most sheets (and every piece without
    // dates) would only clear and free it
    // Its cells are uncounted copies too, counted in `uses` and settled with
    // the shared strings': a locked count per cell waits on every store before it.
    struct DateSlot {
        std::string stored;
        int style = -1;
        std::uint32_t uses = 0;
        CellValue cell;
    };
    static constexpr std::size_t kDateSlots = 4096;
    static constexpr std::uint32_t kSettleDateAt = 1u << 30;
    std::vector<DateSlot> m_dateCells;
    std::vector<std::uint32_t> m_dateTouched;
    OriginPool m_origins;
    std::string m_originXml;
    // Shared-string cells are made uncounted and counted here per entry,
    // then settled before a cell can be copied, handed out or destroyed;
    // 16 bits, so the counts of a large table stay in the core's cache.
    std::vector<std::uint16_t> m_sharedUses;
    std::vector<int> m_sharedTouched;
    // A large table's entries and counts are fetched ahead of their cells,
    // from the shared-string cells found a few rows further on; up to
    // m_aheadDone the chunk is looked through.
    size_t m_aheadDone = 0;

    QList<Row> m_rows;
    std::vector<int> m_rowIndexes;
    bool m_sorted = true;
    int m_maxColumns = 0;
    int m_maxRows = 0;
    qint64 m_blankRows = 0; // told to the table, which otherwise looks at every row again
    bool m_inPiece = false;
    bool m_pieceFirstSeen = false;
    int m_pieceFirstRow = -1;
    bool m_unresolved = false;
    qsizetype m_dimensionRows = 0;
};

// The grid of the rows a sheet gave in document order: sorted, a row written
// twice merged (later cells over earlier ones), each row ending at its last cell.
SheetGrid assembleGrid(QString name, QList<Row> rows, std::vector<int> rowIndexes, bool sorted, int maxColumns,
                       int maxRows, qint64 blankRows);

// Reads a large sheet in pieces cut at its rows, scanned on `workers` threads
// while it inflates. Nothing when the pieces cannot be shown to read as one
// pass would (odd markup at a cut, rows without numbers, a shared formula
// across pieces, any error): the caller then reads it in one pass, which also
// gives the exact error.
std::optional<SheetGrid> scanSheetInPieces(const Package& package, const SheetContext& context,
                                           size_t pieceSize, unsigned workers);

} // namespace vorda::xlsx
